// Fixed-width text helpers.
#include "runtime/text/text.h"

#include <gtest/gtest.h>

namespace warden::runtime {
namespace {

// Trailing and leading blanks are told apart: trimRight leaves the one in " a", and a leading
// blank still makes two texts differ.
TEST(Text, TrimsAndPads) {
    EXPECT_EQ(trimRight("ab  "), "ab");
    EXPECT_EQ(trimRight("   "), "");
    EXPECT_EQ(trimRight(" a"), " a");
    EXPECT_EQ(trim(" \tab c\r\n"), "ab c");
    EXPECT_EQ(padRight("abc", 5), "abc  ");
    // The width is exact, not a minimum: six characters padded to 3 are cut.
    EXPECT_EQ(padRight("abcdef", 3), "abc");
    EXPECT_TRUE(equalIgnoringTrailingBlanks("ab", "ab   "));
    EXPECT_FALSE(equalIgnoringTrailingBlanks(" ab", "ab"));
    EXPECT_TRUE(equalsIgnoringAsciiCase("Warden.Ini", "WARDEN.INI"));
    EXPECT_FALSE(equalsIgnoringAsciiCase("\xE9", "\xC9"));
}

}  // namespace
}  // namespace warden::runtime
