// Tests of the UI script: its text form, consuming steps, failures, the environment mode, and
// the backend choice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "runtime/windows/message_box.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Follows a UI script from its text to the end of the process: parsing and printing steps, taking
// them against what is shown, choosing the backend, and finally running whole scripts named by the
// environment. The installed script and the record are state shared by free functions, so tests
// either hold a ScopedUiScript or remove the script themselves. Cases that end the program run in
// a child process and are judged by exit status and error output.
struct ParseCase {
    const char* text;
    std::vector<UiScriptStep> steps;
};

class UiScriptParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(UiScriptParse, GivesTheSteps) {
    EXPECT_EQ(parseUiScript(GetParam().text), GetParam().steps);
}

// A # opens a comment only as the first thing on a line after blanks; further along it is an
// ordinary argument, as in the font case. Quotes keep blanks inside one argument, and a carriage
// return before the newline belongs to the line ending.
INSTANTIATE_TEST_SUITE_P(
    Texts, UiScriptParse,
    ::testing::Values(
        ParseCase{"", {}}, ParseCase{"\n\n   \n\t\n", {}},
        ParseCase{"# a comment\n  # another\n", {}}, ParseCase{"answer Yes", {{"answer", {"Yes"}}}},
        ParseCase{"answer   OK\r\nanswer\tNo\n", {{"answer", {"OK"}}, {"answer", {"No"}}}},
        ParseCase{"answer OK \"Disk full\"", {{"answer", {"OK", "Disk full"}}}},
        ParseCase{"type name \"\"", {{"type", {"name", ""}}}},
        ParseCase{R"(type x "say \"hi\" \\ there")", {{"type", {"x", R"(say "hi" \ there)"}}}},
        ParseCase{"font Arial 12 0x0000FF 700 # not a comment",
                  {{"font", {"Arial", "12", "0x0000FF", "700", "#", "not", "a", "comment"}}}},
        ParseCase{"font \"Times New Roman\" 9 0 0",
                  {{"font", {"Times New Roman", "9", "0", "0"}}}}));

TEST(UiScriptParse, NumbersTheLines) {
    const auto steps = parseUiScript("# start\nanswer OK\n\nanswer No\n");
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0].line, 2);
    EXPECT_EQ(steps[1].line, 4);
}

class UiScriptParseError : public ::testing::TestWithParam<const char*> {};

TEST_P(UiScriptParseError, NamesTheLine) {
    try {
        parseUiScript(std::string("answer OK\n") + GetParam(), "answers.script");
        FAIL() << "no error for " << GetParam();
    } catch (const UiScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("answers.script, line 2"), std::string::npos)
            << error.what();
    }
}

// In order: a quote left open, an escape other than a quote or backslash, a backslash with nothing
// after it, a quote opening inside a word, and text directly after a closing quote.
INSTANTIATE_TEST_SUITE_P(Malformed, UiScriptParseError,
                         ::testing::Values("answer \"OK", "type x \"a\\nb\"", "type x \"a\\",
                                           "type x ab\"c\"", "type x \"ab\"c"));

TEST(UiScriptStep, TextFormParsesBack) {
    // These values would change if written bare: blanks would split them, a bare # could start a
    // comment, and a trailing carriage return would be lost with the line ending.
    const std::vector<UiScriptStep> steps{
        {"answer", {"OK"}},
        {"type", {"name", "two words", "", "quote \" and \\", "#hash"}},
        {"answer", {"OK\r"}},
        {"\r", {}},
    };
    for (const UiScriptStep& step : steps) {
        EXPECT_EQ(parseUiScript(step.toText()), std::vector<UiScriptStep>{step}) << step.toText();
    }
}

TEST(UiRecordEntry, DescribesOnOneLine) {
    // The newline, quotes and control byte must come out as escapes, or one entry would spread
    // over several lines of the record. Asking for a detail the entry lacks gives an empty string,
    // not an error.
    const UiRecordEntry entry{"message", {{"text", "line 1\nline \"2\"\x01"}, {"caption", "C"}}};
    EXPECT_EQ(entry.describe(), R"(message text="line 1\nline \"2\"\x01" caption="C")");
    EXPECT_EQ(entry.detail("caption"), "C");
    EXPECT_EQ(entry.detail("missing"), "");
}

TEST(UiScript, StepsAreTakenInOrderAndChecked) {
    const ScopedUiScript script("answer OK\nfont cancel\n");
    const UiRecordEntry shown{"message", {{"text", "Hello"}}};
    EXPECT_EQ(takeUiStep({"answer"}, shown).arguments, std::vector<std::string>{"OK"});
    // The font step is still waiting, so the script does not count as used up yet.
    EXPECT_THROW(expectUiScriptConsumed(), UiScriptError);
    try {
        // The next step is a font step and neither allowed name matches it. The error must give
        // the step with its line, the names that would have fitted and what was on show.
        takeUiStep({"answer", "type"}, shown);
        FAIL() << "a font step answered a message box";
    } catch (const UiScriptError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("line 2 (font cancel)"), std::string::npos) << message;
        EXPECT_NE(message.find("\"answer\" or \"type\""), std::string::npos) << message;
        EXPECT_NE(message.find("text=\"Hello\""), std::string::npos) << message;
    }
    // The same entry was passed to both calls, one of which failed, and the record holds it once.
    ASSERT_EQ(uiRecord().size(), 1U);
    EXPECT_EQ(uiRecord()[0].detail("text"), "Hello");
}

