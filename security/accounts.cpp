// Each operator's password state under the security policy; see accounts.h.
#include "security/accounts.h"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <system_error>
#include <vector>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/text/text.h"
#include "security/credentials.h"
#include "security/password_verifier.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

// Keeps the record of when each operator's password was set, whether it must be changed and which
// ones came before it, and checks new passwords against the rules. prepare() opens both tables;
// state(), remembers() and forget() call it themselves, while recordPasswordSet() relies on its
// caller having done so. due() builds on the answer of state() to tell a login what to do. Reads
// and writes go mostly through the tables' own record buffers, so key fields are filled in again
// before each look-up. An operator's history is walked oldest first, from a position ahead of his
// first row.
constexpr std::int64_t kSecondsPerDay = 86400;
// The lowest 32-bit value, put in the date and time key fields so that a scan starts at or before
// an operator's oldest row, whatever instant that row holds.
constexpr std::int32_t kEarliest = std::numeric_limits<std::int32_t>::min();

// One bit for each class, so that the classes seen in a password can be gathered with a bitwise or
// and counted afterwards.
enum CharacterClass : unsigned { kLower = 1, kUpper = 2, kDigit = 4, kOther = 8 };

// Judges a single byte, wrapped as a one-character C string for the text functions. A letter that
// fails the upper-case test is lower case, and one that fails the lower-case test is upper case. A
// letter that passes both has no case and counts among the others.
unsigned classOf(char c) {
    const char text[2] = {c, '\0'};
    if (ISALLALPHA(text) != 0) {
        if (ISALLUPPER(text) == 0) {
            return kLower;  // a letter that has a lower case
        }
        if (ISALLLOWER(text) == 0) {
            return kUpper;
        }
        return kOther;
    }
    return ISALPHANUMERIC(text) != 0 ? kDigit : kOther;
}

// One row of the history, as read.
struct Remembered {
    std::string salt;
    std::string hash;
};

}  // namespace

// Gathers the bits of the classes met, then counts them: "Abc1" gives 2, 1 and 4, so seen is 7 and
// the answer 3. Repeats add nothing, and an empty or blank password answers 0.
std::int32_t characterClasses(std::string_view password) {
    unsigned seen = 0;
    for (const char c : runtime::trimRight(password)) {
        seen |= classOf(c);
    }
    std::int32_t count = 0;
    for (const unsigned bit : {kLower, kUpper, kDigit, kOther}) {
        count += (seen & bit) != 0 ? 1 : 0;
    }
    return count;
}

// The checks run in the order of RuleBroken and stop at the first one broken. Length is counted in
// bytes after trailing blanks are cut. There are four classes, so a rule that asks for more than 4
// refuses every password.
RuleBroken checkQuality(const PasswordRules& rules, std::string_view password,
                        std::string_view plainLogin) {
    const std::string_view typed = runtime::trimRight(password);
    if (static_cast<std::int32_t>(typed.size()) < rules.minLength) {
        return RuleBroken::TooShort;
    }
    if (characterClasses(typed) < rules.classes) {
        return RuleBroken::TooFewClasses;
    }
    if (rules.notLogin) {
        // Both sides are put in upper case, so a password that differs from the login only in
        // letter case is refused too.
        std::string upperPassword = upperCaseText(typed);
        const bool same = upperPassword == upperCaseText(runtime::trimRight(plainLogin));
        // The upper-case copy holds the password in clear, so it is wiped before either way out.
        wipe(upperPassword);
        if (same) {
            return RuleBroken::SameAsLogin;
        }
    }
    return RuleBroken::None;
}

CredentialBook::CredentialBook(LibraryState& library, AccountPolicy& policy)
    : library_(library), policy_(policy) {}

