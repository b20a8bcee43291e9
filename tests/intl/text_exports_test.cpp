// The C exports of the language resource file: omitted (NULL) arguments, the by-reference item
// selection, PROJECTINI as data, and LINGO_LASTERROR.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lingo.h"
#include "tests/support/temp_dir.h"

namespace {

using warden::test::ScopedEnv;
using warden::test::TempDir;

constexpr uint32_t kTableFile = 0x20000000;

void assignProjectIni(const std::string& path) {
    std::memset(PROJECTINI, 0, sizeof PROJECTINI);
    std::strncpy(PROJECTINI, path.c_str(), sizeof PROJECTINI - 1);
}

class TextExportsTest : public ::testing::Test {
  protected:
    void TearDown() override { assignProjectIni(""); }
    TempDir dir_;
    ScopedEnv windir_{"WINDIR", dir_.path().string()};
};

TEST_F(TextExportsTest, NullArgumentsCountAsBlank) {
    EXPECT_STREQ(GETTEXT(nullptr, nullptr, nullptr, 0, 0, 0), "");
    EXPECT_STREQ(GETTEXT(nullptr, "dflt", nullptr, kTableFile, 2, 5), "dflt");
    EXPECT_EQ(LINGO_LASTERROR(), 1);
    GETSUBSTRING(nullptr, 3);
    PUTIRF(nullptr, nullptr, nullptr, nullptr, 0, 0);
    PUTIRF(nullptr, nullptr, nullptr, nullptr, 0, kTableFile);
    EXPECT_STREQ(GETTEXT("K", "dflt", nullptr, 0, 0, 0), "dflt");
    EXPECT_EQ(LINGO_LASTERROR(), 0);
}

TEST_F(TextExportsTest, StoreThenLookUpThroughProjectIni) {
    dir_.write("WIN.INI", "[Intl]\nsLanguage=enu\n");
    assignProjectIni(dir_.file("lang.ini"));
    PUTIRF("enu", "Messages", "NoFile", "No file, really", 0, 0);
    EXPECT_STREQ(GETTEXT("NoFile", "dflt", "Messages", 0, 0, 0), "No file, really");
    EXPECT_STREQ(GETTEXT("NoFile", "dflt", "Messages", 0, 2, 0), " really");
}

// A text GETTEXT handed back may be passed to it again, as the key, the default or the section:
// the look-up reads it whole before it writes the next one, in both forms of the file.
TEST_F(TextExportsTest, ItsOwnLastTextMayBeAnArgument) {
    dir_.write("WIN.INI", "[Intl]\nsLanguage=enu\n");
    dir_.write("lang.ini",
               "[enuMessages]\nfirst=second\nsecond=The text the first one names\n"
               "[enusecond]\nthird=In the section named by a text\n");
    assignProjectIni(dir_.file("lang.ini"));
    for (int round = 0; round < 2; ++round) {
        const char* key = GETTEXT("first", "", "Messages", 0, 0, 0);
        ASSERT_STREQ(key, "second");
        EXPECT_STREQ(GETTEXT(key, "", "Messages", 0, 0, 0), "The text the first one names");
        key = GETTEXT("first", "", "Messages", 0, 0, 0);
        EXPECT_STREQ(GETTEXT("missing", key, "Messages", 0, 0, 0), "second");
        const char* section = GETTEXT("first", "", "Messages", 0, 0, 0);
        EXPECT_STREQ(GETTEXT("third", "", section, 0, 0, 0), "In the section named by a text");
    }
}

TEST_F(TextExportsTest, ItemReplacesTheCallersText) {
    char text[255] = "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help";
    GETSUBSTRING(text, 7);
    EXPECT_STREQ(text, "Cancel");
    char blank[255] = "   ";
    GETSUBSTRING(blank, 2);
    EXPECT_STREQ(blank, "   ");
}

}  // namespace
