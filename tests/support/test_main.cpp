// main() of every test program. Each test program gets a system directory of its own, so
// that no test reads or writes the user's real settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const warden::test::TempDir systemDirectory;
    setenv("WINDIR", systemDirectory.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", systemDirectory.path().c_str(), 1);
    return RUN_ALL_TESTS();
}
