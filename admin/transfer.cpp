// wardadm export and import: the whole table set as one JSON document.
//
// The document: {"format": "warden-table-set", "version": 1, "tables": {<member>: {"highest": N,
// "records": [{"_recno": n, <FIELD>: value, ...}, ...]}, ...}}. Numbers are JSON numbers; the
// scrambled fields (OPE:LOGIN, NAM:NAME, and the login at the start of an AccessChanged entry's
// description) are plain text, unscrambled with the set's key and scrambled again with the
// target's on import; the fields that hold bytes (password verifiers, keys, salts, hashes) are
// {"base64": "..."}; every other text is a string (code page 1252 as UTF-8, trailing blanks
// dropped), or base64 when it holds a control character. Record numbers and the highest number
// each table has given are kept, so that operator numbers stay what the access records name and
// are never given again. The tickets are left out: they are bound to one machine and live
// minutes.
//
// Invariants: the file is made 0600 and never overwritten without --force (a name that is a
// link is not followed); an import lands whole or not at all, in one transaction under an
// exclusive hold of every table; a table set that holds users is replaced only with --replace.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "admin/authority.h"
#include "admin/commands.h"
#include "admin/transfer.h"
#include "admin/users.h"
#include "runtime/text/text.h"
#include "security/scrambler.h"
#include "store/table_opening.h"