// Without the policy table the answer of present() goes back unchanged, false or an error, and
// neither of the other tables is touched. True means that both were acquired.
store::Reading<bool> CredentialBook::prepare() {
    const store::Reading<bool> present = policy_.present();
    if (present.failed() || !present.value) {
        return present;
    }
    for (const SecurityTable which : {SecurityTable::Credentials, SecurityTable::PasswordHistory}) {
        const store::Reading<bool> open = policy_.acquire(which);
        if (open.failed()) {
            return open;
        }
        if (!open.value) {
            // The policy table without this one: a damaged table set, not an old one.
            return {false, store::TableError{tables::kFileNotFound, {}, 0}};
        }
    }
    return {true, {}};
}

// An operator without a record is no error: he gets the default state, with recorded false and no
// mark. due() relies on this to tell a password never recorded from one that could not be read.
store::Reading<CredentialState> CredentialBook::state(std::int16_t op) {
    const store::Reading<bool> kept = prepare();
    if (kept.failed() || !kept.value) {
        return {CredentialState{}, kept.error};
    }
    tables::Table& table = library_.tables()[SecurityTable::Credentials].table();
    tables::Record& record = table.record();
    record.clear();
    record.setInt16("OPERATOR", op);
    const int error = table.get("KEY");
    if (error == tables::kRecordNotFound) {
        return {CredentialState{}, {}};
    }
    if (error != tables::kNoError) {
        return {CredentialState{}, store::lastErrorOf(table)};
    }
    return {CredentialState{true, store::utcInstantOf(record, "SETDATE", "SETTIME"),
                            record.int16("MUSTCHANGE")},
            {}};
}

// The order of the tests decides which answer wins. A reset mark comes first and depends on no
// rule, the first-password mark counts only while its rule is on, and the password's age is looked
// at last.
store::Reading<DueState> CredentialBook::due(const PasswordRules& rules, std::int16_t op) {
    const store::Reading<CredentialState> read = state(op);
    if (read.failed()) {
        return {DueState{}, read.error};
    }
    const CredentialState& credential = read.value;
    if (credential.mark == store::kResetPasswordMark) {
        return {DueState{PasswordDue::Reset, 0}, {}};
    }
    if (credential.mark == store::kFirstPasswordMark && rules.firstChange) {
        return {DueState{PasswordDue::FirstPassword, 0}, {}};
    }
    if (rules.expiryDays <= 0) {
        return {DueState{}, {}};
    }
    const std::int64_t now = policy_.now();
    // A negative time means that the clock reading failed; without a time neither an age nor a new
    // record can be worked out.
    if (now < 0) {
        return {DueState{}, store::lastErrorOf(library_.tables()[SecurityTable::Policy].table())};
    }
    if (!credential.recorded) {
        // A password set before the table set kept credentials (or by a library that keeps
        // none): it counts from now on.
        tables::Table& table = library_.tables()[SecurityTable::Credentials].table();
        tables::Record& record = table.record();
        // The record is looked up again inside the transaction, because another program may have
        // added it since state() read. Any result but "not found", a read error included, adds
        // nothing. The outcome does not change the answer: the password counts as fine for this
        // login.
        inWriteTransaction(table, [&] {
            record.clear();
            record.setInt16("OPERATOR", op);
            if (table.get("KEY") != tables::kRecordNotFound) {
                return false;
            }
            record.clear();
            record.setInt16("OPERATOR", op);
            store::setUtcInstant(record, "SETDATE", "SETTIME", now);
            record.setInt16("MUSTCHANGE", store::kNoMark);
            return table.add() == tables::kNoError;
        });
        return {DueState{}, {}};
    }
    // With expiryDays 90 the limit is 7,776,000 seconds; a password exactly that old has already
    // expired.
    const std::int64_t limit = std::int64_t{rules.expiryDays} * kSecondsPerDay;
    const std::int64_t age = now - credential.setAt;
    if (age >= limit) {
        return {DueState{PasswordDue::Expired, 0}, {}};
    }
    const std::int64_t left = limit - age;
    // The division rounds up, so a password that is still valid never shows 0 days. With 100,000
    // seconds left, (100,000 + 86,399) / 86,400 gives 2, and with 1 second left it gives 1.
    if (rules.warnDays > 0 && left <= std::int64_t{rules.warnDays} * kSecondsPerDay) {
        return {DueState{PasswordDue::ExpiresSoon,
                         static_cast<std::int32_t>((left + kSecondsPerDay - 1) / kSecondsPerDay)},
                {}};
    }
    return {DueState{}, {}};
}

