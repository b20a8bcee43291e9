// The C exports of the dates in words, messages and locale settings, through liblingo.so: NULL,
// empty, blank, overlong and binary texts and every options value give the documented defaults
// and never crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lingo.h"
#include "runtime/windows/ui_script.h"
#include "tests/support/temp_dir.h"

namespace {

// Expected twice from GETMON: when the length is left out, and when 3 is given together with a
// blank text.
constexpr const char* kEnglishAbbreviations = "Jan,Feb,Mar,Apr,May,Jun,Jul,Aug,Sep,Oct,Nov,Dec";

std::vector<std::string> oddTexts() {
    std::string binary;
    // Starts at 1 because the texts are passed as C strings, which a zero byte would end at once.
    for (int byte = 1; byte < 256; ++byte) {
        binary += static_cast<char>(byte);
    }
    // The run of percent signs ends in "%1", a placeholder that MERGE fills in, so a long row of
    // half-finished placeholders is tried as well.
    return {"", "   ", std::string(5000, 'd'), std::string(3000, '%') + "1", binary};
}

// 66 values: none, all, each bit alone, and all bits but one, which shows an option that only
// matters when the others are set.
std::vector<uint32_t> everyOptionBit() {
    std::vector<uint32_t> values{0, 0xFFFFFFFF};
    for (int bit = 0; bit < 32; ++bit) {
        values.push_back(uint32_t{1} << bit);
        values.push_back(~(uint32_t{1} << bit));
    }
    return values;
}

bool endsInBlank(const char* text) {
    // The text must not be NULL, since strlen reads it; the length check keeps an empty text from
    // being read at index -1.
    const std::size_t length = std::strlen(text);
    return length > 0 && text[length - 1] == ' ';
}

TEST(DateTextExports, NullTextsGiveTheDefaults) {
    const int32_t sunday = LINGO_DATE(1997, 1, 5);
    EXPECT_STREQ(DAYNAME(sunday, nullptr, 0), "Sunday");
    EXPECT_STREQ(MONTHNAME(sunday, nullptr, 0), "January");
    EXPECT_STREQ(LONGDATE(sunday, nullptr, nullptr, 0), "Sunday, January 5, 1997");
    EXPECT_STREQ(TIMEDISPLAY(5070907, 0x00002000), "2:05:09.07PM");
    EXPECT_STREQ(MERGE(nullptr, nullptr, nullptr, nullptr, nullptr), "");
    // The result is no longer than the message itself: "Dear %1" has 7 characters, which leaves
    // room for only "Ma".
    EXPECT_STREQ(MERGE("Dear %1", "Margaret", nullptr, nullptr, nullptr), "Dear Ma");
    // A NULL insert counts as empty text, so its placeholder disappears and the rest stays.
    EXPECT_STREQ(MERGE("%1-%2", nullptr, "b", nullptr, nullptr), "-b");
    EXPECT_STREQ(GETWRNTEXT(nullptr, nullptr, 0, 0), "");
    EXPECT_STREQ(GETWRNTEXT("Key", "Default", 0, 0), "Default");
    EXPECT_STREQ(GETMONTH(nullptr, 0),
                 "January,February,March,April,May,June,July,August,September,October,November,"
                 "December");
    EXPECT_STREQ(GETMON(nullptr, LINGO_OMITTED, 0), kEnglishAbbreviations);
    EXPECT_STREQ(GETMON("   ", 3, 0), kEnglishAbbreviations);
    EXPECT_STREQ(GETAMPM(0), "WINDOWS");
    EXPECT_STREQ(GETBUTTON(0), "OK,&Yes,&No,&Abort,&Ignore,&Retry,Cancel,&Help");
    EXPECT_STREQ(GETDIGRAPH(0), "");
    EXPECT_EQ(std::strlen(GETCOLSEQ(0)), 224U);
    EXPECT_STREQ(GETCOLSEQ(0x80000000), "WINDOWS");
    EXPECT_EQ(std::strncmp(GETCASE(0), "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26), 0);
}

TEST(DateTextExports, MessagesWithNullTexts) {
    // Holds a single answer, which IMESSAGE uses up.
    const warden::runtime::ScopedUiScript script("answer OK\n");
    EXPECT_EQ(IMESSAGE(nullptr, nullptr, nullptr, nullptr, 0, 0, 0), 1);
    // Stops the test here if nothing was recorded, because front() on an empty record is
    // undefined.
    ASSERT_EQ(warden::runtime::uiRecord().size(), 1U);
    EXPECT_EQ(warden::runtime::uiRecord().front().detail("text"), "\n\n");
    // With no error to report, SHOWLINGOERROR shows nothing (the script has no step left).
    EXPECT_STREQ(GETTEXT("K", "d", nullptr, 0, 0, 0), "d");
    // The count must still be 1, the entry left by IMESSAGE.
    SHOWLINGOERROR(nullptr);
    EXPECT_EQ(warden::runtime::uiRecord().size(), 1U);
}

TEST(DateTextExports, OddTextsAndEveryOptionsValue) {
    const std::vector<std::string> texts = oddTexts();
    for (const uint32_t options : everyOptionBit()) {
        for (const std::string& text : texts) {
            // 29 February 2000 is a real leap day; the other four numbers are no valid dates.
            for (const int32_t date : {LINGO_DATE(2000, 2, 29), 0, -1, INT32_MIN, INT32_MAX}) {
                EXPECT_FALSE(endsInBlank(DAYNAME(date, text.c_str(), options)));
                EXPECT_FALSE(endsInBlank(MONTHNAME(date, text.c_str(), options)));
                EXPECT_LE(std::strlen(LONGDATE(date, text.c_str(), text.c_str(), options)), 40U);
            }
            // The inserts are as long as the message, so this holds the length limit even where a
            // placeholder is filled with thousands of characters.
            EXPECT_LE(std::strlen(MERGE(text.c_str(), text.c_str(), text.c_str(), text.c_str(),
                                        text.c_str())),
                      text.size());
            EXPECT_FALSE(endsInBlank(GETWRNTEXT(text.c_str(), text.c_str(), options, 7)));
            EXPECT_FALSE(endsInBlank(GETMONTH(text.c_str(), options)));
            EXPECT_FALSE(endsInBlank(GETMON(text.c_str(), INT32_MIN + 1, options)));
        }
        // 4500000 is 12:30, the one ordinary time besides midnight; the last two lie outside the
        // day.
        for (const int32_t time : {0, 4500000, -1, INT32_MAX}) {
            EXPECT_FALSE(endsInBlank(TIMEDISPLAY(time, options)));
        }
        // These take only options, so they are called once per value, outside the loop over the
        // texts.
        EXPECT_FALSE(endsInBlank(GETCASE(options)));
        EXPECT_FALSE(endsInBlank(GETAMPM(options)));
        EXPECT_FALSE(endsInBlank(GETBUTTON(options)));
        EXPECT_FALSE(endsInBlank(GETDIGRAPH(options)));
    }
}

}  // namespace
