// List formats; see list_format.h for the understood subset.
#include "runtime/text/list_format.h"

#include <algorithm>
#include <cctype>

#include "runtime/text/picture.h"

namespace warden::runtime {
namespace {

// Turns a list format string into column and group descriptions, then answers width and text
// questions from them. The reader passes over the text once: read() looks at the current character
// and hands over to readColumn or closeGroup, and readMarks returns at the next digit or bracket
// so that read() can act on it. They share the position, the open group's index and the next
// default field. Columns name their group by index, and groups name their columns by first index
// and count, so neither vector may be reordered after parsing. The text functions take a row and
// apply each column's field and picture.
bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Leaves `alignment` untouched when the letter is not an alignment, so a caller's default
// survives; the caller consumes the letter only on true.
bool alignmentOf(char letter, ColumnAlignment& alignment) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
        case 'L':
            alignment = ColumnAlignment::Left;
            return true;
        case 'R':
            alignment = ColumnAlignment::Right;
            return true;
        case 'C':
            alignment = ColumnAlignment::Centre;
            return true;
        case 'D':
            alignment = ColumnAlignment::Decimal;
            return true;
        default:
            return false;
    }
}

// Reads the format once, from left to right.
class FormatReader {
  public:
    explicit FormatReader(std::string_view format) : text_(format) {}

    ListFormat read() {
        // Each branch moves the position on by at least one character, which is what ends the
        // loop.
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (isDigit(c)) {
                readColumn();
            } else if (c == '[') {
                ++pos_;
                // An index is kept because adding groups may move the vector's elements. A group
                // that never reaches its "]" keeps columnCount 0, which shownColumnWidth allows
                // for.
                openGroup_ = static_cast<int>(result_.groups.size());
                result_.groups.push_back(ListGroup{});
                result_.groups.back().firstColumn = result_.columns.size();
            } else if (c == ']') {
                ++pos_;
                closeGroup();
            } else if (c == '@' || c == '~' || c == '#') {
                // A picture, heading or field marker outside any column belongs to none.
                ++pos_;
                // The text is dropped, but it has to be passed over as a whole: the digits in
                // "@s20@" would otherwise start a column.
                readUntil(c);
            } else {
                ++pos_;
            }
        }
        return result_;
    }

  private:
    int readNumber() {
        int number = 0;
        while (pos_ < text_.size() && isDigit(text_[pos_])) {
            // Digits past the sixth are consumed but not counted, so the int cannot overflow:
            // "1234567" gives 123456.
            if (number < 100000) {
                number = number * 10 + (text_[pos_] - '0');
            }
            ++pos_;
        }
        return number;
    }

    // "(n)" at the current position, or -1 when there is none.
    int readParenthesised() {
        if (pos_ >= text_.size() || text_[pos_] != '(') {
            return -1;
        }
        ++pos_;
        const int number = readNumber();
        // Whatever follows the number is skipped up to the ")", or to the end of the text if none
        // comes. "()" gives 0, unlike the -1 for no parenthesis.
        while (pos_ < text_.size() && text_[pos_] != ')') {
            ++pos_;
        }
        if (pos_ < text_.size()) {
            ++pos_;
        }
        return number;
    }

    // The text up to the next `mark` (which is consumed); the current position is just past
    // the opening mark.
    std::string readUntil(char mark) {
        const auto end = text_.find(mark, pos_);
        // An unclosed mark takes the rest of the text.
        const auto stop = end == std::string_view::npos ? text_.size() : end;
        std::string inside(text_.substr(pos_, stop - pos_));
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        return inside;
    }

    // The marks after a column's width and alignment, or after a group's "]". Stops at the
    // start of the next column or group.
    template <typename Target>
    void readMarks(Target& target, bool isColumn) {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            // Returns before consuming the character, because read() decides what to do from it.
            if (isDigit(c) || c == '[' || c == ']') {
                return;
            }
            ++pos_;
            if (c == '~') {
                target.heading = readUntil('~');
                ColumnAlignment alignment{};
                // Only a letter directly after the closing "~" aligns the heading. In
                // "~Rights~LS(255)" the L does, and S(255) is left for the next turns of the loop.
                if (pos_ < text_.size() && alignmentOf(text_[pos_], alignment)) {
                    ++pos_;
                    target.headingAlignment = alignment;
                    const int indent = readParenthesised();
                    // ListGroup has no such member, so the assignment is compiled for columns
                    // only; the "(n)" is consumed for both.
                    if constexpr (requires { target.headingIndent; }) {
                        target.headingIndent = indent < 0 ? 0 : indent;
                    }
                }
            } else if (c == '@') {
                // The closing "@" is consumed but not stored: "@s20@" is kept as "@s20".
                std::string picture = "@" + readUntil('@');
                if constexpr (requires { target.picture; }) {
                    target.picture = std::move(picture);
                }
            } else if (c == '#') {
                const int field = readNumber();
                readUntil('#');
                if constexpr (requires { target.field; }) {
                    // "#3#" gives index 2. Zero or a missing number keeps the field that counting
                    // assigned.
                    if (isColumn && field > 0) {
                        target.field = static_cast<std::size_t>(field - 1);
                    }
                }
            } else if (c == '|') {
                target.rightBorder = true;
            } else if (c == '_') {
                if constexpr (requires { target.underline; }) {
                    target.underline = true;
                }
            } else if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
                if constexpr (requires { target.resizable; }) {
                    if (std::toupper(static_cast<unsigned char>(c)) == 'M') {
                        target.resizable = true;
                    }
                }
                // Skips the letter's parameter; otherwise the 160 of "S(160)" would be taken for a
                // new column's width.
                readParenthesised();
            } else if (c == '(') {
                // readParenthesised expects to stand on the "(", which has already been consumed
                // here.
                --pos_;
                readParenthesised();
            }
        }
    }

    void readColumn() {
        ListColumn column;
        column.width = readNumber();
        // The defaults for field and heading alignment must be set before readMarks, which may
        // replace them.
        column.field = nextField_;
        column.group = openGroup_;
        if (pos_ < text_.size() && alignmentOf(text_[pos_], column.alignment)) {
            ++pos_;
            const int indent = readParenthesised();
            column.indent = indent < 0 ? 0 : indent;
        }
        column.headingAlignment = column.alignment;
        readMarks(column, true);
        // Counting goes on from the field actually used: after "#5#" (index 4) the next column
        // defaults to index 5.
        nextField_ = column.field + 1;
        result_.columns.push_back(std::move(column));
    }

    void closeGroup() {
        if (openGroup_ < 0) {
            return;
        }
        auto& group = result_.groups[static_cast<std::size_t>(openGroup_)];
        // Counts the columns added since the "[", so this has to run before any later column is
        // stored.
        group.columnCount = result_.columns.size() - group.firstColumn;
        openGroup_ = -1;
        // No "(n)" becomes 0, which stands for the sum of the columns.
        group.width = std::max(0, readParenthesised());
        readMarks(group, false);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t nextField_ = 0;
    int openGroup_ = -1;
    ListFormat result_;
};

}  // namespace