namespace warden::admin {

using store::SecurityTable;
using Json = nlohmann::ordered_json;

namespace {

// Marks a document as one of ours; the reader compares it before it looks at any table. The name
// is private to this source file, so it does not clash with the --format option of the same name
// in tools.cpp.
constexpr std::string_view kFormat = "warden-table-set";
// The reader accepts this number and no other, older or newer, so it must rise whenever the layout
// changes in a way the present reader would misread.
constexpr int kVersion = 1;

// Asked by both directions. A document that does hold one of these two tables is not refused on
// import, its content is passed over; the target's own rows in them are still removed.
bool carried(SecurityTable which) {
    return which != SecurityTable::Tickets && which != SecurityTable::TicketFailures;
}

// Fields that hold bytes, not text.
bool binaryField(SecurityTable which, std::string_view field) {
    // A field named here goes out as base64 even if its bytes happen to look like text. Treated as
    // text, a hash ending in byte 0x20 would lose that byte to the trimming of blanks. A new field
    // of raw bytes must be added here.
    switch (which) {
        case SecurityTable::Operators:
            return field == "PASSWORD";
        case SecurityTable::Policy:
            return field == "HASHKEY";
        case SecurityTable::PasswordHistory:
            return field == "SALT" || field == "HASH";
        case SecurityTable::LoginFailures:
            return field == "WHO";
        default:
            return false;
    }
}

// Fields held scrambled with the set's key.
bool scrambledField(SecurityTable which, std::string_view field) {
    // These fields depend on the key of their set, so copied as stored they would be unreadable
    // under another key. The login inside an audit description is not listed, because it fills
    // just part of the field and depends on the entry's action; both directions handle it
    // separately.
    return (which == SecurityTable::Operators && field == "LOGIN") ||
           (which == SecurityTable::Names && field == "NAME");
}

std::string toBase64(std::string_view bytes) {
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The length libsodium gives counts the closing NUL, which a std::string must not keep as
    // content: 3 bytes need 4 characters, so 5 are reserved and the text is cut back to 4.
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    // The buffer is as long as the text, which is ample since 4 characters decode to at most 3
    // bytes: "QUJD" gives 3 and the result is cut to that. With no characters to ignore and no end
    // pointer, libsodium fails on a blank, a line break or anything left over, instead of
    // returning the part it understood.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

bool printable(std::string_view text) {
    for (const char c : text) {
        // Plain char may be signed, and then 0x80 would be -128 and count as below 0x20. The cast
        // lets accented letters and other high bytes of the code page pass as text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

// The trimmed text decides the form, but base64 carries the untrimmed bytes: "Smith" with three
// blanks becomes the string "Smith", while "A", a tab, "B" and two blanks becomes base64 of all
// five bytes. A field of blanks alone becomes an empty string.
Json textValue(std::string_view bytes, bool binary) {
    const std::string_view trimmed = runtime::trimRight(bytes);
    if (!binary && printable(trimmed)) {
        return utf8FromCp1252(trimmed);
    }
    return Json{{"base64", toBase64(bytes)}};
}

// The stored form of a plain scrambled field, with `key`.
std::string scrambledOf(SecurityTable which, std::string_view plain, std::uint32_t key) {
    // Export uses this to prove that a text can be restored and import uses it to store it, so
    // both must go through the same function. Names have their own stored form; a scrambled login
    // is cut to the width of its field.
    if (which == SecurityTable::Names) {
        return security::storedName(plain, key);
    }
    return security::scramble(plain, key).substr(0, store::kLoginWidth);
}

void writeDocument(AdminSession& session, const std::string& path, const std::string& text) {
    if (session.invocation().has("--force")) {
        struct stat status {};
        // lstat looks at the name itself, not at what a link points to, so with --force a link is
        // removed and its target stays untouched. If nothing is there, the open below simply makes
        // the file.
        if (::lstat(path.c_str(), &status) == 0 && ::unlink(path.c_str()) != 0) {
            throw ToolFailure("cannot replace " + path + ": " + std::strerror(errno));
        }
    }
    // O_CREAT with O_EXCL makes the system test and create in one step, so a file or link that
    // appears after the unlink above is refused rather than written through. The mode applies from
    // the moment the file exists; it is not narrowed afterwards, when others could already have
    // opened it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            throw ToolFailure(path + " is there already: --force replaces it");
        }
        throw ToolFailure("cannot make " + path + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    // write may take fewer bytes than it is offered, so the loop goes on from what was accepted.
    // An interrupted call wrote nothing and is repeated from the same place.
    while (written < text.size()) {
        const ssize_t step = ::write(fd, text.data() + written, text.size() - written);
        if (step < 0 && errno == EINTR) {
            continue;
        }
        if (step <= 0) {
            // Kept before close and unlink, which may change errno. The incomplete file is
            // removed, so it cannot be mistaken for an export.
            const int reason = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw ToolFailure("cannot write " + path + ": " + std::strerror(reason));
        }
        written += static_cast<std::size_t>(step);
    }
    // A full disk or a device error may show up only when the data is forced out or the file
    // closed, so both results count before the export is reported as done.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        throw ToolFailure("cannot write " + path + ": " + std::strerror(errno));
    }
}

}  // namespace

// Builds the whole document in memory and writes it last. A table that cannot be read therefore
// ends the command before any file is made, or before --force removes the old one.
int exportTableSet(AdminSession& session) {
    const std::string path = session.invocation().arguments.at(0);
    session.open(Access::Read);
    const std::uint32_t key = session.fieldKey();
    Json tablesJson = Json::object();
    for (const SecurityTable which : store::kSetupOrder) {
        if (!carried(which) || !session.present(which)) {
            continue;
        }
        tables::Table& table = session.table(which);
        const tables::TableDefinition& definition = table.definition();
        // Can exceed the greatest number still in the table: with records 1, 2 and 5 left after
        // number 7 was given, 7 is exported, so 6 and 7 are not given to someone else after an
        // import.
        const std::int64_t highest = table.highestRecordNumber();
        if (highest < 0) {
            session.failOn(which, "read");
        }
        const std::int32_t total = table.records();
        Json records = Json::array();
        table.send("QUICKSCAN=on");
        int error = table.setPhysical();
        // One variable carries the result of setPhysical and of every next, so a failed start
        // skips the loop and meets the same test below it as a failed read.
        while (error == tables::kNoError && (error = table.next()) == tables::kNoError) {
            const tables::Record& record = table.record();
            Json row = Json::object();
            row["_recno"] = table.recordNumber();
            for (const tables::Field& field : definition.fields) {
                if (field.type != tables::FieldType::Text) {
                    row[field.name] = field.type == tables::FieldType::Int16
                                          ? record.int16(field.name)
                                          : record.int32(field.name);
                    continue;
                }
                std::string bytes = record.text(field.name);
                if (scrambledField(which, field.name)) {
                    const std::string plain = plainText(bytes, key);
                    // Import will store what scrambledOf makes of the plain text. If that differs
                    // from the bytes stored now, the value would come back changed, so the export
                    // stops and names the record.
                    if (scrambledOf(which, plain, key) != bytes) {
                        throw ToolFailure("record " + std::to_string(table.recordNumber()) +
                                          " of " + table.name() +
                                          " holds a scrambled text that cannot be read back");
                    }
                    row[field.name] = utf8FromCp1252(plain);
                    continue;
                }
                // In these entries the first kLoginWidth bytes are the scrambled login and the
                // rest is plain, so just the front is converted. Import splits at the same width.
                // The description must be at least that long, since substr throws when it starts
                // past the end.
                if (which == SecurityTable::Audit && field.name == "DESCRIPTION" &&
                    record.int16("ACTION") == store::kAccessChanged) {
                    bytes = security::plainLogin(bytes.substr(0, store::kLoginWidth), key) +
                            bytes.substr(store::kLoginWidth);
                }
                row[field.name] = textValue(bytes, binaryField(which, field.name));
            }
            records.push_back(std::move(row));
            if (records.size() % 5000 == 0) {
                session.progress("exporting " + std::string(store::memberName(which)) + ": " +
                                 std::to_string(records.size()) + " of " + std::to_string(total));
            }
        }
        // Switched off before the result is judged, so a failed read does not leave it on.
        table.send("QUICKSCAN=off");
        session.progress("");
        // "Not available" is how the scan reports that no record is left. Any other code means it
        // broke off early, and the export would lack records.
        if (error != tables::kRecordNotAvailable) {
            session.failOn(which, "read");
        }
        tablesJson[std::string(store::memberName(which))] =
            Json{{"highest", highest}, {"records", std::move(records)}};
    }
    // dump throws on text that is not UTF-8, so every string put into the document must have been
    // converted from the code page first.
    const Json document{{"format", kFormat}, {"version", kVersion}, {"tables", tablesJson}};
    writeDocument(session, path, document.dump(1) + "\n");
    if (session.invocation().has("--verbose")) {
        session.err() << session.tool().name << ": exported the table set to " << path << "\n";
    }
    return 0;
}

namespace {

// A whole number of JSON that fits 64 bits with its sign; nothing for anything else.
std::optional<std::int64_t> integerOf(const Json& value) {
    // Tested first because the library counts unsigned numbers as integers too, and
    // 9223372036854775808 read as signed would turn negative. Here it gives nothing, as does 5.0,
    // which is a floating-point number to the parser.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    return std::nullopt;
}

// Checks and converts one table without touching the table set, and throws at the first value that
// does not fit. Import relies on this to refuse a bad document before it removes anything. `key`
// is that of the target set.
ImportedTable decodeTable(SecurityTable which, const Json& table, std::uint32_t key) {
    const tables::TableDefinition& definition = store::definitionOf(which);
    const std::string member(store::memberName(which));
    ImportedTable decoded{which, 0, {}};
    // Builds the failure and leaves the throw to the caller, so each place where decoding ends
    // shows a throw.
    const auto fail = [&](const std::string& what) -> ToolFailure {
        return ToolFailure("the document's table " + member + ": " + what);
    };
    // The order matters: on a constant JSON object, reading a name that is absent is undefined, so
    // contains has to come before each [].
    if (!table.is_object() || !table.contains("records") || !table["records"].is_array() ||
        !table.contains("highest") || !integerOf(table["highest"])) {
        throw fail("no \"highest\" and \"records\"");
    }
    decoded.highest = *integerOf(table["highest"]);
    if (decoded.highest < 0 || decoded.highest > std::numeric_limits<std::int32_t>::max()) {
        throw fail("\"highest\" out of range");
    }
    for (const Json& row : table["records"]) {
        if (!row.is_object() || !row.contains("_recno") || !integerOf(row["_recno"])) {
            throw fail("a record without its \"_recno\"");
        }
        const std::int64_t number = *integerOf(row["_recno"]);
        // With "highest" 7, record 8 is refused, since the number would lie beyond those the table
        // claims to have given. Zero is valid for "highest" alone, for a table that never held a
        // record. The upper limit makes the cast to 32 bits below lossless.
        if (number <= 0 || number > std::numeric_limits<std::int32_t>::max() ||
            number > decoded.highest) {
            throw fail("record number " + std::to_string(number) + " out of range");
        }
        tables::Record record(definition);
        for (const tables::Field& field : definition.fields) {
            if (!row.contains(field.name)) {
                throw fail("record " + std::to_string(number) + " lacks " + field.name);
            }
            const Json& value = row[field.name];
            if (field.type != tables::FieldType::Text) {
                const bool wide = field.type == tables::FieldType::Int32;
                const std::optional<std::int64_t> given = integerOf(value);
                // Compared in 64 bits before the narrowing, so 40000 is refused for a 16-bit field
                // instead of being stored as a negative number.
                if (!given || *given < (wide ? INT32_MIN : INT16_MIN) ||
                    *given > (wide ? INT32_MAX : INT16_MAX)) {
                    throw fail(field.name + " of record " + std::to_string(number) +
                               " is no number of its field");
                }
                if (wide) {
                    record.setInt32(field.name, static_cast<std::int32_t>(*given));
                } else {
                    record.setInt16(field.name, static_cast<std::int16_t>(*given));
                }
                continue;
            }
            // Stays empty if the value has neither form, holds a character outside the code page
            // or is broken base64, so one test covers all three. Base64 is accepted for any text
            // field, because export also uses it for ordinary text with control characters.
            std::optional<std::string> bytes;
            if (value.is_string()) {
                bytes = cp1252FromUtf8(value.get<std::string>());
            } else if (value.is_object() && value.contains("base64") &&
                       value["base64"].is_string()) {
                bytes = fromBase64(value["base64"].get<std::string>());
            }
            // The size is that of the stored bytes, not of the JSON text: "é" takes two bytes in
            // UTF-8 but one here, so a name that fills its field exactly still passes.
            if (!bytes || bytes->size() > field.size) {
                throw fail(field.name + " of record " + std::to_string(number) +
                           " is no text of its field");
            }
            if (scrambledField(which, field.name)) {
                *bytes = scrambledOf(which, *bytes, key);
            }
            record.setText(field.name, *bytes);
        }
        // Done after the loop over the fields, because the action must be set before it can tell
        // whether the description starts with a login. The blanks that pad the login are dropped
        // before scrambling, as they are not part of it.
        if (which == SecurityTable::Audit && record.int16("ACTION") == store::kAccessChanged) {
            const std::string description = record.text("DESCRIPTION");
            record.setText("DESCRIPTION",
                           security::scramble(
                               runtime::trimRight(description.substr(0, store::kLoginWidth)), key)
                                   .substr(0, store::kLoginWidth) +
                               description.substr(store::kLoginWidth));
        }
        decoded.records.emplace_back(static_cast<std::int32_t>(number), std::move(record));
    }
    return decoded;
}

}  // namespace

// Returns the tables in the setup order, whatever their order in the document. `name` serves the
// messages alone.
std::vector<ImportedTable> readTableSetDocument(std::string_view text, std::uint32_t key,
                                                const std::string& name) {
    try {
        const Json document = Json::parse(text);
        if (!document.is_object() || !document.contains("format") ||
            !document["format"].is_string() || document["format"] != kFormat ||
            !document.contains("version") || !integerOf(document["version"]) ||
            !document.contains("tables") || !document["tables"].is_object()) {
            throw ToolFailure(name + " is no table set document of wardadm export");
        }
        if (*integerOf(document["version"]) != kVersion) {
            throw ToolFailure(name + " is of format version " +
                              std::to_string(*integerOf(document["version"])) +
                              "; this wardadm reads version " + std::to_string(kVersion));
        }
        const Json& tablesJson = document["tables"];
        std::set<std::string> known;
        std::vector<ImportedTable> imported;
        for (const SecurityTable which : store::kSetupOrder) {
            const std::string member(store::memberName(which));
            // Noted even for tables that are not carried, so their presence in a document is no
            // error. A name outside this set is refused below rather than dropped, which would
            // lose data without a word.
            known.insert(member);
            if (carried(which) && tablesJson.contains(member)) {
                imported.push_back(decodeTable(which, tablesJson[member], key));
            }
        }
        for (const auto& [member, table] : tablesJson.items()) {
            if (!known.contains(member)) {
                throw ToolFailure(name + " holds a table this wardadm does not know: " + member);
            }
        }
        return imported;
    } catch (const nlohmann::json::exception& error) {
        // Malformed JSON and values of an unexpected type arrive here and leave as the failure the
        // tool reports; a ToolFailure thrown above passes through unchanged.
        throw ToolFailure(name + " is no table set document: " + error.what());
    }
}

// Everything that can refuse the import comes before the first removal: reading the file, decoding
// it, comparing tables, --replace and authority. The set is opened before decoding because the
// texts are scrambled with its key.
int importTableSet(AdminSession& session) {
    const std::string path = session.invocation().arguments.at(0);
    const bool replace = session.invocation().has("--replace");
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw ToolFailure("cannot read " + path + ": " + std::strerror(errno));
    }
    std::stringstream text;
    text << file.rdbuf();
    session.open(Access::Exclusive);
    const std::vector<ImportedTable> imported =
        readTableSetDocument(text.str(), session.fieldKey(), path);
    for (const ImportedTable& each : imported) {
        if (!session.present(each.which)) {
            throw ToolFailure("the table set has no table " +
                              std::string(store::memberName(each.which)) +
                              ", which the document holds: wardmk2 adds it");
        }
    }
    const UserBook book = readUsers(session);
    bool supervisors = false;
    for (const auto& [area, holders] : book.areas) {
        for (const auto& [op, slots] : holders) {
            supervisors = supervisors || slots.level == store::kSupervisor;
        }
    }
    // Only users call for --replace. A set without them is filled without it, though rows in its
    // other tables are removed all the same.
    if (!book.users.empty() && !replace) {
        throw ToolFailure("the table set holds users: --replace replaces it whole");
    }
    Requirement requirement;
    requirement.what = "import into the table set";
    requirement.wholeSet = true;
    // True when no area has a holder of Supervisor level, as in a new set, where there is no
    // Supervisor whose login could be asked for.
    requirement.administratorAlone = !supervisors;
    // Settled before the transaction, which removes the very operators this looks at; the audit
    // entry at the end uses the result.
    const Actor actor = authorize(session, requirement);

    std::int64_t users = 0;
    // The transaction's function can answer just true or false, so it leaves the error and the
    // table concerned in these two for the report after it.
    store::TableError failure;
    SecurityTable failed = SecurityTable::Operators;
    tables::Table& operators = session.table(SecurityTable::Operators);
    const bool done = security::inWriteTransaction(operators, [&] {
        // Every table present is emptied before any is filled, so old and imported records do not
        // meet under the same number. Tables the document lacks are emptied too and stay so.
        for (const SecurityTable which : store::kSetupOrder) {
            if (!session.present(which)) {
                continue;
            }
            tables::Table& table = session.table(which);
            failed = which;
            int error = table.setPhysical();
            while (error == tables::kNoError && (error = table.next()) == tables::kNoError) {
                if (table.remove() != tables::kNoError) {
                    failure = store::lastErrorOf(table);
                    return false;
                }
            }
            if (error != tables::kRecordNotAvailable) {
                failure = store::lastErrorOf(table);
                return false;
            }
        }
        for (const ImportedTable& each : imported) {
            tables::Table& table = session.table(each.which);
            failed = each.which;
            std::size_t added = 0;
            for (const auto& [number, record] : each.records) {
                table.record() = record;
                if (table.addNumbered(number) != tables::kNoError) {
                    failure = store::lastErrorOf(table);
                    return false;
                }
                if (++added % 5000 == 0) {
                    session.progress("importing " + std::string(store::memberName(each.which)) +
                                     ": " + std::to_string(added) + " of " +
                                     std::to_string(each.records.size()));
                }
            }
            // Needed on top of the records, which may end lower: with 5 as the last record and
            // "highest" 7, the numbers 6 and 7 stay used up. It also runs for a table without
            // records.
            if (table.reserveRecordNumbers(each.highest) != tables::kNoError) {
                failure = store::lastErrorOf(table);
                return false;
            }
            if (each.which == SecurityTable::Operators) {
                users = static_cast<std::int64_t>(each.records.size());
            }
        }
        session.progress("");
        failed = SecurityTable::Audit;
        // Written inside the transaction, so the import and its trace stand or fall together, and
        // after the imported entries with their highest number, so it does not take one of theirs.
        // A set without an audit table succeeds without an entry.
        return !session.present(SecurityTable::Audit) ||
               recordEntry(session, actor, 0, "imported " + std::to_string(users) + " users", 0,
                           store::kSetImported, failure);
    });
    if (!done) {
        // No error number means that no step above noted one, as when the transaction itself could
        // not start or commit; then the last error of the table it ran on is reported. failOn must
        // not return, or the success line below would follow.
        session.failOn(failed, "import into",
                       failure.number ? failure : store::lastErrorOf(operators));
    }
    session.out() << "imported " << users << " users and their tables from " << path << "\n";
    return 0;
}

}  // namespace warden::admin
