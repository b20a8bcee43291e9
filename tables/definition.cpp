// Table definitions and the record buffer: layout arithmetic, validation and typed field access.
// Invariant: a Record's bytes are always exactly recordSize() long and its long text exactly the
// long-text field's size.
#include "tables/definition.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace warden::tables {

namespace {

// Describes the layout of a table and gives typed access to one record kept as a flat run of
// bytes. TableDefinition finds sizes and offsets by adding up field widths in declaration order,
// leaving out the long text, which Record holds in a buffer of its own. Access by name first turns
// the name and type into a field number and then goes through the access by number. Record's
// constructor does not call problem(), so a definition has to be checked separately before a
// record is built on it.
constexpr std::size_t kMaximumKeyBytes = 240;

char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// "OPE:LOGIN" with the prefix OPE names LOGIN; a bare name names itself.
std::string_view withoutPrefix(std::string_view name, std::string_view prefix) {
    // A prefix of another table leaves the name whole. As a valid field name holds no colon,
    // "ACC:LOGIN" is then not found in a table with the prefix OPE.
    const auto colon = name.find(':');
    if (colon != std::string_view::npos && sameName(name.substr(0, colon), prefix)) {
        return name.substr(colon + 1);
    }
    return name;
}

}  // namespace

// The sizes must be compared first: this form of std::equal reads as many characters from `b` as
// `a` has.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// problem() uses this form as its set key, so "Login" and "LOGIN" count as the same name there,
// just as they do for sameName().
std::string upperName(std::string_view name) {
    std::string result(name);
    std::transform(result.begin(), result.end(), result.begin(), upper);
    return result;
}

bool isIdentifier(std::string_view name) {
    if (name.empty() || name.size() > 64)
        return false;
    // Plain ranges instead of the C library's character tests, so the locale has no say and bytes
    // above 127 are refused.
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!letter(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || digit(c) || c == '_'; });
}

// Text of 20, a short, long text of 1000 and a long give 20 + 2 + 4 = 26.
std::size_t TableDefinition::recordSize() const {
    std::size_t size = 0;
    for (const auto& field : fields) {
        if (field.type != FieldType::LongText)
            size += field.size;
    }
    return size;
}

std::size_t TableDefinition::fieldIndex(std::string_view name) const {
    const auto bare = withoutPrefix(name, prefix);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (sameName(fields[i].name, bare))
            return i;
    }
    return npos;
}

std::size_t TableDefinition::keyIndex(std::string_view name) const {
    const auto bare = withoutPrefix(name, prefix);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (sameName(keys[i].name, bare))
            return i;
    }
    return npos;
}

// Adds the widths of the fields before this one. With text of 20, a short, long text and a long,
// the last starts at 22; the long text also yields 22 but takes no bytes there. `field` must not
// be greater than the number of fields.
std::size_t TableDefinition::offsetOf(std::size_t field) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < field; ++i) {
        if (fields[i].type != FieldType::LongText)
            offset += fields[i].size;
    }
    return offset;
}

// Returns the first problem found, or an empty text when there is none. Fields are checked before
// keys because the key checks look fields up and add their sizes.
std::string TableDefinition::problem() const {
    // A prefix is never used in SQL; it may start with '_' ("_IR").
    const bool underscored = prefix.size() > 1 && prefix.front() == '_';
    // Only one leading underscore is dropped: "_IR" is tested as "IR", while "_" alone and "__A"
    // are refused.
    if (!isIdentifier(underscored ? std::string_view(prefix).substr(1)
                                  : std::string_view(prefix))) {
        return "the prefix \"" + prefix + "\" is not a name";
    }
    if (fields.empty())
        return "the table has no fields";
    std::unordered_set<std::string> fieldNames;
    bool longTextSeen = false;
    for (const auto& field : fields) {
        if (!isIdentifier(field.name))
            return "the field name \"" + field.name + "\" is not an identifier";
        if (!fieldNames.insert(upperName(field.name)).second)
            return "the field " + field.name + " is declared twice";
        switch (field.type) {
            case FieldType::Text:
                if (field.size == 0)
                    return "the text field " + field.name + " has no width";
                break;
            case FieldType::Int16:
                if (field.size != 2)
                    return "the short field " + field.name + " must take 2 bytes";
                break;
            case FieldType::Int32:
                if (field.size != 4)
                    return "the long field " + field.name + " must take 4 bytes";
                break;
            case FieldType::LongText:
                // A record has a single long-text buffer, so a second such field would have
                // nowhere to go.
                if (longTextSeen)
                    return "the table has a second long-text field, " + field.name;
                if (field.size == 0)
                    return "the long-text field " + field.name + " has no width";
                longTextSeen = true;
                break;
        }
    }
    std::unordered_set<std::string> keyNames;
    for (const auto& key : keys) {
        if (!isIdentifier(key.name))
            return "the key name \"" + key.name + "\" is not an identifier";
        if (!keyNames.insert(upperName(key.name)).second)
            return "the key " + key.name + " is declared twice";
        if (key.components.empty())
            return "the key " + key.name + " has no components";
        std::size_t width = 0;
        std::unordered_set<std::string> components;
        for (const auto& component : key.components) {
            const auto index = fieldIndex(component);
            if (index == npos)
                return "the key " + key.name + " names the unknown field " + component;
            if (fields[index].type == FieldType::LongText) {
                return "the key " + key.name + " names the long-text field " + component;
            }
            // The field's own name is inserted, not the component as written, because a component
            // may carry the prefix: "OPE:LOGIN" and "login" name the same field.
            if (!components.insert(upperName(fields[index].name)).second) {
                return "the key " + key.name + " names the field " + component + " twice";
            }
            width += fields[index].size;
        }
        // Exactly 240 is allowed: text of 236 and a long pass, while text of 237 and a long make
        // 241 and fail.
        if (width > kMaximumKeyBytes)
            return "the key " + key.name + " is wider than 240 bytes";
    }
    return {};
}

