// wardmk2's command line: "wardmk2 [--ini FILE] [--group NAME | --protect [--owner-role ROLE]
// [--station-role ROLE]]", with the tools' shared --help and --version
// (runtime/program/tool_usage.h). Reading the arguments does nothing else: a wrong argument, --help
// and
// --version end the program before any file is touched.
#pragma once

#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

#include "runtime/program/tool_usage.h"

namespace warden::setup {

extern const runtime::ToolDescription kSetupTool;

// What the setup program runs with.
struct SetupOptions {
    // The Warden.Ini to read the table directory from, with "HERE" standing for its own
    // directory; empty: the Warden.Ini of the current directory, "HERE" the current directory.
    std::string wardenIni;
    // The group (name or number) the table set is shared with; empty: the user's alone.
    std::string group;
    // Make a table set on a database server protected, with these roles (empty: the default
    // names of the database and schema).
    bool protect = false;
    std::string ownerRole;
    std::string stationRole;
};

// The options to run with, or the exit status when the arguments end the program (--help and
// --version on `out`, a wrong argument on `err`).
std::variant<SetupOptions, int> readSetupArguments(const std::vector<std::string>& arguments,
                                                   std::ostream& out, std::ostream& err);

}  // namespace warden::setup
