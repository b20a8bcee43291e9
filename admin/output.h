// What the administration tools print: rows of named columns, as an aligned table for people,
// as CSV (RFC 4180) or as JSON for programs, and the texts of the table set (code page 1252
// bytes) turned into UTF-8 for the terminal.
//
// Invariants: every cell is UTF-8 by the time it is printed; a CSV cell that a spreadsheet would
// run as a formula (one starting with "=", "+", "-", "@", a tab or a carriage return) is
// neutralised with a leading apostrophe, and a cell holding a comma, a quote or a line break is
// quoted, its quotes doubled; a control character of a table cell is shown as "?".
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace warden::admin {

// Code page 1252 bytes to UTF-8; the five bytes the code page leaves undefined, and control
// characters, become U+FFFD when `replaceControls` (for people), else they are kept as the
// C1 code points of the same number.
std::string utf8FromCp1252(std::string_view text);
// UTF-8 to code page 1252; nothing when a character has no place in the code page (or the
// text is not UTF-8).
std::optional<std::string> cp1252FromUtf8(std::string_view text);

enum class OutputFormat { Table, Csv, Json };
// "table", "csv" or "json"; nothing for anything else.
std::optional<OutputFormat> outputFormatNamed(std::string_view name);

// A cell: a text (UTF-8), or a number, which JSON keeps as a number.
using Cell = std::variant<std::string, std::int64_t>;

// A CSV cell as RFC 4180 writes it, neutralised when a spreadsheet would take it for a formula.
std::string csvCell(std::string_view text);

class Listing {
  public:
    // `columns`: the heading of each column in the table form; `keys`: its name in JSON and in
    // the CSV header line.
    Listing(std::vector<std::string> columns, std::vector<std::string> keys);

    void add(std::vector<Cell> row);
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }

    // Prints the rows: an aligned table with a heading line, CSV with a header line and CRLF
    // line ends, or a JSON array of objects.
    void print(OutputFormat format, std::ostream& out) const;

  private:
    std::vector<std::string> columns_;
    std::vector<std::string> keys_;
    std::vector<std::vector<Cell>> rows_;
};

}  // namespace warden::admin
