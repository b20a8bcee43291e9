// The lock screen through the scripted backend: a wrong then a right password, every close the
// user can ask for refused, nobody logged in, the user deleted while locked, the case-insensitive
// option, a password that cannot be checked, the About window, the timer's moves, the looked-up
// texts, and what is left afterwards.
#include "dialogs/lock_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/windows/window_scripted.h"
#include "tests/dialogs/dialog_fixture.h"

namespace warden::dialogs {
namespace {

// The last steps of most scripts here: they fit a user whose password is "secret" and end the
// lock, which lets lockScreen() return.
constexpr const char* kUnlock = "type ?Password secret\nkey Enter\n";

class LockScreenTest : public test::DialogFixture {
  protected:
    using DialogFixture::DialogFixture;

    // The script has to be in place before lockScreen(), which plays it while it waits. Steps left
    // over afterwards make the last check throw: if Escape closed the window, for example, the
    // password steps behind it would remain and the case would fail.
    void lock(const std::string& steps) {
        runtime::installUiScript(steps);
        lockScreen(core(), app);
        EXPECT_NO_THROW(runtime::expectUiScriptConsumed());
    }

    // Reduces the record to lines such as "window WD_ABOUT$WINDOW open", in the order they
    // happened. Other window events are dropped, while cover entries are all kept, so an
    // unexpected one shows up in the comparison.
    std::vector<std::string> windowsAndCovers() const {
        std::vector<std::string> events;
        for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
            const std::string event = entry.detail("event");
            if ((entry.kind == "window" && (event == "open" || event == "close")) ||
                entry.kind == "cover") {
                events.push_back(entry.kind + " " + entry.detail("name") + " " +
                                 entry.detail("event"));
            }
        }
        return events;
    }
};

// The entry must be empty and focused again after the refusal, because the steps that follow type
// the right password without clearing anything.
TEST_F(LockScreenTest, AWrongPasswordIsRefusedAndTheRightOneUnlocks) {
    logInAs("smith", "secret", store::kOperator);
    lock(std::string("expect ?CurrentLogin value smith\n"
                     "expect ?Password focus yes\n"
                     "type ?Password wrong\n"
                     "key Enter\n"
                     "answer OK \"Invalid Password\"\n"
                     "expect ?Password value \"\"\n"
                     "expect ?Password focus yes\n") +
         kUnlock);
    const auto messages = shown("message", "text", "Invalid Password");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].detail("caption"), "Security");
    EXPECT_EQ(messages[0].detail("icon"), "information");
    EXPECT_EQ(messages[0].detail("buttons"), "OK");
    // The cover opens before the lock window and closes after it, so the window is never up
    // without the cover behind it.
    EXPECT_EQ(windowsAndCovers(), (std::vector<std::string>{
                                      "cover WD_LOCKSCREEN$BLACKWINDOW open",
                                      "window WD_LOCKSCREEN$WINDOW open",
                                      "window WD_LOCKSCREEN$WINDOW close",
                                      "cover WD_LOCKSCREEN$BLACKWINDOW close",
                                  }));
    EXPECT_TRUE(recordKeeps("secret"));
    EXPECT_TRUE(recordKeeps("wrong"));
    EXPECT_EQ(operatorHolders(), 0);
}

// The title is expected after all three attempts, which shows that the lock window is still the
// one in front; the password then has to work as usual.
TEST_F(LockScreenTest, EscapeTheCloseBoxAndAltF4AreRefused) {
    logInAs("smith", "secret", store::kOperator);
    lock(std::string("escape\nclose\nkey Alt+F4\nexpect window title \"User Screen Lock\"\n") +
         kUnlock);
}

// The user exists and the password is the right one, but nobody is logged in, so there is no one
// to check it against. The second Enter tries the empty entry, which must not match the empty
// login either. Only the shutdown step lets lockScreen() return.
TEST_F(LockScreenTest, WithNobodyLoggedInNoPasswordUnlocksAndOnlyTheSessionsEndEndsIt) {
    addUserWithPassword("smith", "secret", store::kOperator);
    lock(
        "expect ?CurrentLogin value \"\"\n"
        "type ?Password secret\nkey Enter\nanswer OK \"Invalid Password\"\n"
        "key Enter\nanswer OK \"Invalid Password\"\n"
        "escape\n"
        "shutdown\n");
    EXPECT_EQ(operatorHolders(), 0);
}

// The record is removed while the lock waits, after the login. The window still shows the name,
// but the password that was right at login is now refused, and the script needs a shutdown to end.
TEST_F(LockScreenTest, AUserDeletedWhileLockedCannotUnlock) {
    const std::int16_t smith = logInAs("smith", "secret", store::kOperator);
    runtime::setScriptedWaitHook([&](runtime::Window&) {
        tables::Table operators = openTable(store::SecurityTable::Operators);
        // The hook runs at each wait of the script, so the record is looked for first: once it has
        // been removed, later calls find nothing and do nothing.
        if (operators.getRecord(smith) == tables::kNoError) {
            EXPECT_EQ(operators.remove(), tables::kNoError);
        }
    });
    lock(std::string("expect ?CurrentLogin value smith\n") + kUnlock +
         "answer OK \"Invalid Password\"\nshutdown\n");
    // The hook refers to locals of this test and must not outlive it.
    runtime::setScriptedWaitHook({});
}

