// A second program on the table set of a test: logs in to an application the way a host program
// does, with its own command line (so an automatic-login token among its arguments counts), in
// the test's current directory (its Warden.Ini names the table set) and with the tests'
// verifier costs. Arguments: application, options, then optionally a login and a password for
// option 0x0100, and "--days-later N" to present tickets N days after today. Prints
// "answer=<number> login=<current login>" and exits 0 when it logged in, 1 when not, 2 on wrong
// arguments.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/login.h"
#include "runtime/text/calendar.h"
#include "runtime/text/text.h"
#include "security/password_verifier.h"
#include "security/security_core.h"
#include "tests/security/security_fixture.h"

int main(int argc, char** argv) {
    using namespace warden;
    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    int daysLater = 0;
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == "--days-later") {
            daysLater = std::atoi(std::string(arguments[i + 1]).c_str());
            arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i),
                            arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2);
            break;
        }
    }
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: login_child APPLICATION OPTIONS [LOGIN PASSWORD]\n");
        return 2;
    }
    security::setVerifierCostForTests(security::test::kTestCost);
    security::LibraryState library(security::test::fixedText);
    security::SecurityCore core(library);
    if (daysLater != 0) {
        const std::int64_t later = std::time(nullptr) + std::int64_t{daysLater} * 86400;
        core.tickets().setClockForTests([later] { return later; });
    }
    const std::string_view login = arguments.size() > 3 ? arguments[2] : std::string_view{};
    const std::string_view password = arguments.size() > 3 ? arguments[3] : std::string_view{};
    const std::int32_t answer = dialogs::loginText(core, arguments[0], login, password,
                                                   std::atoi(std::string(arguments[1]).c_str()));
    std::printf("answer=%d login=%s\n", answer,
                std::string(runtime::trimRight(core.currentLogin(answer))).c_str());
    return answer != 0 ? 0 : 1;
}
