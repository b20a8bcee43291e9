// What the administration tools print; see output.h.
#include "admin/output.h"

#include <algorithm>
#include <array>
#include <ostream>

#include <nlohmann/json.hpp>

namespace warden::admin {
namespace {

// The characters of code page 1252's bytes 0x80 to 0x9F; 0 where the code page has none.
constexpr std::array<char32_t, 32> kHighControls{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are enough here, as no character of code page 1252 lies above 0xFFFF. The euro sign
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The number of characters a UTF-8 text shows (continuation bytes do not count).
std::size_t shownWidth(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx, which the mask 0xC0 singles out; E2 82 AC
    // therefore counts as one.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string cellText(const Cell& cell) {
    if (const auto* number = std::get_if<std::int64_t>(&cell)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(cell);
}

// A table cell: control characters shown as "?", so that a stored text cannot move the cursor.
std::string tableCell(const Cell& cell) {
    std::string text = cellText(cell);
    for (char& c : text) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, fall below
        // 0x20 and break every multi-byte character.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return text;
}

}  // namespace

std::string utf8FromCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xA0) {
            // Byte 0x80 is looked up as 0x20AC. An undefined byte such as 0x81 keeps its own
            // number as the character, so cp1252FromUtf8 can turn it back into the same byte.
            const char32_t mapped = kHighControls[byte - 0x80];
            appendUtf8(out, mapped != 0 ? mapped : byte);
        } else {
            // From 0xA0 up the code page and Unicode share their numbers: 0xE9 becomes C3 A9.
            appendUtf8(out, byte);
        }
    }
    return out;
}

// Decodes one character at a time and looks for its byte. The first character that is malformed or
// has no byte makes the whole answer nothing, so a text is never converted in part or with
// substitutes.
std::optional<std::string> cp1252FromUtf8(std::string_view text) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        char32_t code = 0;
        std::size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            code = lead & 0x1F;
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            code = lead & 0x0F;
            length = 3;
        } else {
            // Covers a continuation byte without a lead, and four-byte characters, none of which
            // the code page has.
            return std::nullopt;
        }
        // Checked before the loop below reads on, as a text may end in the middle of a character.
        if (at + length > text.size()) {
            return std::nullopt;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            code = (code << 6) | (next & 0x3F);
        }
        at += length;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out += static_cast<char>(code);
            continue;
        }
        const auto found = std::find(kHighControls.begin(), kHighControls.end(), code);
        if (found != kHighControls.end() && code != 0) {
            // The place in the table gives the byte: 0x2122 stands at index 25, so it becomes
            // 0x99.
            out += static_cast<char>(0x80 + (found - kHighControls.begin()));
        } else if (code >= 0x80 && code < 0xA0 && kHighControls[code - 0x80] == 0) {
            out += static_cast<char>(code);  // an undefined byte, kept as its own number
        } else {
            // This also refuses U+0080, whose byte already means the euro sign and would come back
            // as a different character.
            return std::nullopt;
        }
    }
    return out;
}

std::optional<OutputFormat> outputFormatNamed(std::string_view name) {
    if (name == "table") {
        return OutputFormat::Table;
    }
    if (name == "csv") {
        return OutputFormat::Csv;
    }
    if (name == "json") {
        return OutputFormat::Json;
    }
    return std::nullopt;
}

std::string csvCell(std::string_view text) {
    std::string cell(text);
    // Spreadsheets may take a cell that starts this way for a formula; the apostrophe makes it
    // text. It goes in before the quoting, so that it ends up inside the quotes. A leading minus
    // counts too, so -5 is written as '-5.
    if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                          cell[0] == '\t' || cell[0] == '\r')) {
        cell.insert(cell.begin(), '\'');
    }
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
        return cell;
    }
    std::string quoted = "\"";
    // A quote inside a quoted cell is doubled: a"b becomes "a""b".
    for (const char c : cell) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// The columns head the table, while the keys head the CSV and name the JSON members. The two lists
// must run in parallel, since print uses a cell's index for either.
Listing::Listing(std::vector<std::string> columns, std::vector<std::string> keys)
    : columns_(std::move(columns)), keys_(std::move(keys)) {}

void Listing::add(std::vector<Cell> row) {
    // Pads a short row with empty texts and cuts a long one, so every row has one cell per column.
    // print relies on that when it indexes widths and keys.
    row.resize(columns_.size(), std::string{});
    rows_.push_back(std::move(row));
}

void Listing::print(OutputFormat format, std::ostream& out) const {
    switch (format) {
        case OutputFormat::Table: {
            std::vector<std::size_t> widths;
            for (const std::string& column : columns_) {
                widths.push_back(shownWidth(column));
            }
            for (const auto& row : rows_) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    // Measured on the cell as it will be printed, in characters and not bytes.
                    widths[i] = std::max(widths[i], shownWidth(tableCell(row[i])));
                }
            }
            const auto line = [&](const std::vector<std::string>& cells) {
                std::string text;
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    text += cells[i];
                    if (i + 1 < cells.size()) {
                        // The width is the largest in its column, so the unsigned subtraction
                        // cannot wrap. A cell of 2 in a column of 7 gets 7 spaces, two of them the
                        // gap.
                        text += std::string(widths[i] - shownWidth(cells[i]) + 2, ' ');
                    }
                }
                // An empty last cell would otherwise leave the padding of the one before it at the
                // end of the line.
                while (!text.empty() && text.back() == ' ') {
                    text.pop_back();
                }
                out << text << '\n';
            };
            line(columns_);
            for (const auto& row : rows_) {
                std::vector<std::string> cells;
                for (const Cell& cell : row) {
                    cells.push_back(tableCell(cell));
                }
                line(cells);
            }
            break;
        }
        case OutputFormat::Csv: {
            const auto line = [&](const std::vector<std::string>& cells) {
                for (std::size_t i = 0; i < cells.size(); ++i) {
                    out << (i ? "," : "") << csvCell(cells[i]);
                }
                out << "\r\n";
            };
            line(keys_);
            for (const auto& row : rows_) {
                std::vector<std::string> cells;
                for (const Cell& cell : row) {
                    // Takes the raw text, unlike the table: control characters and line ends stay,
                    // and csvCell quotes where needed.
                    cells.push_back(cellText(cell));
                }
                line(cells);
            }
            break;
        }
        case OutputFormat::Json: {
            // The ordered kind keeps the members in the order of the keys; the plain json type
            // would sort them by name.
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            for (const auto& row : rows_) {
                nlohmann::ordered_json object = nlohmann::ordered_json::object();
                for (std::size_t i = 0; i < row.size(); ++i) {
                    if (const auto* number = std::get_if<std::int64_t>(&row[i])) {
                        object[keys_[i]] = *number;
                    } else {
                        object[keys_[i]] = std::get<std::string>(row[i]);
                    }
                }
                array.push_back(std::move(object));
            }
            // Indents by two and writes UTF-8 unescaped. With `replace`, bytes that are not valid
            // UTF-8 come out as U+FFFD, where the default would throw. A listing without rows
            // prints an empty array, while the other formats still print their header.
            out << array.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
            break;
        }
    }
}

}  // namespace warden::admin
