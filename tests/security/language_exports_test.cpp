// WD_SETLANGUAGE through the C export of libwarden.so: it reads the configuration of the
// current directory first (once for the life of the library) and hands the chosen file to
// liblingo's PROJECTINI. One test, since the loaded library keeps its configuration.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#pragma GCC visibility push(default)
#include "lingo.h"
#include "warden.h"
#pragma GCC visibility pop

#include "tests/support/temp_dir.h"

namespace {

TEST(LanguageExportsTest, SetLanguageUsesTheLanguagePathReadOnce) {
    const warden::test::TempDir current;
    current.write("Warden.Ini", "[Warden]\nLanguagePath=HERE\n");
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(current.path());
    WD_SETLANGUAGE("French.Irf");
    EXPECT_EQ(std::string(PROJECTINI), current.path().string() + "/French.Irf");
    current.write("Warden.Ini", "[Warden]\nLanguagePath=/elsewhere\n");
    WD_SETLANGUAGE(nullptr);
    std::filesystem::current_path(previous);
    EXPECT_EQ(std::string(PROJECTINI), current.path().string() + "/");
}

}  // namespace
