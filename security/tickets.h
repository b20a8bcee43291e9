// Automatic-login tickets: WD_RUN hands a program it starts " AL=" and 8 digits; the digits
// are a random ticket recorded in the ticket table of the table set with the operator and the
// day, and the login of the started program redeems it there. The operator number cannot be
// computed from a ticket, and a ticket is good only on the day it was made.
//
// Invariants: tickets are unique within the table (the table's key refuses duplicates); a
// ticket of operator 0 is recorded but never redeemed; tickets of earlier days are removed
// when a new one is issued.
#pragma once

#include <cstdint>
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
    // The operator of a ticket (the 8 digits) issued today; nothing for an unknown, malformed
    // or old ticket and for a ticket of operator 0.
    std::optional<std::int16_t> redeem(std::string_view digits);

  private:
    void acquireTicketTable();

    LibraryState& library_;
};

}  // namespace warden::security