// The record keeps its own copy of the definition, so the caller's may change or go away
// afterwards.
Record::Record(const TableDefinition& definition)
    : definition_(std::make_shared<const TableDefinition>(definition)) {
    std::size_t offset = 0;
    for (const auto& field : definition_->fields) {
        // The long-text field gets an entry too, which keeps the positions here equal to the field
        // numbers.
        offsets_.push_back(offset);
        types_.push_back(field.type);
        if (field.type == FieldType::LongText) {
            longText_.assign(field.size, ' ');
        } else {
            offset += field.size;
        }
    }
    // The buffer must have its full size and the offsets must be complete before clear() runs,
    // since clear() writes through both.
    bytes_.assign(offset, 0);
    clear();
}

// Turns a name, with or without the prefix, into a field number. An unknown name and a field of
// another type both throw std::invalid_argument.
std::size_t Record::checkedField(std::string_view field, FieldType type) const {
    const auto index = definition_->fieldIndex(field);
    if (index == TableDefinition::npos) {
        throw std::invalid_argument("no field " + std::string(field) + " in " +
                                    definition_->prefix);
    }
    if (definition_->fields[index].type != type) {
        throw std::invalid_argument("the field " + std::string(field) + " has another type");
    }
    return index;
}

void Record::checkIndex(std::size_t field, FieldType type) const {
    // The range is tested first because the type test below indexes the fields with this number.
    if (field >= definition_->fields.size()) {
        throw std::invalid_argument("no field number " + std::to_string(field) + " in " +
                                    definition_->prefix);
    }
    if (definition_->fields[field].type != type) {
        throw std::invalid_argument("the field " + definition_->fields[field].name +
                                    " has another type");
    }
}

std::string Record::text(std::string_view field) const {
    return textAt(checkedField(field, FieldType::Text));
}
void Record::setText(std::string_view field, std::string_view value) {
    setTextAt(checkedField(field, FieldType::Text), value);
}
std::int16_t Record::int16(std::string_view field) const {
    return int16At(checkedField(field, FieldType::Int16));
}
void Record::setInt16(std::string_view field, std::int16_t value) {
    setInt16At(checkedField(field, FieldType::Int16), value);
}
std::int32_t Record::int32(std::string_view field) const {
    return int32At(checkedField(field, FieldType::Int32));
}
void Record::setInt32(std::string_view field, std::int32_t value) {
    setInt32At(checkedField(field, FieldType::Int32), value);
}

// Returns the full width, padding included: "AB" in a field of 5 comes back with three blanks
// after it.
std::string Record::textAt(std::size_t field) const {
    checkIndex(field, FieldType::Text);
    return std::string(bytes_.data() + offsets_[field], definition_->fields[field].size);
}

void Record::setTextAt(std::size_t field, std::string_view value) {
    checkIndex(field, FieldType::Text);
    const auto size = definition_->fields[field].size;
    char* target = bytes_.data() + offsets_[field];
    // A longer value is cut without an error and a shorter one padded: in a field of 5, "ABCDEFG"
    // is stored as "ABCDE" and "AB" gets three blanks.
    const auto copied = std::min(size, value.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (copied > 0)
        std::memcpy(target, value.data(), copied);
    std::memset(target + copied, ' ', size - copied);
}

void Record::setLongText(std::string_view value) {
    // Without a long-text field the buffer is empty, so nothing is copied or filled and the value
    // is dropped.
    const auto copied = std::min(longText_.size(), value.size());
    if (copied > 0)
        std::memcpy(longText_.data(), value.data(), copied);
    std::fill(longText_.begin() + static_cast<std::ptrdiff_t>(copied), longText_.end(), ' ');
}

void Record::clear() {
    for (std::size_t i = 0; i < definition_->fields.size(); ++i) {
        const auto& field = definition_->fields[i];
        // Zero bytes make a number field read as 0, while text fields are blank when empty. The
        // long text is skipped here, having no bytes in this buffer, and is blanked on its own
        // below.
        const char fill = field.type == FieldType::Text ? ' ' : '\0';
        if (field.type != FieldType::LongText) {
            std::memset(bytes_.data() + offsets_[i], fill, field.size);
        }
    }
    std::fill(longText_.begin(), longText_.end(), ' ');
}

}  // namespace warden::tables
