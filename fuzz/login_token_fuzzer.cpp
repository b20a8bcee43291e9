// Fuzzes the automatic-login token as a started program's login receives it: arbitrary digits
// are redeemed against a ticket table that holds a few of today's tickets. Only a ticket that
// was issued may name an operator, and then the operator it was issued for.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/scratch_directory.h"
#include "security/library_state.h"
#include "security/tickets.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace {

namespace security = warden::security;

constexpr std::int16_t kOperator = 7;

std::string fixedText(std::string_view, std::string_view, std::string_view defaultText) {
    return std::string(defaultText);
}

security::LibraryState* library = nullptr;
security::TicketBook* tickets = nullptr;
std::map<std::string, std::int16_t> issued;  // digits -> operator

void issueTicket() {
    const std::string token = tickets->issue(kOperator);
    issued[token.substr(security::kTicketPrefix.size())] = kOperator;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const fs::path& root = warden::fuzz::scratchDirectory("fuzz_login_token");
    setenv("WINDIR", root.c_str(), 1);
    const std::string directory = root.string() + "/";
    warden::fuzz::writeFile(root / "Warden.Ini", "[Warden]\npath=" + directory + "\n");
    fs::current_path(root);
    for (const auto table : warden::store::kSetupOrder) {
        warden::tables::Table created(warden::store::definitionOf(table),
                                      warden::store::tableName(directory, table));
        created.create();
    }
    library = new security::LibraryState(fixedText);
    tickets = new security::TicketBook(*library);
    for (int i = 0; i < 3; ++i) {
        issueTicket();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    std::string digits = input.ConsumeRemainingBytesAsString();
    // Half of the inputs start from a real ticket, so that near misses are tried too.
    if (!digits.empty() && (digits[0] & 1) != 0 && !issued.empty()) {
        digits = issued.begin()->first + digits.substr(1);
        digits.resize(std::min<std::size_t>(digits.size(), 12));
    }
    const auto redeemed = tickets->redeem(digits);
    if (!redeemed) {
        return 0;
    }
    const auto found = issued.find(digits);
    if (found == issued.end() || found->second != *redeemed) {
        std::fprintf(stderr, "\"%s\" redeemed for operator %d\n", digits.c_str(), *redeemed);
        std::abort();
    }
    if (!tickets->redeem(digits)) {  // a ticket that logs in once is gone now
        issued.erase(found);
        issueTicket();
    }
    return 0;
}
