// Reading the security library's configuration: each rule of Warden.Ini, "HERE", the WIN.INI
// fall-back and the system-directory defaults, in a fresh current and system directory per case,
// the two key settings and the idle lock's minutes.
#include "security/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "runtime/settings/profile.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

namespace warden::security {
namespace {

using test::expandDirectoryMarkers;
using test::ScopedCurrentDirectory;

// Reads the configuration with `wardenIni` as the Warden.Ini of `current`, the current
// directory, and `winIni` as the WIN.INI of `system`, the system directory.
Configuration readIn(const test::TempDir& current, const test::TempDir& system,
                     const std::optional<std::string>& wardenIni,
                     const std::optional<std::string>& winIni) {
    // WINDIR decides which directory counts as the system directory. The setting lasts until this
    // function returns, so it covers the read below.
    const test::ScopedEnv windir("WINDIR", system.path().string());
    if (wardenIni) {
        current.write("Warden.Ini", *wardenIni);
    }
    if (winIni) {
        system.write("WIN.INI", *winIni);
    }
    // Warden.Ini is looked for in the current directory, so the process has to be inside it during
    // the read. Both scoped objects put the earlier state back afterwards.
    const ScopedCurrentDirectory inCurrent(current.path());
    return readConfiguration();
}

// Expected paths are written with {cur} and {sys}, because both directories are created anew for
// each case and their names are known only at run time.
struct ConfigurationCase {
    std::string name;
    std::optional<std::string> wardenIni;  // the current directory's Warden.Ini
    std::optional<std::string> winIni;     // the system directory's WIN.INI
    std::string securityDirectory;
    std::string languageFile;
    std::string languageDirectory;
};

// 90 characters: 6 for the directory, 80 letters and 4 for the ending. It is defined ahead of
// kCases, whose initialisation reads it.
const std::string kLongFile = "/lang/" + std::string(80, 'f') + ".Irf";

// Each entry is settled by itself: Warden.Ini first, then WIN.INI, then the system directory. HERE
// in any letter case means the current directory, but only in Warden.Ini and only for the two
// directory entries; elsewhere it is plain text. Directories get a closing separator when they
// lack one.
const ConfigurationCase kCases[] = {
    {"NothingConfigured", std::nullopt, "[Intl]\niCountry=1\n", "{sys}/", "{sys}/Warden.Irf",
     "{sys}/"},
    {"PathHere", "[Warden]\npath=HERE\n", std::nullopt, "{cur}/", "{sys}/Warden.Irf", "{sys}/"},
    {"PathWithoutTrailingSeparator", "[Warden]\npath=/srv/sec\n", std::nullopt, "/srv/sec/",
     "{sys}/Warden.Irf", "{sys}/"},
    {"LanguagePathHere", "[Warden]\nLanguagePath=here\n", std::nullopt, "{sys}/",
     "{sys}/Warden.Irf", "{cur}/"},
    {"LanguagePathGetsASeparator", "[Warden]\nLanguagePath=/lang\n", std::nullopt, "{sys}/",
     "{sys}/Warden.Irf", "/lang/"},
    {"LanguageFileKnowsNoHere", "[Warden]\nLanguageFile=HERE\n", std::nullopt, "{sys}/", "HERE",
     "{sys}/"},
    {"LanguageFileAsGiven", "[Warden]\nLanguageFile=/lang/French.Irf\n", std::nullopt, "{sys}/",
     "/lang/French.Irf", "{sys}/"},
    {"EachBlankEntryFromWinIni", "[Warden]\npath=/srv/own\n",
     "[Warden]\npath=/srv/win\nLanguageFile=/win/W.Irf\nLanguagePath=/win/lang\n", "/srv/own/",
     "/win/W.Irf", "/win/lang/"},
    {"HereInWinIniIsTakenLiterally", std::nullopt, "[Warden]\npath=HERE\nLanguagePath=HERE\n",
     "HERE/", "{sys}/Warden.Irf", "HERE/"},
    {"OddLetterCaseQuotesAndBlanks",
     "[ warden ]\n  PATH =  \"/srv/q d\"  \nlanguagefile=\t/l/x.irf\n", std::nullopt, "/srv/q d/",
     "/l/x.irf", "{sys}/"},
    {"LongLanguageFileKeptWhole", "[Warden]\nLanguageFile=" + kLongFile + "\n", std::nullopt,
     "{sys}/", kLongFile, "{sys}/"},
};

class ConfigurationTest : public ::testing::TestWithParam<ConfigurationCase> {};

// Checks the three paths and also the settings derived from them for texts and lists, which have
// to agree with each other on the language file.
TEST_P(ConfigurationTest, FollowsTheRules) {
    const ConfigurationCase& c = GetParam();
    const test::TempDir current;
    const test::TempDir system;
    const Configuration configuration = readIn(current, system, c.wardenIni, c.winIni);
    const std::string cur = current.path().string();
    const std::string sys = system.path().string();
    EXPECT_EQ(configuration.securityDirectory,
              expandDirectoryMarkers(c.securityDirectory, cur, sys));
    EXPECT_EQ(configuration.languageFile, expandDirectoryMarkers(c.languageFile, cur, sys));
    EXPECT_EQ(configuration.languageDirectory,
              expandDirectoryMarkers(c.languageDirectory, cur, sys));
    // The markers are expanded before the cut, since the width applies to the real path.
    // languageFile keeps its full length, while the texts and lists settings take at most
    // kLanguageFileWidth characters of it.
    const std::string setting =
        expandDirectoryMarkers(c.languageFile, cur, sys).substr(0, kLanguageFileWidth);
    EXPECT_EQ(configuration.texts.languageFile, setting);
    EXPECT_EQ(configuration.lists.languageFile, setting);
    // These options do not depend on the settings files, so the same values are expected in every
    // case.
    EXPECT_EQ(configuration.texts.ownTextOptions, 0x00404000u);
    EXPECT_EQ(configuration.texts.buttonOptions, 0x00400000u);
    EXPECT_EQ(configuration.lists.options, 0x00800002u);
    EXPECT_EQ(configuration.lists.secondValue, 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfigurationTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return param.param.name; });

// A Warden.Ini or WIN.INI that is there but cannot be read is named with its reason, counts as
// empty, and never holds the reading up.
class UnreadableSettingsTest : public ::testing::TestWithParam<test::HostileFile> {};

// Puts one kind of unreadable file in the place of Warden.Ini and then of WIN.INI. The defaults
// must still apply, and exactly one file must be reported, with the text beginning with its path
// and a colon.
TEST_P(UnreadableSettingsTest, AreNamedAndCountAsEmpty) {
    const test::TempDir current;
    const test::TempDir system;
    for (const bool wardenIni : {true, false}) {
        const std::string file = wardenIni ? current.file("Warden.Ini") : system.file("WIN.INI");
        // The size is one byte over the largest profile accepted, so the case of an oversized file
        // sits right at the limit.
        test::makeHostileFile(GetParam(), file, runtime::profile::kLargestProfile + 1);
        // The read runs under a time limit, because some kinds of file could block the reader for
        // ever. A wrong result and a read that hangs both miss Passed.
        EXPECT_EQ(test::runBounded([&] {
                      const Configuration configuration =
                          readIn(current, system, std::nullopt, std::nullopt);
                      return configuration.securityDirectory == system.path().string() + "/" &&
                             configuration.unreadableFiles.size() == 1 &&
                             configuration.unreadableFiles.front().rfind(file + ": ", 0) == 0;
                  }),
                  test::BoundedRun::Passed)
            << file;
        // Clears the file before the next turn, which expects a single unreadable file. remove_all
        // also copes with an entry that is a directory.
        std::filesystem::remove_all(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnreadableSettingsTest,
                         ::testing::ValuesIn(test::allHostileFiles()), test::hostileFileCaseName);

// The default name is Warden.Irf, but the file on disk is spelled in capitals. The result carries
// the spelling found on disk, so that it can be opened where letter case matters.
TEST(ConfigurationFilesTest, TheDefaultLanguageFileIsFoundInAnyLetterCase) {
    const test::TempDir current;
    const test::TempDir system;
    const test::ScopedEnv windir("WINDIR", system.path().string());
    system.write("WARDEN.IRF", "[x]\n");
    const ScopedCurrentDirectory inCurrent(current.path());
    EXPECT_EQ(readConfiguration().languageFile, system.file("WARDEN.IRF"));
}

// A key that is set but unusable is expected as 0 together with its entry name in unusable, which
// keeps it apart from an entry left blank, where the built-in key applies.
struct KeyCase {
    std::string name;
    std::optional<std::string> wardenIni;
    std::optional<std::string> winIni;
    std::uint32_t fieldKey;
    std::uint32_t cryptKey;
    std::vector<std::string> unusable;  // the key entries that are set but are no keys
};

// A key is an unsigned 32-bit number, decimal or hexadecimal after 0x. 4294967295 is the largest
// that fits; 4294967296 is one too many, and 0x123456789 has nine digits where eight fit. A sign,
// trailing letters or 0x with no digits make the entry unusable. WIN.INI is not asked.
const KeyCase kKeyCases[] = {
    {"BuiltInWithoutSettings", std::nullopt, std::nullopt, kBuiltInFieldKey, kBuiltInCryptKey, {}},
    {"BuiltInForBlankSettings",
     "[Warden]\nFieldKey=\nCryptKey= \n",
     std::nullopt,
     kBuiltInFieldKey,
     kBuiltInCryptKey,
     {}},
    {"Decimal",
     "[Warden]\nFieldKey=123456789\nCryptKey= 4294967295 \n",
     std::nullopt,
     123456789u,
     4294967295u,
     {}},
    {"Hexadecimal",
     "[Warden]\nFieldKey=0x1A2b3C4d\nCryptKey=0XFF\n",
     std::nullopt,
     0x1A2B3C4Du,
     0xFFu,
     {}},
    // A value that is no key never falls back to the built-in key.
    {"ValuesThatAreNoKeysAreUnusable",
     "[Warden]\nFieldKey=12abc\nCryptKey=-5\n",
     std::nullopt,
     0,
     0,
     {"FieldKey", "CryptKey"}},
    {"TooLargeIsUnusable",
     "[Warden]\nFieldKey=4294967296\nCryptKey=0x123456789\n",
     std::nullopt,
     0,
     0,
     {"FieldKey", "CryptKey"}},
    {"OneUnusableKeyLeavesTheOther",
     "[Warden]\nFieldKey=7\nCryptKey=0x\n",
     std::nullopt,
     7u,
     0,
     {"CryptKey"}},
    {"OnlyWardenIniCounts",
     std::nullopt,
     "[Warden]\nFieldKey=7\nCryptKey=8\n",
     kBuiltInFieldKey,
     kBuiltInCryptKey,
     {}},
};

class KeySettingTest : public ::testing::TestWithParam<KeyCase> {};

// The names of unusable entries are compared as a list, so their order counts: FieldKey before
// CryptKey.
TEST_P(KeySettingTest, ReadsTheKeys) {
    const KeyCase& c = GetParam();
    const test::TempDir current;
    const test::TempDir system;
    const Configuration configuration = readIn(current, system, c.wardenIni, c.winIni);
    EXPECT_EQ(configuration.fieldKey, c.fieldKey);
    EXPECT_EQ(configuration.cryptKey, c.cryptKey);
    EXPECT_EQ(configuration.unusableKeys, c.unusable);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeySettingTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& param) { return param.param.name; });

// Zero minutes stands for no idle lock, and the setting reports no error of its own: what is not a
// whole number simply gives 0.
struct IdleMinutesCase {
    std::string name;
    std::optional<std::string> wardenIni;
    std::optional<std::string> winIni;
    std::int32_t minutes;
};

// Only digits count, with blanks around them allowed, so "+5", "2.5" and "10min" all give 0
// instead of the part that could be read. The number of twenty nines is too large even for 64 bits
// and must end at the 32-bit maximum, not wrap round to a small or negative value.
const IdleMinutesCase kIdleMinutesCases[] = {
    {"NoneWithoutTheEntry", "[Warden]\npath=HERE\n", std::nullopt, 0},
    {"WholeMinutes", "[Warden]\nIdleLockMinutes= 15 \n", std::nullopt, 15},
    {"BlankIsNone", "[Warden]\nIdleLockMinutes=\n", std::nullopt, 0},
    {"ZeroIsNone", "[Warden]\nIdleLockMinutes=0\n", std::nullopt, 0},
    {"NegativeIsNone", "[Warden]\nIdleLockMinutes=-5\n", std::nullopt, 0},
    {"FractionIsNone", "[Warden]\nIdleLockMinutes=2.5\n", std::nullopt, 0},
    {"LettersAreNone", "[Warden]\nIdleLockMinutes=10min\n", std::nullopt, 0},
    {"SignIsNone", "[Warden]\nIdleLockMinutes=+5\n", std::nullopt, 0},
    {"HugeIsTheMost", "[Warden]\nIdleLockMinutes=99999999999999999999\n", std::nullopt,
     std::numeric_limits<std::int32_t>::max()},
    {"OnlyWardenIniCounts", std::nullopt, "[Warden]\nIdleLockMinutes=5\n", 0},
};

class IdleMinutesSettingTest : public ::testing::TestWithParam<IdleMinutesCase> {};

// Both files go through readIn, so the last case can show that minutes set in WIN.INI alone are
// ignored.
TEST_P(IdleMinutesSettingTest, ReadsTheIdleLockMinutes) {
    const IdleMinutesCase& c = GetParam();
    const test::TempDir current;
    const test::TempDir system;
    EXPECT_EQ(readIn(current, system, c.wardenIni, c.winIni).idleLockMinutes, c.minutes);
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleMinutesSettingTest, ::testing::ValuesIn(kIdleMinutesCases),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace warden::security
