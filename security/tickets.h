// Automatic-login tickets: WD_RUN hands a program it starts " AL=" and 8 digits; the digits
// are a random ticket recorded in the ticket table of the table set with the operator and the
// day, and the login of the started program redeems it there. The operator number cannot be
// computed from a ticket, and a ticket is good only on the day it was made.
//
// Invariants: tickets are unique within the table (the table's key refuses duplicates); a
// ticket logs in once: redeeming it removes it in the same transaction, so a token read from a
// command line or from the table cannot be replayed; a ticket of operator 0 is recorded but
// never redeemed; tickets of earlier days are removed when a new one is issued (and when
// presented).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "security/library_state.h"

namespace warden::security {

// The prefix of a ticket on a command line.
inline constexpr std::string_view kTicketPrefix = " AL=";
inline constexpr std::size_t kTicketDigits = 8;

class TicketBook {
  public:
    explicit TicketBook(LibraryState& library);

    // A new ticket for `operatorNumber`, valid today: " AL=" and 8 digits. Empty when the
    // ticket could not be recorded (a token that nothing would redeem is never handed out).
    std::string issue(std::int32_t operatorNumber);
    // The operator of a ticket (the 8 digits) issued today, which is removed; nothing for an
    // unknown, malformed, used or old ticket and for a ticket of operator 0 (a recorded one of
    // these is removed too).
    std::optional<std::int16_t> redeem(std::string_view digits);

    // Test-only seam: the day the ticket book takes for today (an empty function: the clock's).
    void setClockForTests(std::function<std::int32_t()> today);

  private:
    void acquireTicketTable();

    LibraryState& library_;
    std::function<std::int32_t()> today_;
};

}  // namespace warden::security
