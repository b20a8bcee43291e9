// The lock-out of the security policy; see lockout.h.
#include "security/lockout.h"

#include <algorithm>
#include <limits>

#include "security/scrambler.h"
#include "store/security_tables.h"
#include "store/table_opening.h"

namespace warden::security {
namespace {

using store::SecurityTable;

constexpr std::int64_t kSecondsPerMinute = 60;

// One row of the failure table, as the lock-out works on it.
struct Count {
    // Number of attempts counted in the current window; begin() raises it before the password is
    // checked.
    std::int32_t failures = 0;
    // Start of the counting window. Later failures do not move it, so the window is fixed and does
    // not slide.
    std::int64_t since = 0;
    // 0 means no lock was set. A time that has passed still matters: begin() reads it as a lock
    // that ended and starts a new count.
    std::int64_t lockedUntil = 0;
    std::int64_t notBefore = 0;
    // The last wait given, in seconds, kept in the row so that the next failure can double it.
    std::int32_t wait = 0;
};

Count countOf(const tables::Record& record) {
    return Count{record.int16("FAILURES"), store::utcInstantOf(record, "SINCEDATE", "SINCETIME"),
                 store::utcInstantOf(record, "LOCKDATE", "LOCKTIME"),
                 store::utcInstantOf(record, "NOTBEFOREDATE", "NOTBEFORETIME"),
                 record.int16("DELAY")};
}

void putCount(tables::Record& record, const Count& count) {
    // The field holds 16 bits. A count of 32768 is stored as 32767, because a wrapped value would
    // be negative and fall below the lock threshold.
    record.setInt16("FAILURES", static_cast<std::int16_t>(std::min<std::int32_t>(
                                    count.failures, std::numeric_limits<std::int16_t>::max())));
    store::setUtcInstant(record, "SINCEDATE", "SINCETIME", count.since);
    store::setUtcInstant(record, "LOCKDATE", "LOCKTIME", count.lockedUntil);
    store::setUtcInstant(record, "NOTBEFOREDATE", "NOTBEFORETIME", count.notBefore);
    record.setInt16("DELAY", static_cast<std::int16_t>(count.wait));
}

}  // namespace

std::int32_t nextWait(std::int32_t wait) {
    // A wait of 0 means that none was given yet. Repeated calls give 1, 2, 4, 8, 16, 32 and then
    // 60, since 64 is over the cap, and it stays at 60.
    return wait <= 0 ? kFirstWaitSeconds : std::min(wait * 2, kLongestWaitSeconds);
}

LockOut::LockOut(LibraryState& library, AccountPolicy& policy)
    : library_(library), policy_(policy) {}

// Besides hashing the login, this acquires the failure table. Callers use that table directly once
// it has succeeded, so it has to run before they touch it.
store::Reading<std::string> LockOut::rowOf(std::string_view typedLogin) {
    const store::Reading<std::string> key = policy_.loginHashKey();
    if (key.failed()) {
        return key;
    }
    const store::Reading<bool> open = policy_.acquire(SecurityTable::LoginFailures);
    if (open.failed()) {
        return {std::string{}, open.error};
    }
    if (!open.value) {
        // The policy table without the failure table: a damaged table set.
        return {std::string{}, store::TableError{tables::kFileNotFound, {}, 0}};
    }
    return {typedLoginHash(key.value, typedLogin), {}};
}

// Goes through the areas in which `op` is a Supervisor and stops at the first one where no other
// Supervisor is unlocked. The answer is false when `op` supervises no area.
store::Reading<bool> LockOut::lastUnlockedSupervisor(std::int16_t op, std::int64_t now,
                                                     std::string_view key) {
    // Inside the count's write transaction: no read snapshot of its own.
    const store::Reading<AreaLevels> read = storedLevels(library_, false);
    if (read.failed()) {
        return {false, read.error};
    }
    tables::Table& failures = library_.tables()[SecurityTable::LoginFailures].table();
    // The look-up reads into `other` and not into the table's own record, which begin() still has
    // to fill and write after this call.
    tables::FieldLookup locks(failures, "KEY", {"LOCKDATE", "LOCKTIME"});
    tables::Record other(failures.definition());
    const std::uint32_t fieldKey = library_.configuration().fieldKey;
    for (const auto& [area, holders] : read.value.areas) {
        const auto own = holders.find(op);
        if (own == holders.end() || own->second != store::kSupervisor) {
            continue;
        }
        bool anotherUnlocked = false;
        for (const auto& [holder, level] : holders) {
            if (holder == op || level != store::kSupervisor || anotherUnlocked) {
                continue;
            }
            other.clear();
            // The stored login is turned back to plain text and hashed with the same key as a
            // typed one, so it leads to the same row.
            other.setText("WHO", typedLoginHash(key, plainLogin(read.value.storedLogins.at(holder),
                                                                fieldKey)));
            const int error = locks.get(other);
            // No row means no failures are counted for this Supervisor, so he cannot be locked.
            if (error == tables::kRecordNotFound) {
                anotherUnlocked = true;
            } else if (error != tables::kNoError) {
                return {false, store::lastErrorOf(locks)};
            } else {
                // A lock that ends exactly at `now` is over, as in begin(). A Supervisor who is
                // only waiting for his "not before" time still counts as unlocked.
                anotherUnlocked = store::utcInstantOf(other, "LOCKDATE", "LOCKTIME") <= now;
            }
        }
        if (!anotherUnlocked) {
            return {true, {}};
        }
    }
    return {false, {}};
}

store::Reading<LoginAttempt> LockOut::begin(const PasswordRules& rules, std::string_view typedLogin,
                                            std::int16_t op) {
    LoginAttempt attempt;
    if (!rules.lockOut()) {
        return {attempt, {}};
    }
    // Read here although rowOf() reads it too: lastUnlockedSupervisor() needs the key, and a
    // failure at this point is put down to the policy table.
    const store::Reading<std::string> key = policy_.loginHashKey();
    if (key.failed()) {
        attempt.failedTable = SecurityTable::Policy;
        return {attempt, key.error};
    }
    const store::Reading<std::string> row = rowOf(typedLogin);
    if (row.failed()) {
        return {attempt, row.error};
    }
    tables::Table& failures = library_.tables()[SecurityTable::LoginFailures].table();
    const std::int64_t now = policy_.now();
    // A negative time means that the clock could not be read; the error is then taken from the
    // policy table.
    if (now < 0) {
        attempt.failedTable = SecurityTable::Policy;
        return {attempt, store::lastErrorOf(library_.tables()[SecurityTable::Policy].table())};
    }
    attempt.who = row.value;
    tables::Record& record = failures.record();
    store::TableError failure;
    // Keeps the error where it arises and returns false, which makes the transaction fail.
    const auto failed = [&](store::TableError error) {
        failure = std::move(error);
        return false;
    };
    bool lockBegan = false;
    bool refused = false;
    const bool counted = inWriteTransaction(failures, [&] {
        record.clear();
        record.setText("WHO", attempt.who);
        const int found = failures.get("KEY");
        if (found != tables::kNoError && found != tables::kRecordNotFound) {
            return failed(store::lastErrorOf(failures));
        }
        Count count;
        if (found == tables::kNoError) {
            count = countOf(record);
        } else {
            // Cleared again so that nothing from the unsuccessful read gets into the row that is
            // added below.
            record.clear();
            record.setText("WHO", attempt.who);
            count.since = now;
        }
        // Both comparisons are strict, so an attempt in the very second the lock or wait ends is
        // let through.
        if (count.lockedUntil > now || count.notBefore > now) {
            refused = true;
            return true;  // nothing changes: a refused attempt does not extend the lock
        }
        // A running lock was refused above, so any lock time left here has passed. Without a new
        // count the old one would still be at the limit and the next failure would lock at once.
        const bool lockEnded = count.lockedUntil > 0;
        // With a window of 15 minutes (900 seconds) begun at 1000, an attempt at 1899 adds to the
        // count and one at 1900 starts a new one. A window of 0 means that age alone never ends a
        // count.
        const bool windowEnded = rules.lockWindowMinutes > 0 &&
                                 now - count.since >= rules.lockWindowMinutes * kSecondsPerMinute;
        if (lockEnded || windowEnded) {
            count = Count{};
            count.since = now;
        }
        // Counted as a failure before the result is known; end() removes the row if the password
        // is proved. With a limit of 5, the fifth attempt writes the lock but is still verified,
        // and the sixth is refused.
        ++count.failures;
        if (count.failures >= rules.lockFailures) {
            // A login without an operator supervises nothing, so it is locked without looking at
            // the areas.
            const store::Reading<bool> spared = op == store::kNoOperator
                                                    ? store::Reading<bool>{false, {}}
                                                    : lastUnlockedSupervisor(op, now, key.value);
            if (spared.failed()) {
                return failed(spared.error);
            }
            if (spared.value) {
                // The first failure at the limit gives a wait of 1 second and the next counted one
                // 2. No lock time is set, so the count goes on until its window ends or a login
                // succeeds.
                count.wait = nextWait(count.wait);
                count.notBefore = now + count.wait;
            } else {
                count.lockedUntil = now + std::int64_t{rules.lockMinutes} * kSecondsPerMinute;
                lockBegan = true;
            }
        }
        putCount(record, count);
        // The record still holds the hashed login from the read above: a row that was found is
        // rewritten, a new one is added.
        const int written = found == tables::kNoError ? failures.put() : failures.add();
        return written == tables::kNoError || failed(store::lastErrorOf(failures));
    });
    if (!counted) {
        // No step inside recorded an error, so the transaction itself failed and the table is
        // asked for the reason.
        if (failure.number == tables::kNoError) {
            failure = store::lastErrorOf(failures);
        }
        return {attempt, failure};
    }
    // Exactly one of the two flags is set from here on. They are filled in only after the
    // transaction succeeded, so an error never comes with a count or lock that was not kept.
    attempt.counted = !refused;
    attempt.refused = refused;
    attempt.lockBegan = lockBegan;
    return {attempt, {}};
}

void LockOut::end(const LoginAttempt& attempt, bool proved) {
    if (!attempt.counted || !proved) {
        return;
    }
    // A counted attempt means that begin() has acquired this table, so it is not acquired again
    // here.
    tables::Table& failures = library_.tables()[SecurityTable::LoginFailures].table();
    tables::Record& record = failures.record();
    inWriteTransaction(failures, [&] {
        record.clear();
        record.setText("WHO", attempt.who);
        const int found = failures.get("KEY");
        // A row that is already gone counts as success, since another login may have cleared it.
        // Removing the row also drops a lock or wait that was set meanwhile.
        return found == tables::kRecordNotFound ||
               (found == tables::kNoError && failures.remove() == tables::kNoError);
    });
}

store::Reading<std::int64_t> LockOut::lockedUntil(std::string_view typedLogin) {
    const store::Reading<bool> present = policy_.present();
    // Without a policy table there is no lock to report: the answer is 0 with no error. A failed
    // check also gives 0, but with its error.
    if (present.failed() || !present.value) {
        return {0, present.error};
    }
    const store::Reading<std::string> row = rowOf(typedLogin);
    if (row.failed()) {
        return {0, row.error};
    }
    tables::Table& failures = library_.tables()[SecurityTable::LoginFailures].table();
    tables::Record& record = failures.record();
    record.clear();
    record.setText("WHO", row.value);
    const int found = failures.get("KEY");
    if (found == tables::kRecordNotFound) {
        return {0, {}};
    }
    if (found != tables::kNoError) {
        return {0, store::lastErrorOf(failures)};
    }
    // Only the lock time is read; a login held back by its "not before" time is reported as not
    // locked.
    const std::int64_t until = store::utcInstantOf(record, "LOCKDATE", "LOCKTIME");
    const std::int64_t now = policy_.now();
    return {until > now ? until : 0, {}};
}

bool LockOut::unlock(std::string_view typedLogin, store::TableError& failure) {
    const store::Reading<std::string> row = rowOf(typedLogin);
    if (row.failed()) {
        failure = row.error;
        return false;
    }
    tables::Table& failures = library_.tables()[SecurityTable::LoginFailures].table();
    tables::Record& record = failures.record();
    const bool removed = inWriteTransaction(failures, [&] {
        record.clear();
        record.setText("WHO", row.value);
        const int found = failures.get("KEY");
        // Unlocking a login that has no row succeeds, so a repeated call does no harm.
        return found == tables::kRecordNotFound ||
               (found == tables::kNoError && failures.remove() == tables::kNoError);
    });
    if (!removed) {
        failure = store::lastErrorOf(failures);
    }
    return removed;
}

void GrowingDelay::failed(std::int64_t now) {
    // With a threshold of 3, the first two failures cost nothing; a third at time 100 sets the
    // next try to 101. A threshold of 0 or less never gives a wait.
    if (++failures_ >= threshold_ && threshold_ > 0) {
        wait_ = nextWait(wait_);
        notBefore_ = now + wait_;
    }
}

// The wait is reset along with the count, so a later run of failures has to reach the threshold
// again and starts from 1 second.
void GrowingDelay::succeeded() {
    failures_ = 0;
    wait_ = 0;
    notBefore_ = 0;
}

}  // namespace warden::security
