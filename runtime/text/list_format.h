// List formats: the text that says how a list control lays out its rows in columns, such as
// "90L~First Name~@s20@85L~Surname~@S20@" or the group form
// "[40L@s40@](107)|_M~Operator Name~S(160)[27L|~Access~@s5@]|_M~Rights~LS(255)".
//
// The subset understood here, read left to right:
// - A column starts with its width in dialog units (a number), then its alignment: L left,
//   R right, C centred, D decimal (shown right-aligned); an optional "(n)" after it is the
//   indent in dialog units from the aligned edge.
// - In the rest of the column, in any order:
//   "~text~"   the heading; an alignment letter with an optional "(n)" right after it aligns
//              the heading (by default the heading is aligned like the column, without indent);
//   "@...@"    the picture through which the column shows its field (runtime/text/picture.h);
//              without one the field is shown as it is;
//   "#n#"      the column shows field n of the row (1-based); the following columns go on from
//              there. Without a marker, columns show fields 1, 2, 3, ... in order;
//   "|"        a line at the column's right edge;
//   "_"        a line under the column (accepted, drawn by no backend);
//   "M"        the user may resize the column; other letters, each with an optional "(n)"
//              (such as "S(160)", a scrolling width), are accepted and have no effect here.
// - "[" ... "]" groups the columns between them; after "]" come an optional "(n)" (the group's
//   width: when it is wider than its columns, the last of them is shown that much wider), the
//   same marks as a column, and the group's heading "~text~", which is shown above the headings
//   of its columns.
// Anything else is skipped. Parsing never fails: a text that is not a list format gives fewer
// (or no) columns, and a list without columns shows the first field of each row.
//
// Texts are code page 1252 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace warden::runtime {

enum class ColumnAlignment { Left, Right, Centre, Decimal };

struct ListColumn {
    int width = 0;  // dialog units
    ColumnAlignment alignment = ColumnAlignment::Left;
    int indent = 0;  // dialog units from the aligned edge
    std::string heading;
    ColumnAlignment headingAlignment = ColumnAlignment::Left;
    int headingIndent = 0;
    std::string picture;    // with its leading "@", or empty
    std::size_t field = 0;  // 0-based index of the row field the column shows
    bool rightBorder = false;
    bool underline = false;
    bool resizable = false;
    int group = -1;  // index into ListFormat::groups, or -1
};

struct ListGroup {
    int width = 0;  // dialog units; 0: the sum of its columns
    std::string heading;
    ColumnAlignment headingAlignment = ColumnAlignment::Left;
    std::size_t firstColumn = 0;
    std::size_t columnCount = 0;
    bool rightBorder = false;
};

struct ListFormat {
    std::vector<ListColumn> columns;
    std::vector<ListGroup> groups;

    // True when at least one group has a heading (the list then shows a second heading row).
    bool hasGroupHeadings() const;
    // True when at least one column has a heading.
    bool hasHeadings() const;
};

ListFormat parseListFormat(std::string_view format);

// The width in dialog units at which column `column` is shown: its own, and for the last column
// of a group whose width is more than its columns', that much more.
int shownColumnWidth(const ListFormat& format, std::size_t column);

// The text a column shows for a row: the column's field through its picture, or the field as
// it is when the column has no picture. A row shorter than the column's field shows blank.
std::string columnText(const ListColumn& column, const std::vector<std::string>& row);

// The texts of every column of a row, in column order; with no columns, the row's first field.
std::vector<std::string> rowTexts(const ListFormat& format, const std::vector<std::string>& row);

}  // namespace warden::runtime
