// The shipped language files hold every text the code looks up: each section and key in the log
// that the library's own tests wrote while they ran (so a key a dialog gains is caught as soon as
// a test shows that dialog), and each key of section "ClaEnv" that liblingo looks up itself.
// Every file is checked in both forms, through the same look-up the libraries make.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"
#include "intl/tool/library_texts.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

using Key = std::pair<std::string, std::string>;  // section, key

// Keys liblingo looks up that the shipped files leave out on purpose: the built value is the
// right one.
const std::set<Key> kBuiltOnPurpose{
    // The collating sequence and the letter-case pairs cover all of code page 1252, which the
    // OEM code page of the INI form cannot hold; built from the user's collation and letters.
    {"ClaEnv", "CLACOLSEQ"},
    {"ClaEnv", "CLACASE"},
    // None of the shipped languages has digraphs to sort as one letter (Spanish has sorted "ch"
    // and "ll" as two letters since 1994).
    {"ClaEnv", "CLADIGRAPH"},
};

std::set<Key> keysTheCodeLooksUp() {
    std::set<Key> keys;
    std::ifstream log(TEXT_LOG);
    std::string line;
    while (std::getline(log, line)) {
        // Section, key and the language the text was found in, separated by tabs.
        const auto tab = line.find('\t');
        if (tab != std::string::npos) {
            keys.emplace(line.substr(0, tab),
                         line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        }
    }
    std::istringstream settings(LINGO_SETTING_KEYS);
    std::string setting;
    while (std::getline(settings, setting, ',')) {
        keys.emplace("ClaEnv", setting);
    }
    return keys;
}

struct LanguageFile {
    std::string name;
    std::uint32_t form;  // 0: the INI form, with OEM texts; kTableFile
};

void PrintTo(const LanguageFile& file, std::ostream* out) {
    *out << file.name;
}

class LanguageKeysTest : public ::testing::TestWithParam<LanguageFile> {
  protected:
    void TearDown() override {
        resourceTable().close();
        setProjectIni("");
    }
};

TEST_P(LanguageKeysTest, HoldsEveryKeyTheCodeLooksUp) {
    const std::set<Key> keys = keysTheCodeLooksUp();
    ASSERT_GT(keys.size(), 20U) << "the log " << TEXT_LOG << " holds hardly anything";
    setProjectIni(std::string(LANGUAGES_DIR) + "/" + GetParam().name);
    const std::uint32_t options =
        option::kProjectLanguage | (GetParam().form == 0 ? option::kOemText : option::kTableFile);
    constexpr std::string_view kMissing = "\x01 missing";
    std::vector<std::string> missing;
    for (const auto& [section, key] : keys) {
        if (kBuiltOnPurpose.count({section, key}) == 0 &&
            lookUpText(key, kMissing, section, options) == kMissing) {
            missing.push_back("[" + section + "] " + key);
        }
    }
    EXPECT_TRUE(missing.empty()) << GetParam().name << " lacks "
                                 << ::testing::PrintToString(missing);
}

// lingo-irf's list of the libraries' texts (intl/tool/library_texts.h) is what they look up: every
// key the tests looked up in a section of the libraries is on it, and every key on it is in the
// shipped English file (but those built on purpose).
TEST(LibraryTextsTest, AreTheKeysTheLibrariesLookUp) {
    std::vector<std::string> unlisted;
    for (const auto& [section, key] : keysTheCodeLooksUp()) {
        const tool::LibrarySection* listed = tool::librarySection(section);
        const bool found =
            listed != nullptr &&
            (listed->hostKeys ||
             std::any_of(listed->keys.begin(), listed->keys.end(), [&](std::string_view known) {
                 return runtime::equalsIgnoringAsciiCase(known, key);
             }));
        if (!found) {
            unlisted.push_back("[" + section + "] " + key);
        }
    }
    EXPECT_TRUE(unlisted.empty()) << "looked up, not in library_texts.cpp: "
                                  << ::testing::PrintToString(unlisted);

    setProjectIni(std::string(LANGUAGES_DIR) + "/English.ini");
    constexpr std::string_view kMissing = "\x01 missing";
    std::vector<std::string> unshipped;
    for (const tool::LibrarySection& section : tool::librarySections()) {
        for (const std::string_view key : section.keys) {
            const std::string name(section.name);
            if (kBuiltOnPurpose.count({name, std::string(key)}) == 0 &&
                lookUpText(key, kMissing, name, option::kProjectLanguage | option::kOemText) ==
                    kMissing) {
                unshipped.push_back("[" + name + "] " + std::string(key));
            }
        }
    }
    setProjectIni("");
    EXPECT_TRUE(unshipped.empty())
        << "in library_texts.cpp, not in English.ini: " << ::testing::PrintToString(unshipped);
}

INSTANTIATE_TEST_SUITE_P(Shipped, LanguageKeysTest,
                         ::testing::Values(LanguageFile{"English.ini", 0},
                                           LanguageFile{"German.ini", 0},
                                           LanguageFile{"French.ini", 0},
                                           LanguageFile{"Spanish.ini", 0},
                                           LanguageFile{"English.irf", option::kTableFile},
                                           LanguageFile{"German.irf", option::kTableFile},
                                           LanguageFile{"French.irf", option::kTableFile},
                                           LanguageFile{"Spanish.irf", option::kTableFile}),
                         [](const auto& file) {
                             std::string name = file.param.name;
                             name[name.find('.')] = '_';
                             return name;
                         });

}  // namespace
}  // namespace warden::lingo
