// The security policy of a table set; see policy.h.
#include "security/policy.h"

#include <sodium.h>

#include <algorithm>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "runtime/program/caller_error.h"
#include "security/credentials.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

// Reads and writes the policy records of a table set: one for the whole set, with the password
// rules and the login hash key, and one for each area given audit demands. Readers go through
// present(), which opens the table, then readRecord(), which fills the table's one record buffer,
// and convert that buffer before the next read replaces it. A missing table or record gives
// defaults without an error; a failed read gives defaults with the error. save() changes both
// kinds of record in one write transaction, and typedLoginHash() turns a typed login into a hash
// under a given key.
std::int32_t within(std::int32_t value, std::int32_t lowest, std::int32_t highest) {
    return std::clamp(value, lowest, highest);
}

// The clamp relies on AuditDemand running upward from 0 to Required; a negative stored number
// becomes the demand numbered 0.
AuditDemand demandOf(std::int16_t stored) {
    // A value this library does not know asks for the most it knows.
    return static_cast<AuditDemand>(
        within(stored, 0, static_cast<std::int32_t>(AuditDemand::Required)));
}

// Each number is brought to the nearest limit, so an odd stored value cannot give rules outside
// the library's range: a HISTORY of -1 counts as 0.
PasswordRules rulesOf(const tables::Record& record) {
    PasswordRules rules;
    rules.lockFailures = within(record.int16("LOCKFAILURES"), 0, kMostFailures);
    rules.lockWindowMinutes = within(record.int16("LOCKWINDOW"), 0, kMostMinutes);
    rules.lockMinutes = within(record.int16("LOCKMINUTES"), 0, kMostMinutes);
    rules.minLength = within(record.int16("MINLENGTH"), 0, kLongestPassword);
    rules.classes = within(record.int16("CLASSES"), 0, kMostClasses);
    rules.notLogin = record.int16("NOTLOGIN") != 0;
    rules.history = within(record.int16("HISTORY"), 0, kMostRemembered);
    const std::int32_t longest = record.int16("MAXLENGTH");
    rules.maxLength = longest == 0 ? kShortPasswordLength
                                   : within(longest, kShortPasswordLength, kLongestPassword);
    rules.expiryDays = within(record.int16("EXPIRYDAYS"), 0, kMostDays);
    rules.warnDays = within(record.int16("WARNDAYS"), 0, kMostDays);
    rules.firstChange = record.int16("FIRSTCHANGE") != 0;
    return rules;
}

// Leaves AREA and HASHKEY alone, so new rules keep the record's key. Numbers go in without the
// limits rulesOf() applies on reading, and each must fit 16 bits.
void putRules(tables::Record& record, const PasswordRules& rules) {
    const auto put = [&record](std::string_view field, std::int32_t value) {
        record.setInt16(field, static_cast<std::int16_t>(value));
    };
    put("LOCKFAILURES", rules.lockFailures);
    put("LOCKWINDOW", rules.lockWindowMinutes);
    put("LOCKMINUTES", rules.lockMinutes);
    put("MINLENGTH", rules.minLength);
    put("CLASSES", rules.classes);
    put("NOTLOGIN", rules.notLogin ? 1 : 0);
    put("HISTORY", rules.history);
    put("MAXLENGTH", rules.maxLength);
    put("EXPIRYDAYS", rules.expiryDays);
    put("WARNDAYS", rules.warnDays);
    put("FIRSTCHANGE", rules.firstChange ? 1 : 0);
}

AreaAudit auditOf(const tables::Record& record) {
    return AreaAudit{record.int16("ACCOUNTAUDIT") != 0, demandOf(record.int16("EVENTSAUDIT")),
                     demandOf(record.int16("ACTIVITYAUDIT"))};
}

void putAudit(tables::Record& record, const AreaAudit& audit) {
    record.setInt16("ACCOUNTAUDIT", audit.account ? 1 : 0);
    record.setInt16("EVENTSAUDIT", static_cast<std::int16_t>(audit.events));
    record.setInt16("ACTIVITYAUDIT", static_cast<std::int16_t>(audit.activity));
}