TEST(UiScript, UsedUpScriptFailsWithWhatWasShown) {
    // A script without steps is still a script: the take below fails instead of finding no script
    // active.
    const ScopedUiScript script(std::vector<UiScriptStep>{});
    try {
        takeUiStep({"answer"}, UiRecordEntry{"message", {{"text", "Unexpected"}}});
        FAIL();
    } catch (const UiScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("used up"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("Unexpected"), std::string::npos);
    }
    // The failed take left no step behind, so this check passes; it looks at unused steps, not at
    // earlier failures.
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

TEST(UiScript, InstallingClearsTheRecordAndRemovingEndsTheScript) {
    installUiScript("answer OK");
    // Puts something in the record for the second installation to clear.
    recordUiShown(UiRecordEntry{"message", {}});
    installUiScript("answer No");
    EXPECT_TRUE(uiRecord().empty());
    // The second script replaces the first: were steps appended, two would remain here.
    ASSERT_EQ(remainingUiSteps().size(), 1U);
    EXPECT_EQ(remainingUiSteps()[0].arguments[0], "No");
    removeUiScript();
    EXPECT_FALSE(uiScriptActive());
    // Peeking without a script gives an empty optional and does not throw.
    EXPECT_FALSE(peekUiStep().has_value());
}

// One combination of settings and the backend it must lead to. A script wins over everything else,
// and the remaining fields become environment variables.
struct BackendCase {
    bool script;
    const char* qpa;
    const char* display;
    const char* wayland;
    const char* driven;     // WARDEN_OFFSCREEN_DRIVEN
    const char* snapshots;  // WARDEN_SNAPSHOT_DIR
    UiBackend expected;
};

class UiBackendChoice : public ::testing::TestWithParam<BackendCase> {};

TEST_P(UiBackendChoice, FollowsScriptThenDisplay) {
    const BackendCase& c = GetParam();
    // Every variable that the cases vary is set, so the environment the tests were started from
    // cannot change a result.
    const ScopedEnv qpa("QT_QPA_PLATFORM", c.qpa);
    const ScopedEnv display("DISPLAY", c.display);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
    const ScopedEnv driven(kOffscreenDrivenVariable, c.driven);
    const ScopedEnv snapshots(kSnapshotDirectoryVariable, c.snapshots);
    if (c.script) {
        installUiScript("");
    }
    EXPECT_EQ(currentUiBackend(), c.expected);
    // Runs even after a mismatch, because EXPECT_EQ does not leave the test; a script left
    // installed would turn later cases into Scripted.
    removeUiScript();
}

// The offscreen and minimal platforms show nobody anything: no display, unless the program
// drives the widgets itself or saves their pictures; a display beside them does not count, since
// Qt shows nothing on it.
INSTANTIATE_TEST_SUITE_P(
    Settings, UiBackendChoice,
    ::testing::Values(BackendCase{true, "offscreen", ":0", "", "", "", UiBackend::Scripted},
                      BackendCase{true, "", "", "", "", "", UiBackend::Scripted},
                      BackendCase{false, "offscreen", "", "", "1", "", UiBackend::Qt},
                      BackendCase{false, "offscreen", "", "", "", "", UiBackend::None},
                      BackendCase{false, "offscreen", ":0", "", "", "", UiBackend::None},
                      BackendCase{false, "minimal", "", "", "", "", UiBackend::None},
                      BackendCase{false, "offscreen:configfile=x.json", "", "", "", "",
                                  UiBackend::None},
                      BackendCase{false, "offscreen", "", "", "", "/tmp/shots", UiBackend::Qt},
                      BackendCase{false, "", ":0", "", "", "", UiBackend::Qt},
                      BackendCase{false, "", "", "wayland-0", "", "", UiBackend::Qt},
                      BackendCase{false, "", "", "", "", "", UiBackend::None}));

// Off the UI thread nothing is shown, whatever the settings.
TEST(UiBackendChoice, AnotherThreadHasNone) {
    const ScopedUiScript script("answer OK\n");
    // Starts with the wrong answer, so the check fails if the worker never assigns its own.
    UiBackend onWorker = UiBackend::Scripted;
    // Joining before the read makes the worker's result visible here without a lock.
    std::thread([&] { onWorker = currentUiBackend(); }).join();
    EXPECT_EQ(onWorker, UiBackend::None);
    EXPECT_EQ(currentUiBackend(), UiBackend::Scripted);
}

TEST(UiBackendChoice, EnvironmentScriptCountsAsScript) {
    const TempDir dir;
    // Nothing is installed by hand: naming a script file in the environment is enough to select
    // the scripted backend.
    const ScopedEnv script(kUiScriptVariable, dir.write("ui.script", "answer OK\n"));
    EXPECT_EQ(currentUiBackend(), UiBackend::Scripted);
}

// --- the environment mode; each case runs in a child process ---

MessageBoxRequest question() {
    // Offers Yes and No but no OK, which lets a test below provoke an answer that does not fit.
    MessageBoxRequest request;
    request.text = "Rebuild the key?";
    request.caption = "Invalid Key";
    request.icon = MessageIcon::Exclamation;
    request.buttons = message_button::Yes | message_button::No;
    request.defaultButton = message_button::Yes;
    return request;
}

TEST(UiScriptEnvironment, AnswersAndRecordsToTheRecordFile) {
    const TempDir dir;
    // The first answer differs from the default button, so pressing the default would not pass.
    // The second carries an extra argument, Rebuild, which occurs in the box's text.
    const std::string scriptPath = dir.write("ui.script", "answer No\nanswer Yes Rebuild\n");
    const std::string recordPath = dir.file("shown.log");
    // The statement runs in a child process, so its variables and its exit do not reach this one.
    // The paths are made outside so that the record can be read here afterwards.
    EXPECT_EXIT(
        {
            setenv(kUiScriptVariable, scriptPath.c_str(), 1);
            setenv(kUiRecordVariable, recordPath.c_str(), 1);
            const bool answered = showMessageBox(question()) == message_button::No &&
                                  showMessageBox(question()) == message_button::Yes;
            std::exit(answered ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // One line for each box, in the order shown; the request is the same both times, so only the
    // pressed button differs.
    EXPECT_EQ(TempDir::read(recordPath),
              "message text=\"Rebuild the key?\" caption=\"Invalid Key\" icon=\"exclamation\" "
              "buttons=\"Yes+No\" default=\"Yes\" pressed=\"No\"\n"
              "message text=\"Rebuild the key?\" caption=\"Invalid Key\" icon=\"exclamation\" "
              "buttons=\"Yes+No\" default=\"Yes\" pressed=\"Yes\"\n");
}

TEST(UiScriptEnvironment, UnexpectedBoxEndsTheProgram) {
    const TempDir dir;
    const std::string scriptPath = dir.write("ui.script", "answer OK\n");
    // The child has no exit call of its own: if the box returned, the statement would run to its
    // end and the test would fail.
    EXPECT_EXIT(
        {
            setenv(kUiScriptVariable, scriptPath.c_str(), 1);
            showMessageBox(question());
        },
        ::testing::ExitedWithCode(kUiScriptFailureStatus),
        "line 1 \\(answer OK\\) does not fit.*no button OK.*Rebuild the key");
}

TEST(UiScriptEnvironment, UnusedStepsFailAtExit) {
    const TempDir dir;
    const std::string scriptPath = dir.write("ui.script", "answer Yes\nanswer No\n");
    EXPECT_EXIT(
        {
            setenv(kUiScriptVariable, scriptPath.c_str(), 1);
            showMessageBox(question());
            std::exit(0);
        },
        ::testing::ExitedWithCode(kUiScriptFailureStatus), "1 step\\(s\\) not used.*line 2");
}

TEST(UiScriptEnvironment, UnreadableScriptEndsTheProgram) {
    const TempDir dir;
    // Only the path is made, not the file. A script that is named but cannot be read must be an
    // error, not the same as having no script.
    const std::string scriptPath = dir.file("missing.script");
    EXPECT_EXIT(
        {
            setenv(kUiScriptVariable, scriptPath.c_str(), 1);
            showMessageBox(question());
        },
        ::testing::ExitedWithCode(kUiScriptFailureStatus), "cannot read the UI script");
}

// A script file that is not what it seems ends the program at once, saying why, instead of
// holding it up.
class HostileScriptTest : public ::testing::TestWithParam<test::HostileFile> {};

TEST_P(HostileScriptTest, EndsTheProgramAtOnceSayingWhy) {
    const TempDir dir;
    const std::string scriptPath = dir.file("hostile.script");
    // The size passed is one byte more than 16 MiB.
    test::makeHostileFile(GetParam(), scriptPath, 16 * 1024 * 1024 + 1);
    // If reading the script hangs, the alarm kills the child after 10 seconds; death by signal is
    // not an exit with a code, so the test fails instead of blocking. The pattern asks for a
    // letter after the path and colon, so a message without a reason does not pass.
    EXPECT_EXIT(
        {
            setenv(kUiScriptVariable, scriptPath.c_str(), 1);
            alarm(10);
            showMessageBox(question());
        },
        ::testing::ExitedWithCode(kUiScriptFailureStatus),
        "cannot read the UI script .*hostile.script: [A-Za-z]");
}

// The kinds come from the shared list, so one added there is tried here too.
INSTANTIATE_TEST_SUITE_P(Kinds, HostileScriptTest, ::testing::ValuesIn(test::allHostileFiles()),
                         test::hostileFileCaseName);

}  // namespace
}  // namespace warden::runtime
