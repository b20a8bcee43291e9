// main() of every GoogleTest program, and the sanitizer defaults they all share.
//
// Each test program gets a system directory of its own, so that no test reads or writes the
// user's real settings, and drives the windows on the offscreen platform itself. The sanitizer
// options are built in here rather than passed through the environment, so that they hold however a
// test program is started (by CTest or by hand).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

// Found by the sanitizer runtimes in place of their own empty defaults, so they must be visible.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options();
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions();
extern "C" __attribute__((visibility("default"))) const char* __ubsan_default_options();

extern "C" const char* __asan_default_options() {
    return "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1";
}

// Allocations that fontconfig, GLib, D-Bus, Qt and its X11 platform keep for the life of the
// process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n"
           "leak:libQt6XcbQpa\n"
           "leak:libxkbcommon\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0\n";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const warden::test::TempDir systemDirectory;
    setenv("WINDIR", systemDirectory.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", systemDirectory.path().c_str(), 1);
    // The tests drive the windows' widgets themselves on the offscreen platform.
    setenv("WARDEN_OFFSCREEN_DRIVEN", "1", 0);
    return RUN_ALL_TESTS();
}
