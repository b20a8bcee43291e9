// Loading a module that is installed beside the library that loads it: the Qt backend beside
// the runtime, the PostgreSQL engine beside the table driver. The module is looked for in the
// directory of the shared object that holds the caller's anchor (a function of its own), in the
// build tree as in an installed tree, never on the library search path; it stays loaded until
// the process ends (neither Qt nor libpq can be unloaded safely).
//
// This folder stands below every other one: it uses nothing but the system, and both platform
// layers, which may not include each other, may use it. Its code is linked into each of them
// without being exported.
#pragma once

#include <string>

namespace warden::base {

// The directory (ending with '/') of the shared object that holds `anchor`; empty when the
// system cannot tell.
std::string directoryOfObject(const void* anchor);

// What loadModuleBeside() found: the module's entry function, or why there is none.
struct ModuleEntry {
    void* function = nullptr;
    std::string problem;  // set when `function` is null
};

// Loads `file` from the directory of the shared object that holds `anchor` and finds its
// function `entry`.
ModuleEntry loadModuleBeside(const void* anchor, const char* file, const char* entry);

}  // namespace warden::base
