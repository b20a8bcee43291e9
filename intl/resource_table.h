// The table form of the language resource file: a keyed table of the driver (tables/table.h)
// with one `_IR` record per text, its key check and its rebuild.
//
// Record `_IR` (147 bytes of fixed fields, then the long text):
//   LANGUAGE text 3 (lower case; blank in language settings), FILESECTION text 40,
//   USERCODE long (0 = all users), VARIABLE text 40, SHORTVARIABLE text 60 (texts of at most
//   59 characters), long text LONGVARIABLE 240 (texts of 60 characters or more).
// Key K_IRF: LANGUAGE, FILESECTION, USERCODE, VARIABLE; unique. Text components compare
// byte-wise, so letter case counts.
//
// A record with LANGUAGE blank, FILESECTION "Intl" and VARIABLE "sLanguage" holds a language
// setting in SHORTVARIABLE, for everybody (USERCODE 0) or for user USERCODE.
//
// File names: a name without '/' lies in the system directory; an existing file is found
// exactly first, then without regard to letter case (runtime/settings/directories.h).
//
// The rebuild copies every record into a new table "_Tmp1" ... "_Tmp100" created exclusively
// beside the resource file, then renames it over the resource file, so that at every moment the
// path names either the old file or the complete new one. It holds the resource file denied to
// other writers while it copies, so it fails at once (and replaces nothing) while another
// program has the file open for writing. Any failure before the rename deletes the temporary
// table and leaves the resource file's records as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tables/definition.h"
#include "tables/table.h"

namespace warden::runtime {
class ProgressWindow;
}

namespace warden::lingo {

inline constexpr std::size_t kLanguageWidth = 3;
inline constexpr std::size_t kSectionWidth = 40;
inline constexpr std::size_t kVariableWidth = 40;
inline constexpr std::size_t kShortTextWidth = 60;
inline constexpr std::size_t kLongTextWidth = 240;

// The name of the unique key.
inline constexpr std::string_view kResourceKey = "K_IRF";
// The title of the window shown while the rebuild runs.
inline constexpr std::string_view kRebuildTitle = "Building Resource File";

// The definition of the resource table (record prefix `_IR`).
const tables::TableDefinition& resourceDefinition();

// The key values of one record. Texts are cut to their field widths when used.
struct ResourceKey {
    std::string language;
    std::string section;
    int32_t userCode = 0;
    std::string variable;
};

// One record, texts without trailing blanks.
struct ResourceRecord {
    ResourceKey key;
    std::string shortText;
    std::string longText;

    // The text the record holds: the short text, or the long text when the short one is blank.
    const std::string& text() const { return shortText.empty() ? longText : shortText; }
};

enum class OpenResult { kOpen, kMissing, kFailed };
enum class FetchResult { kFound, kNotFound, kFailed };

// The path of a resource file as it is opened: names without '/' in the system directory, the
// file looked up exactly and then without regard to letter case. Empty for a blank name.
std::string resourcePath(std::string_view name);

// Creates an empty resource table at `path` (which must not exist yet). Returns the driver's
// error number (0 = created).
int createResourceFile(const std::string& path);

class ResourceTable {
  public:
    ResourceTable() = default;
    ~ResourceTable();
    ResourceTable(const ResourceTable&) = delete;
    ResourceTable& operator=(const ResourceTable&) = delete;

    // Opens the resource file named `name` (as in PROJECTINI) for shared reading and writing,
    // or for reading only when this program may not write it.
    // A table already open under the same name counts as open; another name closes it first.
    // kMissing when no file of that name exists. A file whose keys disagree with its records
    // has its keys rebuilt by the driver and is opened again.
    OpenResult open(std::string_view name);
    void close();
    bool isOpen() const { return table_.has_value(); }
    // The error number of the driver's last failed open, 0 when none failed.
    int lastOpenError() const { return openError_; }
    // The driver's text of the last failure: of the open table's last operation, or of the
    // last failed open while none is open.
    std::string lastErrorText() const;

    // Reads the texts of the record with exactly these key values into `record`'s shortText and
    // longText (left as they were when none is found), reading no other field. A key the driver
    // finds damaged while it reads counts as not found, so that the key check follows.
    FetchResult fetch(const ResourceKey& key, ResourceRecord& record);

    // The key check: true when a fetch since the open found the key damaged (the driver reports
    // damage on the pages it reads), or when, with at least two records, the second record in
    // record-number order is not found again by K_IRF under its own key values. A check that
    // found the key sound is not made again while the file's change token (tables/table.h) stays
    // the same: no commit came between, so the answer would be the same. Inside a read
    // transaction (beginReading) a check that is due reads a snapshot of its own, taken after
    // the token, as outside it (the snapshot there is, when the file gives no token); the read
    // transaction goes on afterwards.
    bool keyIsDamaged();

    // From beginReading() to endReading() (or close(), or a rebuild) the fetches and the key
    // check read one snapshot of the file, in one read transaction of the driver
    // (tables::ReadTransaction): the fetches of one look-up take SQLite's locks once, and see no
    // other program's commit between them; the fetches after its end see every commit again.
    // Nothing is stored meanwhile (store() answers false). Without an open table, or when the
    // read transaction cannot begin, every fetch reads by itself as outside it.
    void beginReading();
    void endReading();
    // beginReading() for as long as it lives.
    class Reading {
      public:
        explicit Reading(ResourceTable& table) : table_(table) { table_.beginReading(); }
        ~Reading() { table_.endReading(); }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

      private:
        ResourceTable& table_;
    };

    // Rebuilds the file from its records in record-number order, showing a progress window
    // titled kRebuildTitle; the file is open again afterwards in every case (when it can be).
    // True when the rebuilt file replaced the old one; false also while another program has the
    // file open for writing.
    bool rebuild();

    // Stores `text` (trailing blanks removed): under 60 characters in SHORTVARIABLE with
    // LONGVARIABLE blank, otherwise in LONGVARIABLE (cut to 240) with SHORTVARIABLE blank. An
    // existing record of these key values is updated, otherwise one is added. False when the
    // table refused the write.
    bool store(const ResourceKey& key, std::string_view text);

    // Stores every record's text as store() does, in one transaction: all of them or none.
    bool storeAll(const std::vector<ResourceRecord>& records);

    // Every record in record-number order (for the maintenance tool).
    std::vector<ResourceRecord> allRecords();

  private:
    // Clears `record` and puts the key values into it.
    static void loadKey(const ResourceKey& key, tables::Record& record);
    // Fills `into` from the record buffer, reusing its strings.
    void readCurrentRecord(ResourceRecord& into) const;

    std::optional<tables::Table> table_;
    std::optional<tables::FieldLookup> textLookup_;    // the texts by K_IRF, while table_ is open
    tables::Record textRecord_{resourceDefinition()};  // its key values in, the texts out
    bool keyFoundDamaged_ = false;                     // a fetch since the open was answered 46
    std::optional<tables::ChangeToken> keySoundAt_;    // the token of the last check found sound
    std::optional<tables::ReadTransaction> reading_;   // between beginReading and endReading
    std::string name_;                                 // as given to open()
    std::string path_;                                 // as opened
    int openError_ = 0;
    std::string openErrorText_;
};

// The resource table of the library, shared by every look-up.
ResourceTable& resourceTable();

}  // namespace warden::lingo
