// Automatic-login tickets; see tickets.h.
#include "security/tickets.h"

#include <sodium.h>

#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "runtime/text/calendar.h"
#include "store/security_tables.h"

namespace warden::security {
namespace {

using store::SecurityTable;

constexpr std::uint32_t kTicketRange = 100000000;  // 8 decimal digits
constexpr int kIssueAttempts = 8;

std::string ticketText(std::uint32_t ticket) {
    char digits[kTicketDigits + 1];
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(ticket));
    return std::string(kTicketPrefix) + digits;
}

std::uint32_t randomTicket() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot be initialised");
    }
    return randombytes_uniform(kTicketRange);
}

}  // namespace

TicketBook::TicketBook(LibraryState& library) : library_(library), today_(runtime::today) {}

void TicketBook::acquireTicketTable() {
    store::HeldTable& held = library_.tables()[SecurityTable::Tickets];
    if (held.table().isOpen()) {
        return;
    }
    // The ticket book is the table's only holder; an open that failed was counted all the same,
    // so it is released before the next try.
    while (held.useCount() > 0) {
        held.release();
    }
    library_.loadConfiguration();
    // Only wardmk2 makes the ticket table: a table set without it hands out no tickets.
    held.acquire([](tables::Table& table) { table.open(tables::OpenMode::Shared); });
}

std::string TicketBook::issue(std::int32_t operatorNumber) {
    acquireTicketTable();
    tables::Table& table = library_.tables()[SecurityTable::Tickets].table();
    tables::Record& record = table.record();
    const std::int32_t today = today_();
    std::uint32_t ticket = randomTicket();
    bool recorded = false;
    for (int attempt = 0; attempt < kIssueAttempts && !recorded; ++attempt) {
        int added = tables::kNoError;
        recorded = inWriteTransaction(table, [&] {
            table.setPhysical();
            while (table.next() == tables::kNoError) {
                if (record.int32("DATE") != today && table.remove() != tables::kNoError) {
                    return false;
                }
            }
            record.clear();
            record.setInt32("TICKET", static_cast<std::int32_t>(ticket));
            record.setInt16("OPERATOR", static_cast<std::int16_t>(operatorNumber));
            record.setInt32("DATE", today);
            added = table.add();
            return added == tables::kNoError;
        });
        if (!recorded && added != tables::kDuplicateKey) {
            break;
        }
        ticket = recorded ? ticket : randomTicket();
    }
    return recorded ? ticketText(ticket) : std::string();
}

std::optional<std::int16_t> TicketBook::redeem(std::string_view digits) {
    std::uint32_t ticket = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ticket);
    if (digits.size() != kTicketDigits || error != std::errc{} ||
        end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    acquireTicketTable();
    tables::Table& table = library_.tables()[SecurityTable::Tickets].table();
    tables::Record& record = table.record();
    std::optional<std::int16_t> redeemed;
    // Found, checked and removed in one transaction: of two programs presenting one ticket at
    // once, one logs in; and a ticket whose removal did not commit logs nobody in.
    const bool removed = inWriteTransaction(table, [&] {
        record.clear();
        record.setInt32("TICKET", static_cast<std::int32_t>(ticket));
        if (table.get("KEY") != tables::kNoError) {
            return false;
        }
        const std::int16_t operatorNumber = record.int16("OPERATOR");
        const bool valid = record.int32("DATE") == today_() && operatorNumber != store::kNoOperator;
        if (table.remove() != tables::kNoError) {
            return false;
        }
        if (valid) {
            redeemed = operatorNumber;
        }
        return true;
    });
    return removed ? redeemed : std::nullopt;
}

void TicketBook::setClockForTests(std::function<std::int32_t()> today) {
    today_ = today ? std::move(today) : std::function<std::int32_t()>(runtime::today);
}

}  // namespace warden::security
