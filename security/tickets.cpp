// Automatic-login tickets; see tickets.h.
#include "security/tickets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "runtime/settings/directories.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/calendar.h"
#include "runtime/text/text.h"
#include "store/security_tables.h"

namespace warden::security {

// The user's key: crypto_generichash's key, wiped when it goes.
class TicketBook::TicketKey {
  public:
    TicketKey() = default;
    ~TicketKey() { sodium_memzero(bytes_.data(), bytes_.size()); }
    TicketKey(const TicketKey&) = delete;
    TicketKey& operator=(const TicketKey&) = delete;

    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return crypto_generichash_KEYBYTES; }

  private:
    std::array<unsigned char, crypto_generichash_KEYBYTES> bytes_{};
};

namespace {

using store::SecurityTable;
using TicketKey = TicketBook::TicketKey;

constexpr std::uint32_t kTicketRange = 100000000;  // 8 decimal digits
constexpr int kIssueAttempts = 8;
constexpr std::string_view kKeyFileName = "ticket.key";
constexpr std::int64_t kSecondsPerDay = 86400;
// The failure table's row that counts for the whole table set (no hash looks like it).
constexpr std::string_view kWholeSet = "*";

void requireSodium() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

// The machine's identity: /etc/machine-id (the host name is shared by many installations).
std::optional<std::string> machineIdentity() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream file(path);
        std::string identity;
        if (file && std::getline(file, identity)) {
            identity = std::string(runtime::trim(identity));
            if (!identity.empty()) {
                return identity;
            }
        }
    }
    return std::nullopt;
}

// Reads the key file: a regular file of the user's own that no one else may read, of exactly
// the key's size. False when it is missing (errno ENOENT) or not such a file.
bool readKeyFile(const std::string& path, TicketKey& key) {
    const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    struct stat status {};
    bool good = ::fstat(file, &status) == 0 && S_ISREG(status.st_mode) &&
                status.st_uid == ::geteuid() && (status.st_mode & 077) == 0 &&
                status.st_size == static_cast<off_t>(TicketKey::size());
    std::size_t done = 0;
    while (good && done < TicketKey::size()) {
        const ssize_t count = ::read(file, key.data() + done, TicketKey::size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        good = count > 0;
        done += good ? static_cast<std::size_t>(count) : 0;
    }
    ::close(file);
    if (!good) {
        errno = EACCES;
    }
    return good;
}

// Makes the key file: written whole under a name of its own first, then linked to its name,
// so that a program reading it never finds it half written and two programs making it at once
// both end with the same key.
void makeKeyFile(const std::string& directory, const std::string& path) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(directory).parent_path(), ignored);
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return;
    }
    std::string temporary = directory + "/.ticket.key.XXXXXX";
    const int file = ::mkstemp(temporary.data());
    if (file < 0) {
        return;
    }
    std::array<unsigned char, TicketKey::size()> fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    const bool written =
        ::fchmod(file, 0600) == 0 &&
        runtime::writeAll(
            file, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size())) &&
        ::fsync(file) == 0;
    sodium_memzero(fresh.data(), fresh.size());
    if (::close(file) == 0 && written && ::link(temporary.c_str(), path.c_str()) != 0) {
        // Another program made it meanwhile: its key is the one.
    }
    ::unlink(temporary.c_str());
}

// The user's key, made on first use; nothing when it can be neither read nor made.
bool userKey(const std::string& directory, TicketKey& key) {
    const std::string path = runtime::joinPath(directory, kKeyFileName);
    if (readKeyFile(path, key)) {
        return true;
    }
    if (errno != ENOENT) {
        return false;  // there, but not the user's own private file: never used nor replaced
    }
    makeKeyFile(directory, path);
    return readKeyFile(path, key);
}

// The keyed hash a ticket is stored as: of its number, the user and the machine.
std::string ticketHash(const TicketKey& key, std::uint32_t ticket, const TicketOwner& owner) {
    const std::string input = "ticket " + std::to_string(ticket) + " user " +
                              std::to_string(owner.user) + " machine " + owner.machine;
    std::string hash(store::kTicketHashWidth, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       key.data(), key.size());
    return hash;
}

// The failure table's row of a user on a machine.
std::string failureRow(const TicketOwner& owner) {
    const std::string input =
        "failures user " + std::to_string(owner.user) + " machine " + owner.machine;
    std::string hash(store::kTicketHashWidth, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(input.data()), input.size(), nullptr,
                       0);
    return hash;
}

void setInstant(tables::Record& record, std::string_view dateField, std::string_view timeField,
                std::int64_t seconds) {
    store::setUtcInstant(record, dateField, timeField, seconds);
}

