// Sessions and the settings of the dialogs: the session table, the current operator's login and
// name, logging out, the logo and default font (with the font dialog), and the tickets of
// WD_RUN.
#include "security/session.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/windows/ui_script.h"
#include "tables/faults.h"
#include "tests/security/security_fixture.h"

namespace warden::security {
namespace {

// Covers the session table alone, then the queries and appearance settings of a security core over
// a fresh table set. Sessions are kept by application number. The query tests put an operator into
// a session with completeLogin directly, so no password or login dialog takes part, and then ask
// the core, which finds the name through the operator's number. An application has to be
// registered first, because its number is the key of the session.
TEST(SessionTableTest, UnknownNumbersAnswerAsNoSession) {
    SessionTable sessions;
    EXPECT_EQ(sessions.find(7).operatorNumber, 0);
    EXPECT_EQ(sessions.find(7).level, 0);
    EXPECT_EQ(sessions.find(7).loginOptions, 0);
    EXPECT_FALSE(sessions.contains(7));
}

TEST(SessionTableTest, ALoginInProgressIsProvisionalAndALaterLoginReplacesIt) {
    SessionTable sessions;
    sessions.completeLogin(7, 4, 2, "ANNA");
    // Starting a login drops the earlier operator at once, so nobody keeps the old level while the
    // new login is undecided. completeLogin is given no options; the 0x20 from here has to survive
    // it.
    sessions.startLogin(7, 0x20);
    EXPECT_EQ(sessions.find(7).operatorNumber, 0);
    EXPECT_EQ(sessions.find(7).level, kProvisionalLevel);
    EXPECT_EQ(sessions.find(7).loginOptions, 0x20);
    sessions.completeLogin(7, 5, 1, "BOB");
    EXPECT_EQ(sessions.find(7).operatorNumber, 5);
    EXPECT_EQ(sessions.find(7).level, 1);
    EXPECT_EQ(sessions.find(7).loginOptions, 0x20);
    EXPECT_EQ(sessions.find(8).level, 0);
}

class SessionQueryTest : public test::SecurityFixture {};

TEST_F(SessionQueryTest, CurrentNameAndLoginOfTheSessionOperator) {
    const std::int32_t app = logIntoTables("SALES");
    // Bob takes the first record, so a lookup that ignored the operator's number would give his
    // name.
    addOperator("BOB", "Bob", "Jones");
    const std::int16_t anna = addOperator("anna", "Anna", "Smith");
    core().sessions().completeLogin(app, anna, 2, "anna");
    EXPECT_EQ(core().currentName(app), "Anna Smith" + std::string(15, ' '));
    EXPECT_EQ(core().currentLogin(app), "anna    ");
    // The query must let go of the operator table when it is done.
    EXPECT_EQ(state().tables()[store::SecurityTable::Operators].useCount(), 0);
}

TEST_F(SessionQueryTest, AfterLogoutTheQueriesAnswerBlankAndZero) {
    const std::int32_t app = logIntoTables("SALES");
    const std::int16_t anna = addOperator("ANNA", "Anna", "Smith");
    core().sessions().completeLogin(app, anna, 2, "ANNA");
    EXPECT_EQ(core().sessions().find(app).level, 2);
    EXPECT_EQ(core().logout(app), 0);
    EXPECT_EQ(core().sessions().find(app).level, 0);
    // Without a session the name is an empty string, but the login is still eight blanks. The
    // second logout answers 1, as there is no session left to end.
    EXPECT_EQ(core().currentName(app), "");
    EXPECT_EQ(core().currentLogin(app), std::string(8, ' '));
    EXPECT_EQ(core().logout(app), 1);
}

TEST_F(SessionQueryTest, AnOperatorWhoseRecordIsGoneHasABlankName) {
    const std::int32_t app = logIntoTables("SALES");
    addOperator("ANNA", "Anna", "Smith");
    // Operator numbers are record numbers, and the table holds one record, so 99 matches nobody.
    core().sessions().completeLogin(app, 99, 2, "GHOST");
    EXPECT_EQ(core().currentName(app), "");
}

TEST_F(SessionQueryTest, LogoAndFontSettings) {
    Appearance& appearance = core().appearance();
    appearance.setLogo(std::string(200, 'L'));
    EXPECT_EQ(appearance.logoFile(), std::string(144, 'L'));
    EXPECT_EQ(appearance.font().size, 10);
    appearance.setFont("Courier New", 12, 255, 700);
    // A missing argument leaves that part of the font as it was, so only the size changes here.
    appearance.setFont(std::nullopt, 14, std::nullopt, std::nullopt);
    EXPECT_EQ(appearance.font(), (runtime::FontSpec{"Courier New", 14, 255, 700}));
    appearance.setFont(std::string(30, 'F'), std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(appearance.font().name, std::string(20, 'F'));
    appearance.setFont(std::nullopt, 70000, std::nullopt, std::nullopt);
    // The size is kept in 16 bits and wraps: 70000 - 65536 = 4464.
    EXPECT_EQ(appearance.font().size, static_cast<std::int16_t>(70000));
}

TEST_F(SessionQueryTest, ABlankFontNameBecomesArialWhenADialogOpens) {
    EXPECT_EQ(core().appearance().font().name, "");
    // dialogFont also stores the name it falls back to, so the next check holds only after this
    // call.
    EXPECT_EQ(core().appearance().dialogFont().name, "Arial");
    EXPECT_EQ(core().appearance().font().name, "Arial");
}

TEST_F(SessionQueryTest, TheFontDialogStartsFromTheCurrentFont) {
    core().appearance().setFont("Arial", 9, 0, 0);
    // The script answers two dialogs: the first picks a font, the second is cancelled and must
    // leave that choice in place.
    runtime::installUiScript("font \"Liberation Serif\" 11 0x0000FF 700\nfont cancel\n");
    core().appearance().chooseFont();
    EXPECT_EQ(core().appearance().font(), (runtime::FontSpec{"Liberation Serif", 11, 0xFF, 700}));
    ASSERT_FALSE(runtime::uiRecord().empty());
    EXPECT_EQ(runtime::uiRecord()[0].detail("title"), "Choose Font");
    EXPECT_EQ(runtime::uiRecord()[0].detail("name"), "Arial");
    EXPECT_EQ(runtime::uiRecord()[0].detail("size"), "9");
    core().appearance().chooseFont();
    EXPECT_EQ(core().appearance().font().name, "Liberation Serif");
    runtime::expectUiScriptConsumed();
}

}  // namespace
}  // namespace warden::security
