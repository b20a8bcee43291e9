// The table form of the language resource file; see resource_table.h.
//
// Invariant: table_ holds an open table exactly when a look-up may use it, and textLookup_ then
// reads its texts (it lives exactly as long as that open); name_ is the name it was opened under,
// so that a changed PROJECTINI opens the new file.
#include "intl/resource_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "runtime/settings/directories.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"
#include "runtime/windows/progress_window.h"

namespace warden::lingo {
namespace {

using runtime::trimRight;
using tables::Field;
using tables::Table;

constexpr std::string_view kLanguage = "LANGUAGE";
constexpr std::string_view kSection = "FILESECTION";
constexpr std::string_view kUserCode = "USERCODE";
constexpr std::string_view kVariable = "VARIABLE";
constexpr std::string_view kShortText = "SHORTVARIABLE";
constexpr std::string_view kLongText = "LONGVARIABLE";
constexpr int kTemporaryNames = 100;

tables::TableDefinition definitionWithPrefix(std::string prefix) {
    return tables::TableDefinition{
        std::move(prefix),
        {Field::text(std::string(kLanguage), kLanguageWidth),
         Field::text(std::string(kSection), kSectionWidth), Field::int32(std::string(kUserCode)),
         Field::text(std::string(kVariable), kVariableWidth),
         Field::text(std::string(kShortText), kShortTextWidth),
         Field::longText(std::string(kLongText), kLongTextWidth)},
        {{std::string(kResourceKey),
          {std::string(kLanguage), std::string(kSection), std::string(kUserCode),
           std::string(kVariable)},
          tables::Duplicates::Refused}}};
}

// The rebuild's temporary table: the same layout under the prefix TMP.
const tables::TableDefinition& temporaryDefinition() {
    static const tables::TableDefinition definition = definitionWithPrefix("TMP");
    return definition;
}

// Whether the name is there at all: a symbolic link that leads nowhere (a loop, say) is there,
// and then cannot be opened.
bool fileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && lstat(path.c_str(), &info) == 0;
}

// Only an SQLite database can be the table form; anything else (an INI-form file, an empty or
// binary file, something that is not a regular file) is refused before the driver touches it,
// so it is never changed.
bool looksLikeDatabase(const std::string& path) {
    constexpr std::string_view kMagic("SQLite format 3\0", 16);
    std::array<char, kMagic.size()> header{};
    // Opened without blocking and read only as a regular file: a named pipe or a device would
    // otherwise hold the look-up up for good.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    const bool regular = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode);
    const ssize_t length = regular ? ::read(descriptor, header.data(), header.size()) : -1;
    ::close(descriptor);
    return length == static_cast<ssize_t>(header.size()) &&
           std::string_view(header.data(), header.size()) == kMagic;
}

// Where each fixed field of `_IR` lies in the record bytes, resolved once from the definition
// (the temporary table of the rebuild has the same layout).
struct FieldPlace {
    std::size_t offset;
    std::size_t width;
};
struct RecordLayout {
    FieldPlace language;
    FieldPlace section;
    FieldPlace userCode;
    FieldPlace variable;
    FieldPlace shortText;
};

const RecordLayout& recordLayout() {
    static const RecordLayout layout = [] {
        const tables::TableDefinition& definition = resourceDefinition();
        const auto place = [&definition](std::string_view name) {
            const std::size_t field = definition.fieldIndex(name);
            return FieldPlace{definition.offsetOf(field), definition.fields[field].size};
        };
        return RecordLayout{place(kLanguage), place(kSection), place(kUserCode), place(kVariable),
                            place(kShortText)};
    }();
    return layout;
}

// `text` without its trailing blanks. The fields are mostly padding, so whole runs of eight
// blanks are passed over a word at a time before the byte-wise trim.
std::string_view withoutPadding(std::string_view text) {
    constexpr std::uint64_t kEightBlanks = 0x2020202020202020;
    std::size_t end = text.size();
    while (end >= sizeof kEightBlanks) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + end - sizeof word, sizeof word);
        if (word != kEightBlanks) {
            break;
        }
        end -= sizeof word;
    }
    return trimRight(text.substr(0, end));
}

