// Where the table set lives: the Warden.Ini of the current directory, "HERE", the WIN.INI
// fall-back and the system directory, each in a fresh current and system directory.
#include "store/table_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"

namespace warden::store {
namespace {

using test::expandDirectoryMarkers;
using test::ScopedCurrentDirectory;

// A text with every byte of a literal, NUL bytes included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the literal's terminating NUL, hence N - 1. Passing the length keeps embedded NUL
    // bytes, where a construction from the pointer alone would stop at the first one.
    return std::string(literal, N - 1);
}

// An empty optional means that the settings file is not written at all, which differs from a file
// with a blank entry. The markers {cur} and {sys} stand for the temporary directories, whose paths
// are known only when the test runs. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct DirectoryCase {
    std::string name;
    std::optional<std::string> wardenIni;  // contents of the current directory's Warden.Ini
    std::string wardenIniName;             // its file name
    std::optional<std::string> winIni;     // contents of the system directory's WIN.INI
    std::string expected;                  // the security directory
    std::string expectedFile;              // the settings file that named it (blank: none)
};

// Warden.Ini is asked first, then WIN.INI, then the system directory is used and no file is named.
// A blank entry counts as missing, so "path=   " passes on to WIN.INI. HERE has its meaning only
// in Warden.Ini; from WIN.INI it is an ordinary value and yields "HERE/". A value ends at a NUL
// byte, so "/srv/nul\0/../etc" yields "/srv/nul/".
const DirectoryCase kCases[] = {
    {"NothingConfigured", std::nullopt, "Warden.Ini", std::nullopt, "{sys}/", ""},
    {"WinIniWithoutWardenSection", std::nullopt, "Warden.Ini", "[Intl]\nsLanguage=enu\n", "{sys}/",
     ""},
    {"HereIsTheCurrentDirectory", "[Warden]\npath=HERE\n", "Warden.Ini", std::nullopt, "{cur}/",
     "{cur}/Warden.Ini"},
    {"HereInAnyLetterCase", "[Warden]\npath=hErE\n", "Warden.Ini", std::nullopt, "{cur}/",
     "{cur}/Warden.Ini"},
    {"TrailingSeparatorAdded", "[Warden]\npath=/srv/sec\n", "Warden.Ini", std::nullopt, "/srv/sec/",
     "{cur}/Warden.Ini"},
    {"TrailingSeparatorKept", "[Warden]\npath=/srv/sec/\n", "Warden.Ini", std::nullopt, "/srv/sec/",
     "{cur}/Warden.Ini"},
    {"OddLetterCaseOfSectionAndEntry", "[wARDEN]\nPATH = /srv/odd \n", "Warden.Ini", std::nullopt,
     "/srv/odd/", "{cur}/Warden.Ini"},
    {"QuotedValue", "[Warden]\npath=\"/srv/quoted dir\"\n", "Warden.Ini", std::nullopt,
     "/srv/quoted dir/", "{cur}/Warden.Ini"},
    {"IniFoundInAnyLetterCase", "[Warden]\npath=/srv/upper\n", "WARDEN.INI", std::nullopt,
     "/srv/upper/", "{cur}/WARDEN.INI"},
    {"BlankValueFallsBackToWinIni", "[Warden]\npath=   \n", "Warden.Ini",
     "[Warden]\npath=/srv/win\n", "/srv/win/", "{sys}/WIN.INI"},
    {"WinIniAlone", std::nullopt, "Warden.Ini", "[Warden]\npath=/srv/win\n", "/srv/win/",
     "{sys}/WIN.INI"},
    {"HereInWinIniIsNotInterpreted", std::nullopt, "Warden.Ini", "[Warden]\npath=HERE\n", "HERE/",
     "{sys}/WIN.INI"},
    {"WardenIniWinsOverWinIni", "[Warden]\npath=/srv/a\n", "Warden.Ini", "[Warden]\npath=/srv/b\n",
     "/srv/a/", "{cur}/Warden.Ini"},
    {"JunkAfterNulIsDropped", bytes("[Warden]\npath=/srv/nul\0/../etc\n"), "Warden.Ini",
     std::nullopt, "/srv/nul/", "{cur}/Warden.Ini"},
    {"BinaryJunkIsNoEntry", bytes("\x01\xff\xfe[Warden\x00]\npath\n\xff=\n"), "Warden.Ini",
     std::nullopt, "{sys}/", ""},
    {"VeryLongValueIsKeptWhole", "[Warden]\npath=/" + std::string(300, 'd') + "\n", "Warden.Ini",
     std::nullopt, "/" + std::string(300, 'd') + "/", "{cur}/Warden.Ini"},
};

class SecurityDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(SecurityDirectoryTest, FollowsTheRules) {
    const DirectoryCase& c = GetParam();
    const test::TempDir current;
    const test::TempDir system;
    // Redirects the system directory to the temporary one, so the WIN.INI of the machine running
    // the test has no influence.
    const test::ScopedEnv windir("WINDIR", system.path().string());
    if (c.wardenIni) {
        current.write(c.wardenIniName, *c.wardenIni);
    }
    if (c.winIni) {
        system.write("WIN.INI", *c.winIni);
    }
    // Declared after both temporary directories, so it is destroyed before them.
    const ScopedCurrentDirectory inCurrent(current.path());
    const auto expand = [&](const std::string& text) {
        return expandDirectoryMarkers(text, current.path().string(), system.path().string());
    };
    EXPECT_EQ(securityDirectory(), expand(c.expected));
    // securityDirectory takes no arguments and relies on the process's current directory. This
    // call gets the same settings path and directory explicitly, must reach the same value, and
    // also tells which file supplied it.
    const WardenEntry chosen =
        chooseSecurityDirectory(wardenIniPath(current.path().string()), current.path().string());
    EXPECT_EQ(chosen.value, expand(c.expected));
    EXPECT_EQ(chosen.file, expand(c.expectedFile));
}

TEST(ChooseSecurityDirectoryTest, HereStandsForTheDirectoryGiven) {
    const test::TempDir settings;
    const test::TempDir system;
    const test::ScopedEnv windir("WINDIR", system.path().string());
    const std::string ini = settings.write("app.ini", "[Warden]\npath=HERE\n");
    // The process's current directory is left alone here, so HERE can only resolve through the
    // second argument. The settings file's name is free as well.
    const WardenEntry chosen = chooseSecurityDirectory(ini, settings.path().string());
    EXPECT_EQ(chosen.value, settings.path().string() + "/");
    EXPECT_EQ(chosen.file, ini);
}

INSTANTIATE_TEST_SUITE_P(Cases, SecurityDirectoryTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

TEST(WardenIniPathTest, FollowsTheCurrentDirectory) {
    // The root already ends in a separator and must not get a second one. The directory need not
    // exist, and an unknown, empty one yields an empty path instead of "/Warden.Ini".
    EXPECT_EQ(wardenIniPath("/"), "/Warden.Ini");
    EXPECT_EQ(wardenIniPath("/nonexistent/app"), "/nonexistent/app/Warden.Ini");
    EXPECT_EQ(wardenIniPath(""), "");
}

TEST(WithTrailingSeparatorTest, AddsOneSeparatorUnlessBlank) {
    EXPECT_EQ(withTrailingSeparator("/a"), "/a/");
    EXPECT_EQ(withTrailingSeparator("/a/"), "/a/");
    EXPECT_EQ(withTrailingSeparator("/"), "/");
    // Blank has to stay blank, since adding a separator would turn "no directory" into the root.
    EXPECT_EQ(withTrailingSeparator(""), "");
}

}  // namespace
}  // namespace warden::store
