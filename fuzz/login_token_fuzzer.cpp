// Fuzzes the automatic-login token as a started program receives it: the login (WD_LOGINTEXT
// with the options "from the command line" and "no window") runs with an arbitrary command
// line, which half of the inputs carry a fresh ticket in. It may let the operator in only when
// the first "AL=" of the command line's first 80 characters is followed by the ticket issued
// for it, and then that ticket is used up. The ticket book's clock moves on past a ticket's
// lifetime and the failure window between inputs, so that every ticket issued before has
// expired (an input that carries one must be refused) and no input meets the refusal that the
// failed redemptions of the ones before began.
#include <fuzzer/FuzzedDataProvider.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialogs/login.h"
#include "fuzz/scratch_directory.h"
#include "runtime/windows/ui_script.h"
#include "security/configuration.h"
#include "security/password_verifier.h"
#include "security/security_core.h"
#include "security/tickets.h"
#include "store/security_tables.h"
#include "tables/table.h"

namespace {

namespace security = warden::security;
namespace store = warden::store;

constexpr std::string_view kArea = "SALES";
constexpr std::int32_t kOptions = WD_LOGIN_FROM_COMMAND_LINE | WD_LOGIN_NO_WINDOW;

std::string defaultText(std::string_view, std::string_view, std::string_view text) {
    return std::string(text);
}

security::LibraryState* library = nullptr;
security::SecurityCore* core = nullptr;
std::int32_t area = 0;
std::string ticket;  // the 8 digits of the ticket issued last
std::int64_t clockNow = 1800000000;

// Logs Anna in, has run() issue a ticket and keeps what follows the prefix. The closing logout
// ends that session, so that a later login has to succeed by its own command line.
void issueTicket(std::int16_t operatorNumber) {
    core->sessions().completeLogin(area, operatorNumber, store::kOperator, "ANNA");
    ticket = core->run(area).substr(security::kTicketPrefix.size());
    core->logout(area);
}

// Runs the login with an empty script, so an attempt to show something throws and counts as a
// refusal.
std::int32_t logIn(const std::string& commandLine) {
    const warden::runtime::ScopedUiScript nothingShown{std::string_view{}};
    try {
        return warden::dialogs::logIn(*core, {kArea, "", "", kOptions, commandLine});
    } catch (const warden::runtime::UiScriptError&) {
        return 0;  // it wanted to show something: no login
    }
}

std::int16_t annaNumber = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const fs::path& root = warden::fuzz::scratchDirectory("fuzz_login_token");
    setenv("WINDIR", root.c_str(), 1);
    const std::string directory = root.string() + "/";
    warden::fuzz::writeFile(root / "Warden.Ini", "[Warden]\npath=" + directory + "\n");
    fs::current_path(root);
    for (const auto table : store::kSetupOrder) {
        warden::tables::Table created(store::definitionOf(table),
                                      store::tableName(directory, table));
        created.create();
    }
    security::setVerifierCostForTests({crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN});
    library = new security::LibraryState(defaultText);
    core = new security::SecurityCore(*library);
    core->tickets().setClockForTests([] { return clockNow; });
    library->acquireAccessTable();
    area = core->names().registerName(kArea);
    warden::tables::Table operators(store::definitionOf(store::SecurityTable::Operators),
                                    store::tableName(directory, store::SecurityTable::Operators));
    operators.open();
    warden::tables::Record& record = operators.record();
    record.setText("LOGIN", core->scrambleField("ANNA").substr(0, store::kLoginWidth));
    record.setText("FIRSTNAME", "Anna");
    record.setText("SURNAME", "Smith");
    record.setText("PASSWORD", security::createVerifier("secret"));
    operators.add();
    annaNumber = static_cast<std::int16_t>(operators.recordNumber());
    record.setInt16("NUMBER", annaNumber);
    operators.put();
    operators.close();
    core->access().set(area, annaNumber, store::kLevelSlot, store::kOperator);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::int64_t ticketSeconds = std::int64_t{security::kDefaultTicketMinutes} * 60;
    clockNow += std::max(ticketSeconds, security::kFailureWindowSeconds) + 1;
    issueTicket(annaNumber);
    FuzzedDataProvider input(data, size);
    const bool withTicket = input.ConsumeBool();
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, 90);
    std::string commandLine = input.ConsumeRemainingBytesAsString();
    if (withTicket) {
        commandLine.insert(std::min(at, commandLine.size()), " AL=" + ticket);
    }
    const std::string_view line = std::string_view(commandLine).substr(0, 80);
    const std::size_t mark = line.find("AL=");
    const bool carriesTicket = mark != std::string_view::npos && line.substr(mark + 3, 8) == ticket;

    const std::int32_t answer = logIn(commandLine);
    if ((answer == area) != carriesTicket) {
        std::fprintf(stderr, "login answered %d for \"%s\" (ticket %s)\n", answer,
                     commandLine.c_str(), ticket.c_str());
        std::abort();
    }
    if (answer == area) {
        core->logout(area);
        if (logIn(commandLine) == area) {
            std::fprintf(stderr, "the ticket %s logged in twice\n", ticket.c_str());
            std::abort();
        }
        core->logout(area);
    }
    return 0;
}