std::int64_t instantOf(const tables::Record& record, std::string_view dateField,
                       std::string_view timeField) {
    return store::utcInstantOf(record, dateField, timeField);
}

// Removes every ticket that has expired by `now`; false when a read or removal fails.
bool removeExpired(tables::Table& table, std::int64_t now) {
    const tables::Record& record = table.record();
    if (table.setPhysical() != tables::kNoError) {
        return false;
    }
    int error = tables::kNoError;
    while ((error = table.next()) == tables::kNoError) {
        if (instantOf(record, "DATE", "TIME") <= now && table.remove() != tables::kNoError) {
            return false;
        }
    }
    return error == tables::kRecordNotAvailable;
}

// Pads with zeros because redeem insists on exactly eight digits: 1234 becomes " AL=00001234". The
// buffer fits since tickets stay below kTicketRange.
std::string ticketText(std::uint32_t ticket) {
    char digits[kTicketDigits + 1];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(ticket));
    return std::string(kTicketPrefix) + digits;
}

// The seconds left of today by this machine's clock: no ticket outlives its day.
std::int64_t secondsLeftToday() {
    return std::max<std::int64_t>(1, kSecondsPerDay - runtime::clockTime() / 100);
}

// One row of the failure table as read, and how to count a failure in it.
struct FailureCount {
    std::int32_t limit = 0;
    bool found = false;
    bool blocked = false;     // redemptions are refused now
    bool blockBegan = false;  // this failure began a refusal
};

// Reads the failure table's row `who` into its record buffer; whether redemptions are refused
// by it now. Nothing when the read fails.
std::optional<FailureCount> readFailures(tables::Table& failures, std::string_view who,
                                         std::int32_t limit, std::int64_t now) {
    tables::Record& record = failures.record();
    record.clear();
    record.setText("WHO", who);
    const int error = failures.get("KEY");
    if (error != tables::kNoError && error != tables::kRecordNotFound) {
        return std::nullopt;
    }
    FailureCount count;
    count.limit = limit;
    count.found = error == tables::kNoError;
    count.blocked = count.found && instantOf(record, "BLOCKDATE", "BLOCKTIME") > now;
    return count;
}

// Counts one failure in the row `who` (read again); false when it cannot be written.
bool countFailure(tables::Table& failures, std::string_view who, FailureCount& count,
                  std::int64_t now) {
    const std::optional<FailureCount> current = readFailures(failures, who, count.limit, now);
    if (!current) {
        return false;
    }
    tables::Record& record = failures.record();
    if (!current->found) {
        record.clear();
        record.setText("WHO", who);
        setInstant(record, "BLOCKDATE", "BLOCKTIME", 0);
    }
    std::int32_t failed = current->found ? record.int32("FAILURES") : 0;
    if (!current->found ||
        now - instantOf(record, "SINCEDATE", "SINCETIME") >= kFailureWindowSeconds) {
        setInstant(record, "SINCEDATE", "SINCETIME", now);
        failed = 0;
    }
    record.setInt32("FAILURES", ++failed);
    if (failed >= count.limit && !current->blocked) {
        setInstant(record, "BLOCKDATE", "BLOCKTIME", now + kFailureWindowSeconds);
        setInstant(record, "SINCEDATE", "SINCETIME", now + kFailureWindowSeconds);
        record.setInt32("FAILURES", 0);
        count.blockBegan = true;
    }
    return (current->found ? failures.put() : failures.add()) == tables::kNoError;
}

}  // namespace

TicketBook::TicketBook(LibraryState& library, AuditTrail& audit)
    : library_(library), audit_(audit) {}

bool TicketBook::acquire(SecurityTable which) {
    store::HeldTable& held = library_.tables()[which];
    if (!held.table().isOpen()) {
        // The ticket book is the table's only holder; an open that failed was counted all the
        // same, so it is released before the next try.
        while (held.useCount() > 0) {
            held.release();
        }
        // Only wardmk2 makes the ticket tables: a table set without them hands out no tickets.
        held.acquire([](tables::Table& table) { table.open(tables::OpenMode::Shared); });
    }
    return held.table().isOpen();
}

std::optional<TicketOwner> TicketBook::owner() const {
    if (ownerForTests_) {
        return ownerForTests_;
    }
    const std::optional<std::string> machine = machineIdentity();
    if (!machine) {
        return std::nullopt;
    }
    return TicketOwner{static_cast<std::uint32_t>(::geteuid()), *machine,
                       runtime::userConfigurationDirectory()};
}

std::int64_t TicketBook::now(tables::Table& table) const {
    return clock_ ? clock_() : table.keeperTime();
}

