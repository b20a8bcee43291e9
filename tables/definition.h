// Table definitions as data, and the record buffer that holds one record in its byte layout.
//
// A definition lists the fields in order and the keys. The fixed fields are laid out one after
// the other without gaps: text n takes n bytes (blank-padded on the right, any byte values
// allowed), short 2 bytes and long 4 bytes (signed, little-endian). At most one long-text field
// may be declared; it is kept with the record but outside the fixed bytes, blank-padded to its
// maximum length. Keys compare text components byte-wise at full width (so trailing blanks never
// matter) and number components numerically; ties are broken by record number.
//
// Field and key names are identifiers (a letter, then letters, digits or '_'), and so are
// prefixes, which may also start with '_' ("_IR"); names are
// compared without regard to letter case, as SQLite compares column names. Example:
//
//   const TableDefinition operators{
//       "OPE",
//       {Field::text("LOGIN", 8), Field::text("FIRSTNAME", 20), Field::text("SURNAME", 20),
//        Field::text("PASSWORD", 12), Field::int16("NUMBER")},
//       {{"KEY", {"SURNAME", "FIRSTNAME"}, Duplicates::Allowed},
//        {"LOGINKEY", {"LOGIN"}, Duplicates::Refused}}};
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace warden::tables {

// True for a letter followed by letters, digits or '_', at most 64 characters: the names of
// fields, keys, prefixes and member tables.
bool isIdentifier(std::string_view name);

// Names of fields, keys, prefixes and member tables match without regard to ASCII letter case.
bool sameName(std::string_view a, std::string_view b);
// `name` with its ASCII letters in upper case: the form in which names are told apart.
std::string upperName(std::string_view name);

enum class FieldType { Text, Int16, Int32, LongText };

struct Field {
    std::string name;
    FieldType type = FieldType::Text;
    std::size_t size = 0;  // bytes: n for text n and long text n, 2 for short, 4 for long

    static Field text(std::string name, std::size_t size) {
        return {std::move(name), FieldType::Text, size};
    }
    static Field int16(std::string name) { return {std::move(name), FieldType::Int16, 2}; }
    static Field int32(std::string name) { return {std::move(name), FieldType::Int32, 4}; }
    static Field longText(std::string name, std::size_t size) {
        return {std::move(name), FieldType::LongText, size};
    }
};

enum class Duplicates { Allowed, Refused };

struct Key {
    std::string name;                     // "LOGINKEY" (written OPE:LOGINKEY elsewhere)
    std::vector<std::string> components;  // field names, most significant first
    Duplicates duplicates = Duplicates::Allowed;
};

struct TableDefinition {
    std::string prefix;  // "OPE"; field names may be given as "OPE:LOGIN" or "LOGIN"
    std::vector<Field> fields;
    std::vector<Key> keys;

    // Bytes of the fixed fields (the long-text field not included).
    std::size_t recordSize() const;
    // Empty when the definition is usable; otherwise what is wrong with it (a name that is not an
    // identifier, a repeated name, a key naming an unknown or long-text field, a second long-text
    // field, a text field of size 0, a key wider than 240 bytes).
    std::string problem() const;
    // Index of a field by name ("LOGIN" or "OPE:LOGIN"); npos when there is none.
    std::size_t fieldIndex(std::string_view name) const;
    // Index of a key by name ("LOGINKEY" or "OPE:LOGINKEY"); npos when there is none.
    std::size_t keyIndex(std::string_view name) const;
    // Byte offset of a fixed field in the record.
    std::size_t offsetOf(std::size_t field) const;

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
};

// One record in the definition's layout, with typed access by field name. Unknown field names and
// accessors of the wrong type throw std::invalid_argument: they are programming errors. Text
// values are cut or blank-padded to the field width on writing and returned at full width.
class Record {
  public:
    explicit Record(const TableDefinition& definition);

    // The fixed fields, exactly recordSize() bytes.
    std::span<const char> bytes() const { return bytes_; }
    std::span<char> bytes() { return bytes_; }

    // Fields by name. An unknown name, or a field of another type, throws
    // std::invalid_argument.
    std::string text(std::string_view field) const;
    void setText(std::string_view field, std::string_view value);
    std::int16_t int16(std::string_view field) const;
    void setInt16(std::string_view field, std::int16_t value);
    std::int32_t int32(std::string_view field) const;
    void setInt32(std::string_view field, std::int32_t value);

    // Fields by their index in the definition (TableDefinition::fieldIndex), for paths that
    // read or write the same fields of many records: no look-up by name. An index out of range,
    // or a field of another type, throws std::invalid_argument.
    std::string textAt(std::size_t field) const;
    void setTextAt(std::size_t field, std::string_view value);
    // The number accessors are defined here, so that a path that reads or writes a few numbers
    // per call (an access decision) makes no call into the library for them.
    std::int16_t int16At(std::size_t field) const {
        const auto* source =
            reinterpret_cast<const unsigned char*>(numberAt(field, FieldType::Int16));
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(source[0] | (source[1] << 8)));
    }
    void setInt16At(std::size_t field, std::int16_t value) {
        char* target = numberAt(field, FieldType::Int16);
        const auto bits = static_cast<std::uint16_t>(value);
        target[0] = static_cast<char>(bits & 0xFF);
        target[1] = static_cast<char>(bits >> 8);
    }
    std::int32_t int32At(std::size_t field) const {
        const auto* source =
            reinterpret_cast<const unsigned char*>(numberAt(field, FieldType::Int32));
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(source[0]) |
                                         (static_cast<std::uint32_t>(source[1]) << 8) |
                                         (static_cast<std::uint32_t>(source[2]) << 16) |
                                         (static_cast<std::uint32_t>(source[3]) << 24));
    }
    void setInt32At(std::size_t field, std::int32_t value) {
        char* target = numberAt(field, FieldType::Int32);
        const auto bits = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < 4; ++i) {
            target[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
        }
    }

    // The long-text field, blank-padded to its size (empty when the table has none).
    const std::string& longText() const { return longText_; }
    void setLongText(std::string_view value);

    // Blanks in every text field and the long text, zero in every number.
    void clear();

    const TableDefinition& definition() const { return *definition_; }

    bool operator==(const Record& other) const {
        return bytes_ == other.bytes_ && longText_ == other.longText_;
    }

  private:
    std::size_t checkedField(std::string_view field, FieldType type) const;
    void checkIndex(std::size_t field, FieldType type) const;
    // Where the number field `field` of type `type` starts; checkIndex() throws for anything else.
    const char* numberAt(std::size_t field, FieldType type) const {
        if (field >= offsets_.size() || types_[field] != type) {
            checkIndex(field, type);
        }
        return bytes_.data() + offsets_[field];
    }
    char* numberAt(std::size_t field, FieldType type) {
        return const_cast<char*>(std::as_const(*this).numberAt(field, type));
    }

    std::shared_ptr<const TableDefinition> definition_;
    std::vector<std::size_t> offsets_;
    std::vector<FieldType> types_;  // of each field, beside offsets_
    std::vector<char> bytes_;
    std::string longText_;
};

}  // namespace warden::tables