// Reads all of the operator's rows first, since only at the end is it known which are the last
// `count`, then hashes the password with the salt of each of those rows. A count of 0 or less
// answers false without opening a table.
store::Reading<bool> CredentialBook::remembers(std::int16_t op, std::string_view password,
                                               std::int32_t count) {
    if (count <= 0) {
        return {false, {}};
    }
    const store::Reading<bool> kept = prepare();
    if (kept.failed() || !kept.value) {
        return {false, kept.error};
    }
    tables::Table& table = library_.tables()[SecurityTable::PasswordHistory].table();
    tables::View view(table, "KEY");
    tables::Record& row = view.record();
    row.setInt16("OPERATOR", op);
    row.setInt32("SETDATE", kEarliest);
    row.setInt32("SETTIME", kEarliest);
    std::vector<Remembered> rows;
    int error = view.set();
    // The error is assigned before the operator is compared, so the row is looked at only after a
    // good read. The loop ends without an error at another operator's row, and with
    // kRecordNotAvailable at the end of the table; any other error fails the answer.
    while (error == tables::kNoError && (error = view.next()) == tables::kNoError &&
           row.int16("OPERATOR") == op) {
        rows.push_back(Remembered{row.text("SALT"), row.text("HASH")});
    }
    if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
        return {false, store::lastErrorOf(view)};
    }
    // The newest last: the last `count` rows are his last passwords.
    const std::size_t first = rows.size() > static_cast<std::size_t>(count)
                                  ? rows.size() - static_cast<std::size_t>(count)
                                  : 0;
    bool found = false;
    // With 5 rows and a count of 3, first is 2 and rows 2 to 4 are compared; with fewer rows than
    // the count, all are.
    for (std::size_t i = first; i < rows.size(); ++i) {
        std::string hash = historyHash(password, rows[i].salt);
        // Only the shorter length is compared, so the sizes must match as well; otherwise an empty
        // stored hash would equal anything. `found` stands last in the condition so that each row
        // is compared even after a match, and the time taken does not tell which one matched.
        found = (sodium_memcmp(hash.data(), rows[i].hash.data(),
                               std::min(hash.size(), rows[i].hash.size())) == 0 &&
                 rows[i].hash.size() == hash.size()) ||
                found;
        wipe(hash);
    }
    return {found, {}};
}