std::optional<TicketOwner> TicketBook::ready(TicketKey& key) {
    requireSodium();
    library_.loadConfiguration();
    const std::optional<TicketOwner> bound = owner();
    if (!acquire(SecurityTable::Tickets) || !acquire(SecurityTable::TicketFailures) || !bound ||
        !userKey(bound->keyDirectory, key)) {
        return std::nullopt;
    }
    return bound;
}

std::string TicketBook::issue(std::int32_t operatorNumber) {
    if (operatorNumber == store::kNoOperator) {
        return {};
    }
    TicketKey key;
    const std::optional<TicketOwner> bound = ready(key);
    if (!bound) {
        return {};
    }
    tables::Table& table = library_.tables()[SecurityTable::Tickets].table();
    const std::int64_t now = this->now(table);
    if (now < 0) {
        return {};
    }
    const std::int64_t lifetime = std::min<std::int64_t>(
        std::int64_t{library_.configuration().ticketMinutes} * 60, secondsLeftToday());
    tables::Record& record = table.record();
    for (int attempt = 0; attempt < kIssueAttempts; ++attempt) {
        const std::uint32_t ticket = randombytes_uniform(kTicketRange);
        int added = tables::kNoError;
        const bool recorded = inWriteTransaction(table, [&] {
            if (!removeExpired(table, now)) {
                return false;
            }
            record.clear();
            record.setText("HASH", ticketHash(key, ticket, *bound));
            record.setInt16("OPERATOR", static_cast<std::int16_t>(operatorNumber));
            setInstant(record, "DATE", "TIME", now + lifetime);
            added = table.add();
            return added == tables::kNoError;
        });
        if (recorded) {
            return ticketText(ticket);
        }
        if (added != tables::kDuplicateKey) {
            break;
        }
    }
    return {};
}

std::optional<std::int16_t> TicketBook::redeem(std::string_view digits, std::int32_t app) {
    std::uint32_t ticket = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ticket);
    if (digits.size() != kTicketDigits || error != std::errc{} ||
        end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    TicketKey key;
    const std::optional<TicketOwner> bound = ready(key);
    if (!bound) {
        return std::nullopt;
    }
    tables::Table& tickets = library_.tables()[SecurityTable::Tickets].table();
    tables::Table& failures = library_.tables()[SecurityTable::TicketFailures].table();
    const std::int64_t now = this->now(tickets);
    if (now < 0) {
        return std::nullopt;
    }
    const std::string who = failureRow(*bound);
    FailureCount mine{kFailuresPerUser};
    FailureCount everyone{kFailuresPerSet};
    std::optional<std::int16_t> redeemed;
    // Checked, found and removed in one transaction: of two programs presenting one ticket at
    // once, one logs in; a ticket whose removal did not commit logs nobody in; and parallel
    // guesses are all counted.
    const bool committed = inWriteTransaction(tickets, [&] {
        const auto byMe = readFailures(failures, who, kFailuresPerUser, now);
        const auto byAll = readFailures(failures, kWholeSet, kFailuresPerSet, now);
        if (!byMe || !byAll) {
            return false;
        }
        if (byMe->blocked || byAll->blocked) {
            return true;  // refused unseen: not even a right ticket counts now
        }
        if (!removeExpired(tickets, now)) {
            return false;
        }
        tables::Record& record = tickets.record();
        record.clear();
        record.setText("HASH", ticketHash(key, ticket, *bound));
        const int found = tickets.get("KEY");
        if (found == tables::kNoError) {
            const std::int16_t operatorNumber = record.int16("OPERATOR");
            if (tickets.remove() != tables::kNoError) {
                return false;
            }
            redeemed = operatorNumber;
            return true;
        }
        return found == tables::kRecordNotFound && countFailure(failures, who, mine, now) &&
               countFailure(failures, kWholeSet, everyone, now);
    });
    if (!committed) {
        return std::nullopt;
    }
    if (mine.blockBegan) {
        audit_.record(app, AuditKind::SecurityEvents,
                      "AL= refused for a minute: user " + std::to_string(bound->user), 0,
                      store::kTicketsBlocked);
    }
    if (everyone.blockBegan) {
        audit_.record(app, AuditKind::SecurityEvents, "AL= refused for a minute: every user", 0,
                      store::kTicketsBlocked);
    }
    return redeemed;
}

void TicketBook::setClockForTests(std::function<std::int64_t()> now) {
    clock_ = std::move(now);
}

void TicketBook::setOwnerForTests(std::optional<TicketOwner> owner) {
    ownerForTests_ = std::move(owner);
}

}  // namespace warden::security