std::string freshKey() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    std::string key(store::kPolicyKeyWidth, '\0');
    randombytes_buf(key.data(), key.size());
    return key;
}

}  // namespace

AccountPolicy::AccountPolicy(LibraryState& library) : library_(library) {}

tables::Table& AccountPolicy::table(SecurityTable which) {
    return library_.tables()[which].table();
}

// True means the table is open; false without an error means its file does not exist, which
// readers take for a table set without a policy. Later calls find the table open and skip the
// opening.
store::Reading<bool> AccountPolicy::acquire(SecurityTable which) {
    library_.loadConfiguration();
    store::HeldTable& held = library_.tables()[which];
    if (!held.table().isOpen()) {
        // The policy is the table's only holder; an open that failed was counted all the same,
        // so it is released before the next try.
        while (held.useCount() > 0) {
            held.release();
        }
        // Only wardmk2 makes the policy's tables.
        held.acquire([](tables::Table& opened) { opened.open(tables::OpenMode::Shared); });
    }
    if (held.table().isOpen()) {
        return {true, {}};
    }
    const store::TableError error = store::lastErrorOf(held.table());
    if (error.number == tables::kFileNotFound) {
        return {false, {}};
    }
    return {false, error};
}

store::Reading<bool> AccountPolicy::present() {
    return acquire(SecurityTable::Policy);
}

// Leaves the record found in the table's buffer for the caller to convert or change; otherwise the
// buffer is cleared, so that no key or earlier field is taken for a stored value.
store::Reading<bool> AccountPolicy::readRecord(std::int16_t area) {
    tables::Table& policy = table(SecurityTable::Policy);
    tables::Record& record = policy.record();
    record.clear();
    record.setInt16("AREA", area);
    const int error = policy.get("KEY");
    if (error == tables::kNoError) {
        return {true, {}};
    }
    if (error == tables::kRecordNotFound) {
        record.clear();
        return {false, {}};
    }
    record.clear();
    return {false, store::lastErrorOf(policy)};
}

store::Reading<PasswordRules> AccountPolicy::rules() {
    const store::Reading<bool> there = present();
    if (there.failed() || !there.value) {
        return {PasswordRules{}, there.error};
    }
    const store::Reading<bool> found = readRecord(store::kWholeSetArea);
    if (found.failed() || !found.value) {
        return {PasswordRules{}, found.error};
    }
    return {rulesOf(table(SecurityTable::Policy).record()), {}};
}

// The whole-set record carries no audit demands, so kWholeSetArea answers the defaults, as does an
// area without a record.
store::Reading<AreaAudit> AccountPolicy::areaAudit(std::int32_t app) {
    const store::Reading<bool> there = present();
    if (there.failed() || !there.value || app == store::kWholeSetArea) {
        return {AreaAudit{}, there.error};
    }
    const store::Reading<bool> found = readRecord(static_cast<std::int16_t>(app));
    if (found.failed() || !found.value) {
        return {AreaAudit{}, found.error};
    }
    return {auditOf(table(SecurityTable::Policy).record()), {}};
}

store::Reading<std::string> AccountPolicy::loginHashKey() {
    const store::Reading<bool> there = present();
    if (there.failed() || !there.value) {
        return {std::string{}, there.error};
    }
    const store::Reading<bool> found = readRecord(store::kWholeSetArea);
    if (found.failed() || !found.value) {
        return {std::string{}, found.error};
    }
    return {table(SecurityTable::Policy).record().text("HASHKEY"), {}};
}

