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

TEST_F(TextExportsTest, ItemReplacesTheCallersText) {
    char text[255] = "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help";
    GETSUBSTRING(text, 7);
    EXPECT_STREQ(text, "Cancel");
    char blank[255] = "   ";
    GETSUBSTRING(blank, 2);
    EXPECT_STREQ(blank, "   ");
}

}  // namespace
