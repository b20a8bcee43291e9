// Automatic-login tickets: WD_RUN hands a program it starts " AL=" and 8 digits; the digits
// are a random ticket, and the login of the started program redeems it. The table set never
// holds the digits: it holds a keyed hash of them, of the Unix user and of the machine, keyed by
// a file of the user's own (0600, in his configuration directory, made on first use), so that
// neither a reader of the table set nor of a copy of it can search it for tickets, and another
// user or machine presenting a ticket finds nothing. A ticket lives TicketMinutes (by the table
// set's clock: the database server's on PostgreSQL), never past its day.
//
// Invariants: a ticket logs in once: redeeming it removes it in the same transaction, so a
// token read from a command line cannot be replayed; operator 0 gets no ticket and nothing is
// written for him; expired tickets are removed whenever a ticket is made or redeemed. Failed
// redemptions are counted per user and machine (kFailuresPerUser within a minute refuse that
// user's redemptions for the next minute) and for the whole table set (kFailuresPerSet refuse
// everyone's); each refusal that begins is audited once, under the security-event audit. Only
// wardmk2 makes the ticket tables: a table set without them hands out no tickets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "security/audit.h"
#include "security/library_state.h"

namespace warden::security {

// The prefix of a ticket on a command line.
inline constexpr std::string_view kTicketPrefix = " AL=";
inline constexpr std::size_t kTicketDigits = 8;
// The failed redemptions within a minute that refuse redemptions for the next minute: of one
// user on one machine, and of the whole table set.
inline constexpr std::int32_t kFailuresPerUser = 10;
inline constexpr std::int32_t kFailuresPerSet = 100;
inline constexpr std::int64_t kFailureWindowSeconds = 60;

// Whom and where a ticket is bound to, and where the user's key file lies.
struct TicketOwner {
    std::uint32_t user = 0;    // the Unix user id
    std::string machine;       // /etc/machine-id
    std::string keyDirectory;  // the user's configuration directory
};

class TicketBook {
  public:
    TicketBook(LibraryState& library, AuditTrail& audit);

    // `WD_RUN`: a new ticket for `operatorNumber`: " AL=" and 8 digits. Empty for operator 0
    // (nothing is written), and when no ticket can be recorded (no ticket table, no key file,
    // no machine identity, a table error): a token nothing would redeem is never handed out.
    std::string issue(std::int32_t operatorNumber);
    // The operator of a ticket (the 8 digits) that this user made on this machine and that has
    // not expired; it is removed. Nothing for a malformed, unknown, used or expired ticket, for
    // another user's or machine's, and while redemptions are refused; every failure but a
    // malformed token is counted. `app` is the area whose audit entry records a refusal that
    // begins.
    std::optional<std::int16_t> redeem(std::string_view digits, std::int32_t app);

    // Test-only seams: the clock (seconds since 1970, UTC; an empty function: the table set's)
    // and the owner (nothing: the process's user, this machine, his configuration directory).
    void setClockForTests(std::function<std::int64_t()> now);
    void setOwnerForTests(std::optional<TicketOwner> owner);

    // The user's key of the tickets' hashes (tickets.cpp), wiped when it goes.
    class TicketKey;

  private:
    // Opens a ticket table when it is not open; false when it cannot be.
    bool acquire(store::SecurityTable which);
    // What a ticket needs: both ticket tables open, the owner and the user's key (into `key`);
    // nothing when one of them is missing.
    std::optional<TicketOwner> ready(TicketKey& key);
    std::optional<TicketOwner> owner() const;
    std::int64_t now(tables::Table& table) const;

    LibraryState& library_;
    AuditTrail& audit_;
    std::function<std::int64_t()> clock_;
    std::optional<TicketOwner> ownerForTests_;
};

}  // namespace warden::security
