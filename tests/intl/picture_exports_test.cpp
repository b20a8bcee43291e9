// The C exports of the regional pictures, the picture conversion and the list formats: omitted
// (NULL, LINGO_OMITTED) arguments, refused digit counts, overlong texts, the by-reference flag
// helpers and the per-export result buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "lingo.h"
#include "tests/support/temp_dir.h"

namespace {

using warden::test::ScopedEnv;
using warden::test::TempDir;

constexpr uint32_t kNoGrouping = 0x00100000;
constexpr uint32_t kProjectLanguage = 0x00004000;

class PictureExportsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only date entries are written. Time, currency, country and language therefore come out
        // as built-in defaults in the tests below.
        std::ofstream(dir_.file("WIN.INI")) << "[Intl]\niDate=1\nsDate=.\nsShortDate=dd.MM.yyyy\n";
    }
    TempDir dir_;
    // Must stay below dir_, because members are initialised in the order of declaration and this
    // one reads its path.
    ScopedEnv windir_{"WINDIR", dir_.path().string()};
};

// A null and an empty fill text act alike. Only the first character counts, so "*x" fills with
// "*", and an unknown one such as "x" gives no fill. In "@N*9..2" the first dot is the grouping
// and the second starts the decimals.
TEST_F(PictureExportsTest, OmittedNumberArgumentsTakeTheirDefaults) {
    EXPECT_STREQ(NUMBERPIC(LINGO_OMITTED, LINGO_OMITTED, nullptr, 0), "@N0.");
    EXPECT_STREQ(NUMBERPIC(9, 2, nullptr, kNoGrouping), "@N_9.2");
    EXPECT_STREQ(NUMBERPIC(9, 2, "", kNoGrouping), "@N_9.2");
    EXPECT_STREQ(NUMBERPIC(9, 2, "x", kNoGrouping), "@N9.2");
    EXPECT_STREQ(NUMBERPIC(9, 2, "*x", 0), "@N*9..2");
    EXPECT_EQ(LINGO_LASTERROR(), 0);
}

TEST_F(PictureExportsTest, RefusedDigitCountsGiveAnEmptyTextAndError10) {
    for (const int32_t digits : {33, 255, 300, -1, INT32_MAX}) {
        EXPECT_STREQ(NUMBERPIC(digits, 2, "0", 0), "") << digits;
        EXPECT_EQ(LINGO_LASTERROR(), 10) << digits;
    }
    // The conversion reports the same error but hands the picture back unchanged, where NUMBERPIC
    // gives an empty text.
    EXPECT_STREQ(CONVERTPIC("@N33.2", 0), "@N33.2");
    EXPECT_EQ(LINGO_LASTERROR(), 10);
}

TEST_F(PictureExportsTest, NullTextsCountAsBlank) {
    EXPECT_STREQ(CONVERTPIC(nullptr, 0), "@");
    EXPECT_STREQ(LISTFORMAT(nullptr, nullptr, nullptr, 0, 0, 0, 0, 0), "");
    EXPECT_STREQ(LISTFORMAT("80L~Name~@D2@", nullptr, nullptr, 0, 0, 0, 0, 0), "80L~Name~@D6.@");
    // The sixth argument keeps the headings, so the space before the second one survives.
    EXPECT_STREQ(LISTFORMAT("~A~ ~B~", "s", "k", 0, 0, 1, 0, 0), "~A~ ~B~");
}

TEST_F(PictureExportsTest, OverlongTextsAreCut) {
    const std::string picture = "@s" + std::string(10000, '1');
    EXPECT_EQ(std::strlen(CONVERTPIC(picture.c_str(), 0)), 40u);
    std::string format;
    for (int i = 0; i < 2000; ++i) {
        format += "~H~@D2@";
    }
    // The input has 14000 characters and grows by one per converted picture; the result stops at
    // the limit.
    EXPECT_EQ(std::strlen(LISTFORMAT(format.c_str(), "s", "?L", 0, 0, 0, 0, 0)), 550u);
}

TEST_F(PictureExportsTest, ReadersAndBuildersAnswerWithAnyOptions) {
    EXPECT_STREQ(SHORTDATEPIC(0), "@D6.");
    // This bit passes over WIN.INI, so its date entries have no effect.
    EXPECT_STREQ(SHORTDATEPIC(kProjectLanguage), "@D2");
    EXPECT_STREQ(LONGDATEPIC(0xFFFFFFFF), "@D3");
    EXPECT_STREQ(TIMEPIC(0), "@T3_");
    EXPECT_STREQ(GETCOUNTRY(0xFFFFFFFF), "Country not found");
    EXPECT_STREQ(GETCURRSYMBOL(0), "$");
    EXPECT_STREQ(GETLANGUAGE(0), "English (American)");
    EXPECT_STREQ(LINGOVERSION(), "2200 - CW2.0 b3");
}

// All three pointers are fetched before the first comparison. If the exports shared a buffer, the
// last call would overwrite the earlier texts.
TEST_F(PictureExportsTest, EachExportKeepsItsOwnResult) {
    const char* date = SHORTDATEPIC(0);
    const char* time = TIMEPIC(0);
    const char* converted = CONVERTPIC("@T2", 0);
    EXPECT_STREQ(date, "@D6.");
    EXPECT_STREQ(time, "@T3_");
    EXPECT_STREQ(converted, "@T2");
}

TEST(FlagExports, SetAndClearBitsInTheCallersVariable) {
    int32_t flags = 0x0F;
    ADDFLAGS(&flags, 0x30);
    EXPECT_EQ(flags, 0x3F);
    DROPFLAGS(&flags, 0x03);
    EXPECT_EQ(flags, 0x3C);
    // Null pointers must simply be ignored; the test passes if both calls return.
    ADDFLAGS(nullptr, 1);
    DROPFLAGS(nullptr, 1);
}

}  // namespace