// Writes the credential record first, then the new history row, then trims the history. Each
// failure returns at once with its error in `failure`, leaving the caller's transaction to undo
// the steps already done.
bool CredentialBook::recordPasswordSet(std::int16_t op, std::string_view password,
                                       std::int16_t mark, std::int32_t keep, std::int64_t now,
                                       store::TableError& failure) {
    tables::Table& credentials = library_.tables()[SecurityTable::Credentials].table();
    tables::Table& history = library_.tables()[SecurityTable::PasswordHistory].table();
    if (!credentials.isOpen() || !history.isOpen()) {
        return true;  // the table set keeps no credentials (prepare() said so)
    }
    const auto failed = [&failure](const tables::Table& table) {
        failure = store::lastErrorOf(table);
        return false;
    };
    tables::Record& record = credentials.record();
    record.clear();
    record.setInt16("OPERATOR", op);
    // The result is kept because it decides the write below: a record just read is overwritten
    // with put(), a missing one is added.
    const int found = credentials.get("KEY");
    if (found != tables::kNoError && found != tables::kRecordNotFound) {
        return failed(credentials);
    }
    if (found == tables::kRecordNotFound) {
        record.clear();
        record.setInt16("OPERATOR", op);
    }
    store::setUtcInstant(record, "SETDATE", "SETTIME", now);
    record.setInt16("MUSTCHANGE", mark);
    if ((found == tables::kNoError ? credentials.put() : credentials.add()) != tables::kNoError) {
        return failed(credentials);
    }
    tables::Record& row = history.record();
    if (keep > 0) {
        std::string salt = historySalt();
        std::string hash;
        // Hashing can throw; the exception is turned into a table error here so that the caller
        // gets every failure in the same form.
        try {
            hash = historyHash(password, salt);
        } catch (const std::system_error& error) {
            failure = store::systemErrorOf(error);
            return false;
        }
        row.clear();
        row.setInt16("OPERATOR", op);
        store::setUtcInstant(row, "SETDATE", "SETTIME", now);
        row.setText("SALT", salt);
        row.setText("HASH", hash);
        wipe(hash);
        if (history.add() != tables::kNoError) {
            return failed(history);
        }
    }
    // The oldest go until `keep` are left.
    std::int32_t rows = 0;
    row.clear();
    row.setInt16("OPERATOR", op);
    row.setInt32("SETDATE", kEarliest);
    row.setInt32("SETTIME", kEarliest);
    int error = history.set("KEY");
    while (error == tables::kNoError && (error = history.next()) == tables::kNoError &&
           row.int16("OPERATOR") == op) {
        ++rows;
    }
    // Running off the end of the table is the normal end for the operator who sorts last, so it is
    // not taken as a failure.
    if (error != tables::kNoError && error != tables::kRecordNotAvailable) {
        return failed(history);
    }
    // The new row is already counted: with a keep of 5 and 6 rows found, one goes. A keep of 0 or
    // less removes them all. Each pass seeks again from the earliest key, so the row it removes is
    // the oldest one left.
    for (std::int32_t extra = rows - std::max(keep, 0); extra > 0; --extra) {
        row.clear();
        row.setInt16("OPERATOR", op);
        row.setInt32("SETDATE", kEarliest);
        row.setInt32("SETTIME", kEarliest);
        if (history.set("KEY") != tables::kNoError || history.next() != tables::kNoError ||
            row.int16("OPERATOR") != op || history.remove() != tables::kNoError) {
            return failed(history);
        }
    }
    return true;
}

// Both tables are cleared in a single transaction. A table set that keeps no credentials, or one
// whose tables cannot be opened, is left as it is.
void CredentialBook::forget(std::int16_t op) {
    const store::Reading<bool> kept = prepare();
    if (kept.failed() || !kept.value) {
        return;
    }
    tables::Table& credentials = library_.tables()[SecurityTable::Credentials].table();
    tables::Table& history = library_.tables()[SecurityTable::PasswordHistory].table();
    inWriteTransaction(credentials, [&] {
        tables::Record& record = credentials.record();
        record.clear();
        record.setInt16("OPERATOR", op);
        // An operator without a credential record goes straight on to his history; only a failed
        // removal gives up.
        if (credentials.get("KEY") == tables::kNoError &&
            credentials.remove() != tables::kNoError) {
            return false;
        }
        tables::Record& row = history.record();
        // Removes the first remaining row and seeks again, until the next row belongs to someone
        // else or none can be reached.
        while (true) {
            row.clear();
            row.setInt16("OPERATOR", op);
            row.setInt32("SETDATE", kEarliest);
            row.setInt32("SETTIME", kEarliest);
            if (history.set("KEY") != tables::kNoError || history.next() != tables::kNoError ||
                row.int16("OPERATOR") != op) {
                return true;
            }
            if (history.remove() != tables::kNoError) {
                return false;
            }
        }
    });
}

}  // namespace warden::security