TEST_F(LockScreenTest, APasswordThatCannotBeCheckedDoesNotUnlock) {
    logInAs("smith", "secret", store::kOperator);
    // Set after the login, so that the user's password is stored in the normal way and only the
    // check made by the lock fails. The right password must then be answered like a wrong one.
    security::setVerifierCostForTests(security::test::kFailingCost);
    lock(std::string(kUnlock) + "answer OK \"Invalid Password\"\nshutdown\n");
    EXPECT_EQ(operatorHolders(), 0);
}

// One case: the user's option bits, what is typed against the stored "Secret", and whether that
// unlocks.
struct CaseOption {
    std::int32_t options;
    const char* typed;
    bool unlocks;
};

class LockScreenCaseTest : public LockScreenTest,
                           public ::testing::WithParamInterface<CaseOption> {};

TEST_P(LockScreenCaseTest, TheCaseInsensitiveOptionDecidesWhetherLetterCaseCounts) {
    const CaseOption& option = GetParam();
    logInAs("smith", "Secret", store::kOperator, option.options);
    std::string steps = std::string("type ?Password ") + option.typed + "\nkey Enter\n";
    // A refused password leaves the box to answer and the lock still up, so the script then ends
    // it by a shutdown. An accepted one ends the lock by itself, and further steps would be left
    // over.
    if (!option.unlocks) {
        steps += "answer OK \"Invalid Password\"\nshutdown\n";
    }
    lock(steps);
}

// Without the option only the exact "Secret" unlocks. With 0x20 any mix of case does, but
// "secrets" is still refused: the option loosens letter case, not the length.
INSTANTIATE_TEST_SUITE_P(Options, LockScreenCaseTest,
                         ::testing::Values(CaseOption{0, "Secret", true},
                                           CaseOption{0, "SECRET", false},
                                           CaseOption{0x20, "SECRET", true},
                                           CaseOption{0x20, "sEcReT", true},
                                           CaseOption{0x20, "secrets", false}));

// The About window opens and closes between the lock window's own open and close, and the cover
// appears once at each end: looking at it neither ends the lock nor uncovers the screen.
TEST_F(LockScreenTest, TheLogoOpensTheAboutWindowAndReturnsToTheLock) {
    logInAs("smith", "secret", store::kOperator);
    lock(std::string("press ?LogoRegion\n"
                     "expect window title About\n"
                     "press ?Ok\n"
                     "expect window title \"User Screen Lock\"\n") +
         kUnlock);
    EXPECT_EQ(windowsAndCovers(), (std::vector<std::string>{
                                      "cover WD_LOCKSCREEN$BLACKWINDOW open",
                                      "window WD_LOCKSCREEN$WINDOW open",
                                      "window WD_ABOUT$WINDOW open",
                                      "window WD_ABOUT$WINDOW close",
                                      "window WD_LOCKSCREEN$WINDOW close",
                                      "cover WD_LOCKSCREEN$BLACKWINDOW close",
                                  }));
}

TEST_F(LockScreenTest, StartsAtTheTopLeftCornerAndTheTimerMovesItWithinItsRange) {
    logInAs("smith", "secret", store::kOperator);
    // Takes the window's position at each wait, before the step that follows is played.
    std::vector<runtime::DialogRect> places;
    runtime::setScriptedWaitHook(
        [&](runtime::Window& window) { places.push_back(window.position()); });
    lock(std::string("timer\ntimer\ntimer\n") + kUnlock);
    runtime::setScriptedWaitHook({});
    // Three timer steps and the two of kUnlock make five waits. The first place is the one before
    // any move; places 1 to 3 follow one move each, and place 4 shows that typing left the window
    // within the range.
    ASSERT_EQ(places.size(), 5U);
    EXPECT_EQ(places[0].x, 0);
    EXPECT_EQ(places[0].y, 0);
    // Starts at 1 because the opening corner is fixed and need not lie within the range of the
    // moves. Only the bounds are checked, not that two places differ.
    for (std::size_t moved = 1; moved < places.size(); ++moved) {
        EXPECT_GE(places[moved].x, kLockWindowPlaces.minX);
        EXPECT_LE(places[moved].x, kLockWindowPlaces.maxX);
        EXPECT_GE(places[moved].y, kLockWindowPlaces.minY);
        EXPECT_LE(places[moved].y, kLockWindowPlaces.maxY);
    }
}

// Each text of the section is its own key in angle brackets, such as "<?Ok>", so a caption that
// did not come from the lookup is seen at once.
class LockScreenTextTest : public LockScreenTest {
  protected:
    LockScreenTextTest() : LockScreenTest(test::keysAsTexts(kLockScreenSection)) {}
};

TEST_F(LockScreenTextTest, TextsComeFromItsSectionAndTheDialogShowsTheLibrarysFontAndLogo) {
    logInAs("smith", "secret", store::kOperator);
    // Set before the lock opens, since the script expects the path in the logo control from the
    // start.
    core().appearance().setLogo("/logos/acme.png");
    lock(std::string("expect window title <window>\n"
                     "expect ?pCurrentLogin text <?pCurrentLogin>\n"
                     "expect ?pPassword text <?pPassword>\n"
                     "expect ?Ok text <?Ok>\n"
                     "expect ?Logo value /logos/acme.png\n"
                     "expect ?Password font \"Arial 10\"\n") +
         kUnlock);
}

}  // namespace
}  // namespace warden::dialogs
