// Letter case, letter classes and the ANSI/OEM conversions.
#include "intl/charset.h"
#include "intl/charset_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace warden::lingo {
namespace {

struct CaseChange {
    std::string text;
    std::string upper;
    std::string lower;
    std::string proper;
};

class CaseChangeTest : public ::testing::TestWithParam<CaseChange> {};

TEST_P(CaseChangeTest, ChangesLetterCaseAndKeepsLength) {
    const CaseChange& c = GetParam();
    EXPECT_EQ(upperCase(std::string_view(c.text)), c.upper);
    EXPECT_EQ(lowerCase(std::string_view(c.text)), c.lower);
    EXPECT_EQ(properCase(c.text), c.proper);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CaseChangeTest,
    ::testing::Values(
        CaseChange{"", "", "", ""}, CaseChange{"     ", "     ", "     ", "     "},
        CaseChange{"hELLO wORLD", "HELLO WORLD", "hello world", "Hello World"},
        // After two blanks the second blank takes the capital: the next word stays lower.
        CaseChange{"hello  world", "HELLO  WORLD", "hello  world", "Hello  world"},
        CaseChange{"\xE9lan vital", "\xC9LAN VITAL", "\xE9lan vital", "\xC9lan Vital"},
        // Sharp s has no capital in the code page; the length stays.
        CaseChange{"stra\xDF"
                   "e",
                   "STRA\xDF"
                   "E",
                   "stra\xDF"
                   "e",
                   "Stra\xDF"
                   "e"},
        // y with diaeresis has its capital at 0x9F; micro sign has none inside the code page.
        CaseChange{"\xFF\xB5", "\x9F\xB5", "\xFF\xB5", "\x9F\xB5"},
        CaseChange{"\xC6\xD8\xC5 ", "\xC6\xD8\xC5 ", "\xE6\xF8\xE5 ", "\xC6\xF8\xE5 "},
        // Trailing blanks stay; a blank as the last character before them capitalises nothing.
        CaseChange{"ab cd   ", "AB CD   ", "ab cd   ", "Ab Cd   "},
        CaseChange{"12 o'CLOCK", "12 O'CLOCK", "12 o'clock", "12 O'clock"}));

TEST(CaseChange, CutsAtTheWorkAreaSize) {
    const std::string longText(kConversionLimit + 100, 'a');
    EXPECT_EQ(upperCase(std::string_view(longText)), std::string(kConversionLimit, 'A'));
    EXPECT_EQ(lowerCase(std::string_view(longText)).size(), kConversionLimit);
}

struct LetterTest {
    std::string text;
    bool allLetters;
    bool allLettersOrDigits;
    bool noUpper;
    bool noLower;
};

class LetterTestTest : public ::testing::TestWithParam<LetterTest> {};

TEST_P(LetterTestTest, ClassesEveryCharacterUpToTheTrailingBlanks) {
    const LetterTest& c = GetParam();
    EXPECT_EQ(allLetters(c.text), c.allLetters) << c.text;
    EXPECT_EQ(allLettersOrDigits(c.text), c.allLettersOrDigits) << c.text;
    EXPECT_EQ(noUpperLetter(c.text), c.noUpper) << c.text;
    EXPECT_EQ(noLowerLetter(c.text), c.noLower) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Texts, LetterTestTest,
                         ::testing::Values(LetterTest{"", true, true, true, true},
                                           LetterTest{"    ", true, true, true, true},
                                           LetterTest{"Hello", true, true, false, false},
                                           LetterTest{"Hello World", false, false, false, false},
                                           LetterTest{"Hello   ", true, true, false, false},
                                           LetterTest{"abc-123", false, false, true, false},
                                           LetterTest{"abC", true, true, false, false},
                                           LetterTest{"ABC 1", false, false, false, true},
                                           LetterTest{"abc123", false, true, true, false},
                                           LetterTest{"\xC9t\xE9", true, true, false, false},
                                           LetterTest{"\xE0\xE9\xEF\xF5", true, true, true, false},
                                           LetterTest{"\xC0\xC9\xCF\xD5", true, true, false, true},
                                           LetterTest{"\xD7\xF7", false, false, true, true},
                                           LetterTest{"\x01\x7F", false, false, true, true}));

TEST(CharacterSet, ConvertsBetweenAnsiAndOem) {
    EXPECT_EQ(ansiToOem("caf\xE9"), "caf\x82");
    EXPECT_EQ(oemToAnsi("caf\x82"), "caf\xE9");
    EXPECT_EQ(ansiToOem("\xC4\xD6\xDC\xDF"), "\x8E\x99\x9A\xE1");
    EXPECT_EQ(ansiToOem("trailing   "), "trailing");
    EXPECT_EQ(oemToAnsi("   "), "");
    // Characters without an OEM form fall back to their base letter, or "?".
    EXPECT_EQ(ansiToOem("\x8A\x80"), "S?");
}

TEST(CharacterSet, RoundTripKeepsEveryCharacterInBothSets) {
    // Code page 850 holds printable ASCII, every character of 0xA0 to 0xFF, and the florin.
    std::string inBoth = "\x83";
    for (int b = 0x20; b < 0x7F; ++b) {
        inBoth.push_back(static_cast<char>(b));
    }
    for (int b = 0xA0; b < 0x100; ++b) {
        inBoth.push_back(static_cast<char>(b));
    }
    inBoth.push_back('x');  // so that the blank at 0x20 is not trailing
    EXPECT_EQ(oemToAnsi(ansiToOem(inBoth)), inBoth);
}

TEST(CharacterSet, TakesAnyBytesAndCutsLongTexts) {
    const std::string longText(kConversionLimit * 2, '\xE9');
    EXPECT_EQ(ansiToOem(longText).size(), kConversionLimit);
    EXPECT_EQ(oemToAnsi(longText).size(), kConversionLimit);
}

// Every character of the code page is found again from its code point; a code point it lacks
// finds none.
TEST(CharacterSet, FindsTheCharacterOfACodePoint) {
    for (int code = 0; code < 256; ++code) {
        const char c = static_cast<char>(code);
        if (const int32_t codePoint = ansiCodePoint(c); codePoint >= 0) {
            EXPECT_EQ(ansiCharacterOf(codePoint), c) << code;
        }
    }
    EXPECT_EQ(ansiCharacterOf(0x20AC), '\x80');  // the euro sign
    EXPECT_EQ(ansiCharacterOf(0x2019), '\x92');
    EXPECT_EQ(ansiCharacterOf(0x0142), std::nullopt);  // l with stroke
    EXPECT_EQ(ansiCharacterOf(0x202F), std::nullopt);
    EXPECT_EQ(ansiCharacterOf(0x0100), std::nullopt);
    EXPECT_EQ(ansiCharacterOf(-1), std::nullopt);
}

// The tables built into the library are the ones ICU gives on this machine, for every byte.
TEST(CharacterSet, BuiltInTablesAreIcusForEveryByte) {
    const CharsetTables icu = buildCharsetTables();
    for (int code = 0; code < 256; ++code) {
        const auto byte = static_cast<std::size_t>(code);
        const char c = static_cast<char>(code);
        // A mark after the character keeps a blank from being cut as a trailing one.
        const std::string marked{c, '.'};
        EXPECT_EQ(ansiCodePoint(c), icu.ansiCodePoint[byte]) << code;
        EXPECT_EQ(static_cast<unsigned char>(upperCase(c)), icu.upper[byte]) << code;
        EXPECT_EQ(static_cast<unsigned char>(lowerCase(c)), icu.lower[byte]) << code;
        EXPECT_EQ(static_cast<unsigned char>(ansiToOem(marked)[0]), icu.ansiToOem[byte]) << code;
        EXPECT_EQ(static_cast<unsigned char>(oemToAnsi(marked)[0]), icu.oemToAnsi[byte]) << code;
        EXPECT_EQ(isLetter(c), icu.letter[byte]) << code;
        EXPECT_EQ(isLetterOrDigit(c), icu.letter[byte] || icu.digit[byte]) << code;
        EXPECT_EQ(isUpperLetter(c), icu.upperLetter[byte]) << code;
        EXPECT_EQ(isLowerLetter(c), icu.lowerLetter[byte]) << code;
    }
}

}  // namespace
}  // namespace warden::lingo