bool ListFormat::hasGroupHeadings() const {
    for (const auto& group : groups) {
        if (!group.heading.empty()) {
            return true;
        }
    }
    return false;
}

bool ListFormat::hasHeadings() const {
    for (const auto& column : columns) {
        if (!column.heading.empty()) {
            return true;
        }
    }
    return false;
}

ListFormat parseListFormat(std::string_view format) {
    return FormatReader(format).read();
}

// Throws std::out_of_range when `column` is not in the format. For "[40L@s40@](107)" the only
// column is 40 wide and its group 107, so it is shown at 40 + 67 = 107.
int shownColumnWidth(const ListFormat& format, std::size_t column) {
    const ListColumn& shown = format.columns.at(column);
    if (shown.group < 0) {
        return shown.width;
    }
    const ListGroup& group = format.groups[static_cast<std::size_t>(shown.group)];
    // The zero test comes first: an unclosed group has no last column, and the subtraction could
    // wrap below zero.
    if (group.columnCount == 0 || column != group.firstColumn + group.columnCount - 1) {
        return shown.width;
    }
    int columns = 0;
    for (std::size_t c = group.firstColumn; c <= column; ++c) {
        columns += format.columns[c].width;
    }
    // A group narrower than its columns, or one without a width, adds nothing.
    return shown.width + std::max(0, group.width - columns);
}

std::string columnText(const ListColumn& column, const std::vector<std::string>& row) {
    if (column.field >= row.size()) {
        return {};
    }
    const std::string& value = row[column.field];
    return column.picture.empty() ? value : format(column.picture, std::string_view(value));
}

// The texts line up with format.columns by index; without columns there is exactly one text, blank
// for an empty row.
std::vector<std::string> rowTexts(const ListFormat& format, const std::vector<std::string>& row) {
    std::vector<std::string> texts;
    if (format.columns.empty()) {
        texts.push_back(row.empty() ? std::string{} : row.front());
        return texts;
    }
    texts.reserve(format.columns.size());
    for (const auto& column : format.columns) {
        texts.push_back(columnText(column, row));
    }
    return texts;
}

}  // namespace warden::runtime
