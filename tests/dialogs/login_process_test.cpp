// The automatic login between two real programs: this test logs in and asks WD_RUN for a
// token; a second program (login_child.cpp), started with the token on its command line and
// option 0x0080, is logged in as the same operator without a window. The same token a second
// time, a forged token and a fresh token presented on another day are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/login.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/support/program_run.h"

namespace warden::dialogs {
namespace {

// 0x0080 and 0x0400: log in from the command line's token, and end when that fails.
constexpr const char* kAutomaticOnly = "1152";

class LoginProcessTest : public test::DialogFixture {
  protected:
    ::warden::test::ProgramRun secondProgram(std::vector<std::string> arguments) {
        return ::warden::test::runProgram(WARDEN_LOGIN_CHILD, std::move(arguments),
                                          {current.path(), current.path().string()});
    }

    // The token of WD_RUN after this program logged `login` in with given credentials.
    std::string tokenAfterLogin(std::string_view login, std::string_view password) {
        runtime::installUiScript("");
        const std::int32_t answer =
            dialogs::logIn(core(), LoginRequest{"SALES", login, password, 0x0100, {}});
        EXPECT_EQ(answer, app);
        const std::string token = core().run(app);
        EXPECT_EQ(token.size(), 12U);
        return token.substr(1);  // "AL=" and the digits, one argument of the command line
    }
};

TEST_F(LoginProcessTest, TheSecondProgramIsLoggedInAsTheSameOperatorOnceWithoutAWindow) {
    addUserWithPassword("boss", "secret", store::kSupervisor);
    addUserWithPassword("smith", "Secret1", store::kOperator);
    const std::string token = tokenAfterLogin("smith", "Secret1");

    const auto first = secondProgram({"SALES", kAutomaticOnly, token});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.out, "answer=" + std::to_string(app) + " login=smith\n");
    EXPECT_EQ(first.err.find("cannot show the window"), std::string::npos) << first.err;

    const auto again = secondProgram({"SALES", kAutomaticOnly, token});
    EXPECT_EQ(again.exitStatus, 1) << again.out;
    EXPECT_EQ(again.out, "answer=0 login=\n");
}

TEST_F(LoginProcessTest, AForgedTokenAndATokenOfAnotherDayAreRefused) {
    addUserWithPassword("smith", "Secret1", store::kOperator);
    const std::string token = tokenAfterLogin("smith", "Secret1");
    std::string forged = token;
    forged.back() = forged.back() == '9' ? '0' : static_cast<char>(forged.back() + 1);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"SALES", kAutomaticOnly, forged},
          std::vector<std::string>{"SALES", kAutomaticOnly, "--days-later", "1", token},
          std::vector<std::string>{"SALES", kAutomaticOnly, token}}) {
        const auto run = secondProgram(arguments);
        EXPECT_EQ(run.exitStatus, 1) << arguments.back() << run.out << run.err;
    }
}

}  // namespace
}  // namespace warden::dialogs
