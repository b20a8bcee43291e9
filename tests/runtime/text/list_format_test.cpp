// List formats: columns, alignment, headings, groups, fields and pictures.
#include "runtime/text/list_format.h"

#include <gtest/gtest.h>

namespace warden::runtime {
namespace {

// Checks how a list format text becomes columns and groups, and how a row of values is shown
// through them. The first tests parse complete formats and look at widths, indents, headings,
// pictures and field numbers; the next ones cover field markers and texts that hold no column. The
// last test passes a parsed format to rowTexts(), where the picture stored with a column decides
// how its value looks.
TEST(ListFormat, ReadsTheUserBrowseFormat) {
    const auto format = parseListFormat(
        "90L~First Name~@s20@85L~Surname~@S20@55L(4)~Login Code~@s8@46L~Level~@s10@"
        "55R(20)~Work Group~L(0)@n6@4R(4)@s1@");
    ASSERT_EQ(format.columns.size(), 6U);
    const auto& login = format.columns[2];
    EXPECT_EQ(login.width, 55);
    // The number in parentheses after the alignment letter is the indent: 55L(4) gives width 55
    // and indent 4.
    EXPECT_EQ(login.indent, 4);
    EXPECT_EQ(login.heading, "Login Code");
    // The picture ends at the second @, which is not kept.
    EXPECT_EQ(login.picture, "@s8");
    EXPECT_EQ(login.field, 2U);
    const auto& group = format.columns[4];
    EXPECT_EQ(group.alignment, ColumnAlignment::Right);
    EXPECT_EQ(group.indent, 20);
    // An alignment written after the heading applies to the heading alone: in 55R(20)~Work
    // Group~L(0) the values stay right with indent 20 while the heading is left with indent 0.
    EXPECT_EQ(group.headingAlignment, ColumnAlignment::Left);
    EXPECT_EQ(group.headingIndent, 0);
    EXPECT_EQ(group.picture, "@n6");
    const auto& filler = format.columns[5];
    EXPECT_EQ(filler.width, 4);
    EXPECT_TRUE(filler.heading.empty());
    // With no alignment of its own, the heading takes the column's.
    EXPECT_EQ(filler.headingAlignment, ColumnAlignment::Right);
    EXPECT_TRUE(format.hasHeadings());
    EXPECT_FALSE(format.hasGroupHeadings());
}

TEST(ListFormat, ReadsTheGroupFormOfTheAccessGrid) {
    std::string rights;
    for (int i = 0; i < 8; ++i) {
        rights += "27L|~Access~@s5@";
    }
    const auto format = parseListFormat("[40L@s40@](107)|_M~Operator Name~S(160)[" + rights +
                                        "]|_M~Operator Access Rights~LS(255)");
    ASSERT_EQ(format.columns.size(), 9U);
    ASSERT_EQ(format.groups.size(), 2U);
    EXPECT_EQ(format.groups[0].heading, "Operator Name");
    EXPECT_EQ(format.groups[0].firstColumn, 0U);
    EXPECT_EQ(format.groups[0].columnCount, 1U);
    EXPECT_TRUE(format.groups[0].rightBorder);
    EXPECT_EQ(format.groups[1].heading, "Operator Access Rights");
    EXPECT_EQ(format.groups[1].firstColumn, 1U);
    EXPECT_EQ(format.groups[1].columnCount, 8U);
    EXPECT_EQ(format.groups[1].headingAlignment, ColumnAlignment::Left);
    // The width stands in parentheses after the closing bracket; a group without one has width 0,
    // and its columns keep their own widths.
    EXPECT_EQ(format.groups[0].width, 107);
    EXPECT_EQ(format.groups[1].width, 0);
    // The column itself asks for 40, but the group's 107 wins.
    EXPECT_EQ(shownColumnWidth(format, 0), 107);  // the group's one column takes its width
    EXPECT_EQ(shownColumnWidth(format, 8), 27);
    EXPECT_TRUE(format.columns[0].heading.empty());
    EXPECT_EQ(format.columns[0].group, 0);
    for (std::size_t c = 1; c < 9; ++c) {
        EXPECT_EQ(format.columns[c].heading, "Access");
        EXPECT_EQ(format.columns[c].width, 27);
        EXPECT_TRUE(format.columns[c].rightBorder);
        EXPECT_EQ(format.columns[c].group, 1);
        // Field numbers run on across the group boundary instead of starting again at 0.
        EXPECT_EQ(format.columns[c].field, c);
    }
    EXPECT_TRUE(format.hasGroupHeadings());
}

TEST(ListFormat, FieldMarkersChooseTheFieldAndLaterColumnsFollowOn) {
    const auto format = parseListFormat("20L~A~#3#@s5@20L~B~@s5@20C~C~");
    ASSERT_EQ(format.columns.size(), 3U);
    // Markers count from 1 and fields from 0, so #3# is field 2, and the unmarked columns after it
    // take 3 and 4.
    EXPECT_EQ(format.columns[0].field, 2U);
    EXPECT_EQ(format.columns[1].field, 3U);
    EXPECT_EQ(format.columns[2].field, 4U);
    EXPECT_EQ(format.columns[2].alignment, ColumnAlignment::Centre);
}

TEST(ListFormat, TextsThatAreNoFormatGiveNoColumns) {
    // A picture or a heading alone makes no column, as "@s20" and "~unclosed" show.
    for (const char* text : {"", "~", "@@@", "hello", "[]", "~unclosed", "@s20"}) {
        EXPECT_TRUE(parseListFormat(text).columns.empty()) << text;
    }
    // Once a column has begun, a heading without its closing ~ runs to the end of the text.
    const auto unclosed = parseListFormat("20L~Name");
    ASSERT_EQ(unclosed.columns.size(), 1U);
    EXPECT_EQ(unclosed.columns[0].heading, "Name");
}

TEST(ListFormat, RowsAreShownThroughTheColumnPictures) {
    const auto format = parseListFormat("40L~Name~@s4@30R~Number~@n6@20L~Raw~");
    const std::vector<std::string> row{"Gustavsson", "1234", "as is"};
    const auto texts = rowTexts(format, row);
    ASSERT_EQ(texts.size(), 3U);
    EXPECT_EQ(texts[0], "Gust");
    EXPECT_EQ(texts[1], " 1,234");
    EXPECT_EQ(texts[2], "as is");
    // A value missing from a short row gives an empty text, not a zero formatted by @n6.
    EXPECT_EQ(rowTexts(format, std::vector<std::string>{"Al"})[1], "");
    // Without columns the result is the first value alone, unformatted.
    EXPECT_EQ(rowTexts(parseListFormat(""), std::vector<std::string>{"first", "second"}),
              std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace warden::runtime