// A text field without its trailing blanks.
std::string_view textAt(std::span<const char> bytes, FieldPlace place) {
    return withoutPadding(std::string_view(bytes.data() + place.offset, place.width));
}

// Writes a text field as the driver's records hold it: cut or blank-padded to the field width.
void putText(std::span<char> bytes, FieldPlace place, std::string_view value) {
    const std::size_t copied = std::min(place.width, value.size());
    char* target = bytes.data() + place.offset;
    if (copied > 0) {
        std::memcpy(target, value.data(), copied);
    }
    std::memset(target + copied, ' ', place.width - copied);
}

// The driver stores numbers little-endian.
std::int32_t int32At(std::span<const char> bytes, FieldPlace place) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[place.offset + i]))
                << (8 * i);
    }
    return static_cast<std::int32_t>(bits);
}

void putInt32(std::span<char> bytes, FieldPlace place, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[place.offset + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
}

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Creates the first free temporary name beside `path` exclusively; empty when none is free.
// It takes the mode (whatever the umask) and the group of the file it is to replace, so that the
// rebuilt file is open to exactly whom the old one was; a rebuilder outside that group keeps
// the directory's group, which then gets no more than others had (runtime::replacementMode).
std::string createTemporaryFile(const std::string& path) {
    struct stat original {};
    const bool known = stat(path.c_str(), &original) == 0;
    const std::string directory = directoryOf(path);
    for (int number = 1; number <= kTemporaryNames; ++number) {
        std::string candidate = runtime::joinPath(directory, "_Tmp" + std::to_string(number));
        const int descriptor =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, known ? 0600 : 0644);
        if (descriptor >= 0) {
            // Access that cannot be given leaves the file as it was made (a replacement 0600,
            // its creator's alone): nobody gets more than he had.
            [[maybe_unused]] const bool given =
                known ? runtime::giveReplacementAccess(descriptor, original, 0666)
                      : fchmod(descriptor, 0644) == 0;
            ::close(descriptor);
            return candidate;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// Removes a temporary table and the journal files SQLite may have left beside it.
void removeTemporaryFile(const std::string& path) {
    std::remove(path.c_str());
    for (const std::string_view suffix : tables::kCompanionSuffixes) {
        std::remove((path + std::string(suffix)).c_str());
    }
}

}  // namespace

const tables::TableDefinition& resourceDefinition() {
    static const tables::TableDefinition definition = definitionWithPrefix("_IR");
    return definition;
}

std::string resourcePath(std::string_view name) {
    const std::string_view trimmed = trimRight(name);
    if (trimmed.empty()) {
        return {};
    }
    if (trimmed.find('/') == std::string_view::npos) {
        return runtime::findFile(runtime::joinPath(runtime::systemDirectory(), trimmed));
    }
    return runtime::findFile(trimmed);
}

int createResourceFile(const std::string& path) {
    Table table(resourceDefinition(), path);
    return table.create();
}

ResourceTable::~ResourceTable() {
    close();
}

OpenResult ResourceTable::open(std::string_view name) {
    if (table_ && name == name_) {
        return OpenResult::kOpen;
    }
    close();
    openError_ = 0;
    openErrorText_.clear();
    const std::string path = resourcePath(name);
    if (!fileExists(path)) {
        return OpenResult::kMissing;
    }
    if (!looksLikeDatabase(path)) {
        openError_ = tables::kInvalidRecordDeclaration;
        openErrorText_ = std::string(tables::standardErrorText(openError_));
        return OpenResult::kFailed;
    }
    Table table(resourceDefinition(), path);
    int error = table.open(tables::OpenMode::Shared);
    if (error == tables::kKeysNeedRebuilding && table.rebuildKeys() == tables::kNoError) {
        error = table.open(tables::OpenMode::Shared);
    }
    if (error == tables::kAccessDenied) {
        // A file this user may only read (an installed one, say) serves its texts all the
        // same; storing into it then fails.
        error = table.open(tables::OpenMode::ReadOnly);
    }
    if (error != tables::kNoError) {
        openError_ = error;
        openErrorText_ = table.errorText();
        return OpenResult::kFailed;
    }
    table_.emplace(std::move(table));
    textLookup_.emplace(*table_, kResourceKey,
                        std::vector<std::string_view>{kShortText, kLongText});
    name_ = std::string(name);
    path_ = path;
    return OpenResult::kOpen;
}

std::string ResourceTable::lastErrorText() const {
    return table_ ? table_->errorText() : openErrorText_;
}

void ResourceTable::close() {
    endReading();  // before the table closes: its snapshot must not outlive the open
    textLookup_.reset();
    keyFoundDamaged_ = false;
    keySoundAt_.reset();
    if (table_) {
        table_->close();
        table_.reset();
    }
    name_.clear();
    path_.clear();
}

void ResourceTable::loadKey(const ResourceKey& key, tables::Record& record) {
    record.clear();
    const RecordLayout& layout = recordLayout();
    const std::span<char> bytes = record.bytes();
    putText(bytes, layout.language, key.language);
    putText(bytes, layout.section, key.section);
    putInt32(bytes, layout.userCode, key.userCode);
    putText(bytes, layout.variable, key.variable);
}

void ResourceTable::readCurrentRecord(ResourceRecord& into) const {
    const tables::Record& record = table_->record();
    const RecordLayout& layout = recordLayout();
    const std::span<const char> bytes = record.bytes();
    into.key.language.assign(textAt(bytes, layout.language));
    into.key.section.assign(textAt(bytes, layout.section));
    into.key.userCode = int32At(bytes, layout.userCode);
    into.key.variable.assign(textAt(bytes, layout.variable));
    into.shortText.assign(textAt(bytes, layout.shortText));
    into.longText.assign(withoutPadding(record.longText()));
}

FetchResult ResourceTable::fetch(const ResourceKey& key, ResourceRecord& record) {
    if (!table_) {
        return FetchResult::kFailed;
    }
    loadKey(key, textRecord_);
    switch (textLookup_->get(textRecord_)) {
        case tables::kNoError:
            record.shortText.assign(textAt(textRecord_.bytes(), recordLayout().shortText));
            record.longText.assign(withoutPadding(textRecord_.longText()));
            return FetchResult::kFound;
        case tables::kKeysNeedRebuilding:
            keyFoundDamaged_ = true;  // the key check of the fall-backs answers so
            return FetchResult::kNotFound;
        case tables::kRecordNotFound:
            return FetchResult::kNotFound;
        default:
            return FetchResult::kFailed;
    }
}

bool ResourceTable::keyIsDamaged() {
    if (keyFoundDamaged_) {
        return true;
    }
    if (!table_) {
        return false;
    }
    const std::optional<tables::ChangeToken> token = table_->changeToken();
    if (token && token == keySoundAt_) {
        // No commit since the check found the key sound: neither since a snapshot of a read
        // transaction was taken, which therefore reads the state that was checked.
        return false;
    }
    if (reading_ && token) {
        // The snapshot may be older than the token, and a check of it must not stand for a
        // commit it did not see: the check reads a snapshot taken after a token of its own.
        // (Without a token nothing is remembered, and the check reads the snapshot there is.)
        endReading();
        const bool damaged = keyIsDamaged();
        beginReading();
        return damaged;
    }
    // The record count is not asked for: SQLite may count through the very key under test.
    bool damaged = false;
    if (table_->setPhysical() == tables::kNoError && table_->next() == tables::kNoError &&
        table_->next() == tables::kNoError) {
        const std::int32_t second = table_->recordNumber();
        const int error = table_->get(kResourceKey);
        damaged = error == tables::kRecordNotFound || error == tables::kKeysNeedRebuilding ||
                  (error == tables::kNoError && table_->recordNumber() != second);
    }
    keySoundAt_ = damaged ? std::nullopt : token;
    return damaged;
}

void ResourceTable::beginReading() {
    if (!table_ || reading_) {
        return;
    }
    reading_.emplace(*table_);
    if (reading_->error() != tables::kNoError) {
        reading_.reset();
    }
}

void ResourceTable::endReading() {
    reading_.reset();
}

namespace {

// Copies every record of `source`, in record-number order, into `target` in one transaction.
bool copyRecords(Table& source, Table& target, runtime::ProgressWindow& window) {
    const std::int32_t total = source.records();
    if (source.setPhysical() != tables::kNoError) {
        return false;
    }
    if (target.begin() != tables::kNoError) {
        return false;
    }
    source.send("QUICKSCAN=on");
    std::int64_t done = 0;
    int error = tables::kNoError;
    while ((error = source.next()) == tables::kNoError) {
        const tables::Record& record = source.record();
        tables::Record& copy = target.record();
        std::copy(record.bytes().begin(), record.bytes().end(), copy.bytes().begin());
        copy.setLongText(record.longText());
        if (target.add() != tables::kNoError) {
            break;
        }
        window.setProgress(++done, total);
    }
    source.send("QUICKSCAN=off");
    if (error != tables::kRecordNotAvailable) {
        target.rollback();
        return false;
    }
    return target.commit() == tables::kNoError;
}

// Copies the resource file at `path` into a new temporary table beside it and renames that over
// it. The resource file is held denied to other writers from before the copy until it is
// closed just before the rename, so no other program's write can be lost in the copy, and the
// file is never replaced while another program has it open for writing (that program would go
// on writing to the replaced file). A file whose key the driver finds damaged when it opens is
// mended in place first.
bool replaceByCopy(const std::string& path, runtime::ProgressWindow& window) {
    const std::string temporary = createTemporaryFile(path);
    if (temporary.empty()) {
        return false;
    }
    Table source(resourceDefinition(), path);
    source.send("Recover=0");
    int error = source.open(tables::OpenMode::DenyWrite);
    if (error == tables::kKeysNeedRebuilding && source.rebuildKeys() == tables::kNoError) {
        error = source.open(tables::OpenMode::DenyWrite);
    }
    Table target(temporaryDefinition(), temporary);
    const bool copied = error == tables::kNoError && target.create() == tables::kNoError &&
                        target.open(tables::OpenMode::DenyWrite) == tables::kNoError &&
                        copyRecords(source, target, window);
    target.close();
    source.close();
    const bool replaced = copied && std::rename(temporary.c_str(), path.c_str()) == 0;
    removeTemporaryFile(temporary);
    return replaced;
}

}  // namespace

bool ResourceTable::rebuild() {
    if (!table_) {
        return false;
    }
    runtime::ProgressWindow window(kRebuildTitle);
    const std::string name = name_;
    const std::string path = path_;
    close();
    const bool replaced = replaceByCopy(path, window);
    open(name);
    return replaced && isOpen();
}

bool ResourceTable::store(const ResourceKey& key, std::string_view text) {
    if (!table_) {
        return false;
    }
    tables::Record& record = table_->record();
    loadKey(key, record);
    const bool exists = table_->get(kResourceKey) == tables::kNoError;
    loadKey(key, record);
    const std::string_view trimmed = trimRight(text);
    if (trimmed.size() < kShortTextWidth) {
        putText(record.bytes(), recordLayout().shortText, trimmed);
    } else {
        record.setLongText(trimmed.substr(0, kLongTextWidth));
    }
    return (exists ? table_->put() : table_->add()) == tables::kNoError;
}

bool ResourceTable::storeAll(const std::vector<ResourceRecord>& records) {
    if (!table_ || table_->begin() != tables::kNoError) {
        return false;
    }
    for (const ResourceRecord& record : records) {
        if (!store(record.key, record.text())) {
            table_->rollback();
            return false;
        }
    }
    return table_->commit() == tables::kNoError;
}

std::vector<ResourceRecord> ResourceTable::allRecords() {
    std::vector<ResourceRecord> records;
    if (!table_ || table_->setPhysical() != tables::kNoError) {
        return records;
    }
    table_->send("QUICKSCAN=on");
    while (table_->next() == tables::kNoError) {
        readCurrentRecord(records.emplace_back());
    }
    table_->send("QUICKSCAN=off");
    return records;
}

namespace {

ResourceTable* made = nullptr;  // the library's resource table, once made

// When the program ends or the library is unloaded, the resource file is closed, so that no
// journal of it stays behind.
__attribute__((destructor)) void closeResourceFileAtEnd() {
    if (made != nullptr) {
        made->close();
    }
}

}  // namespace

// Never destroyed: callers may still look texts up while other static objects are being
// destroyed at exit; its file is closed by closeResourceFileAtEnd.
ResourceTable& resourceTable() {
    static ResourceTable& table = *(made = new ResourceTable);
    return table;
}

}  // namespace warden::lingo
