// Tests of halting the program and the stop prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/windows/message_box.h"
#include "runtime/program/program_end.h"
#include "runtime/windows/ui_script.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::ScopedEnv;

// The capture makes the halt throw ProgramEnded where the process would otherwise exit. The
// statement after each haltProgram is therefore reached only if the halt came back, and FAIL
// reports exactly that.
TEST(HaltProgram, CaptureObservesTheEnd) {
    const ScopedProgramEndCapture capture;
    try {
        haltProgram("Disk Error");
        FAIL() << "the halt returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.end().haltText, "Disk Error");
        EXPECT_EQ(ended.end().status, kHaltStatus);
    }
    try {
        haltProgram("Invalid Key!", 0);
        FAIL() << "the halt returned";
    } catch (const ProgramEnded& ended) {
        EXPECT_EQ(ended.end().status, kHaltStatus) << "a halt never ends with status 0";
    }
}

// Both the capture and the handler installed here throw ProgramEnded, so EXPECT_THROW alone cannot
// tell them apart. Only the text left in seen proves that the outer halt went through the first
// handler again.
TEST(HaltProgram, CaptureRestoresThePreviousHandler) {
    std::string seen;
    installProgramEndHandler([&seen](const ProgramEnd& end) {
        seen = end.haltText;
        throw ProgramEnded(end);
    });
    {
        const ScopedProgramEndCapture capture;
        EXPECT_THROW(haltProgram("inner"), ProgramEnded);
    }
    EXPECT_THROW(haltProgram("outer"), ProgramEnded);
    EXPECT_EQ(seen, "outer");
    // The handler refers to the local string seen, so it has to be gone before the test returns.
    installProgramEndHandler(nullptr);
}

// An empty script still counts as a running one: the halt needs no answer from it, yet leaves
// exactly one entry in the record.
TEST(HaltProgram, IsRecordedWhileAScriptRuns) {
    const ScopedUiScript script("");
    const ScopedProgramEndCapture capture;
    EXPECT_THROW(haltProgram("File Creation Error!"), ProgramEnded);
    ASSERT_EQ(uiRecord().size(), 1U);
    EXPECT_EQ(uiRecord()[0].describe(), R"(end text="File Creation Error!")");
}

TEST(HaltProgramDeath, WritesTheTextAndExitsNonZero) {
    // The blanks at the end of the text are not written, since the pattern wants the line end
    // straight after the exclamation mark.
    EXPECT_EXIT(haltProgram("Error Rebuilding Key!   "), ::testing::ExitedWithCode(kHaltStatus),
                "^Error Rebuilding Key!\n$");
    // An empty text writes nothing at all, not even a line end, and a status other than 0 is
    // passed on as given.
    EXPECT_EXIT(haltProgram("", 7), ::testing::ExitedWithCode(7), "^$");
}

TEST(HaltProgramDeath, AHandlerThatReturnsStillEnds) {
    // The handler is installed inside the death statement, so it exists only in the child process
    // that GoogleTest starts for it.
    EXPECT_EXIT(
        {
            installProgramEndHandler([](const ProgramEnd&) {});
            haltProgram("Invalid File!");
        },
        ::testing::ExitedWithCode(kHaltStatus), "Invalid File!");
}

// The answer is a whole script line, and ends tells whether that answer must lead to ProgramEnded.
struct StopCase {
    const char* answer;
    bool ends;
};

class StopPrompt : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopPrompt, AbortEndsAndIgnoreReturns) {
    const ScopedUiScript script(GetParam().answer);
    const ScopedProgramEndCapture capture;
    // Stays false when stopPrompt returns normally, so one body serves both outcomes.
    bool ended = false;
    try {
        stopPrompt("No resource file found 1");
    } catch (const ProgramEnded& end) {
        ended = true;
        EXPECT_EQ(end.end().haltText, "No resource file found 1");
    }
    EXPECT_EQ(ended, GetParam().ends);
    // A halt under a script is recorded too, so the prompt is taken from the front and the record
    // is not expected to hold one entry only.
    const UiRecordEntry& shown = uiRecord().front();
    EXPECT_EQ(shown.detail("text"), "No resource file found 1");
    EXPECT_EQ(shown.detail("caption"), kStopPromptCaption);
    EXPECT_EQ(shown.detail("icon"), "stop");
    EXPECT_EQ(shown.detail("buttons"), "Abort+Ignore");
    EXPECT_EQ(shown.detail("default"), "Abort");
}

// The last case takes the default button, which is Abort, and so ends like the first.
INSTANTIATE_TEST_SUITE_P(Answers, StopPrompt,
                         ::testing::Values(StopCase{"answer Abort", true},
                                           StopCase{"answer Ignore", false},
                                           StopCase{"answer default", true}));

TEST(StopPromptDeath, WithNobodyToAskTheProgramEnds) {
    // With the display variables empty and standard input at its end, neither a window nor a
    // terminal can give an answer. The prompt then counts as answered with Abort, and the halt
    // text follows on a line of its own.
    EXPECT_EXIT(
        {
            setenv("QT_QPA_PLATFORM", "", 1);
            setenv("DISPLAY", "", 1);
            setenv("WAYLAND_DISPLAY", "", 1);
            if (std::freopen("/dev/null", "r", stdin) == nullptr) {
                std::_Exit(99);  // not the status the test waits for
            }
            stopPrompt("Other error getting record 4");
        },
        ::testing::ExitedWithCode(kHaltStatus), "answered Abort.*\nOther error getting record 4\n");
}

}  // namespace
}  // namespace warden::runtime