// Writes the rules, the audit demands and the caller's own step together. `failure` is to come in
// without an error: the reason is read from the table at the end only when nothing has set one
// before.
bool AccountPolicy::save(std::int32_t app, const PolicyChange& change, store::TableError& failure,
                         const std::function<bool(store::TableError&)>& alsoInside) {
    const store::Reading<bool> there = present();
    if (there.failed() || !there.value) {
        // Readers take a missing table for the defaults, but a save has nowhere to write and
        // reports it.
        failure = there.failed() ? there.error : store::TableError{tables::kFileNotFound, {}, 0};
        return false;
    }
    tables::Table& policy = table(SecurityTable::Policy);
    tables::Record& record = policy.record();
    std::string key = freshKey();
    const auto failed = [&] {
        failure = store::lastErrorOf(policy);
        return false;
    };
    const bool saved = inWriteTransaction(policy, [&] {
        const store::Reading<bool> whole = readRecord(store::kWholeSetArea);
        if (whole.failed()) {
            failure = whole.error;
            return false;
        }
        // A first save makes the whole-set record even when only audit demands change: given
        // `audit` for an area and no rules, it adds default rules with the key, then the area's
        // record. The key is written only here, since a new one would no longer give the login
        // hashes made before.
        if (!whole.value) {
            record.clear();
            record.setInt16("AREA", store::kWholeSetArea);
            putRules(record, change.rules.value_or(PasswordRules{}));
            record.setText("HASHKEY", key);
            if (policy.add() != tables::kNoError) {
                return failed();
            }
        } else if (change.rules) {
            putRules(record, *change.rules);
            if (policy.put() != tables::kNoError) {
                return failed();
            }
        }
        // Reading the area reuses the record buffer, so the whole-set record must be written
        // before this.
        if (change.audit && app != store::kWholeSetArea) {
            const store::Reading<bool> area = readRecord(static_cast<std::int16_t>(app));
            if (area.failed()) {
                failure = area.error;
                return false;
            }
            if (!area.value) {
                record.clear();
                record.setInt16("AREA", static_cast<std::int16_t>(app));
            }
            putAudit(record, *change.audit);
            if ((area.value ? policy.put() : policy.add()) != tables::kNoError) {
                return failed();
            }
        }
        // Runs last, after the policy's own writes; its false fails the whole save.
        return !alsoInside || alsoInside(failure);
    });
    sodium_memzero(key.data(), key.size());
    if (!saved && failure.number == tables::kNoError) {
        failure = store::lastErrorOf(policy);
    }
    return saved;
}

// Does not open the table itself: until present() or another call has opened it, the time comes
// from this process's own clock.
std::int64_t AccountPolicy::now() {
    if (clock_) {
        return clock_();
    }
    tables::Table& policy = table(SecurityTable::Policy);
    return policy.isOpen() ? policy.keeperTime() : static_cast<std::int64_t>(std::time(nullptr));
}

void AccountPolicy::setClockForTests(std::function<std::int64_t()> clock) {
    // An empty function brings the usual clock back.
    clock_ = std::move(clock);
}

std::string typedLoginHash(std::string_view key, std::string_view typedLogin) {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    // comparableLogin() comes first so that logins it makes equal share one hash; the prefix keeps
    // that hash apart from other uses of the same key.
    const std::string input = "login " + comparableLogin(typedLogin);
    std::string hash(store::kLoginHashWidth, '\0');
    // libsodium takes keys of 16 to 64 bytes; with a key of another length, an empty one included,
    // the hash is made without a key.
    const bool keyed = key.size() >= crypto_generichash_KEYBYTES_MIN &&
                       key.size() <= crypto_generichash_KEYBYTES_MAX;
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       keyed ? reinterpret_cast<const unsigned char*>(key.data()) : nullptr,
                       keyed ? key.size() : 0);
    return hash;
}

std::string shortHex(std::string_view hash) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : hash.substr(0, 8)) {
        // Without the cast, a byte above 0x7F could be negative and index before the digits. 0xA7
        // splits into 10 and 7 and gives "a7", so 8 bytes give 16 digits.
        const auto value = static_cast<unsigned char>(byte);
        hex += kDigits[value >> 4];
        hex += kDigits[value & 0x0F];
    }
    return hex;
}

void AccountPolicy::setReason(PolicyReason reason) {
    lastReason_ = reason;
    runtime::noteCallerError(static_cast<std::int32_t>(reason));
}

}  // namespace warden::security
