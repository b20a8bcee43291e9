// Messages and errors: the "<10>" message box, warning texts, MERGE, the error texts and the
// error report through the stop prompt, with the scripted message-box backend and the halt hook.
#include "intl/messages.h"

#include <gtest/gtest.h>

#include <string>

#include "intl/library.h"
#include "intl/options.h"
#include "intl/regional_pictures.h"
#include "intl/text_lookup.h"
#include "runtime/program/program_end.h"
#include "runtime/windows/message_box.h"
#include "runtime/windows/ui_script.h"
#include "tests/intl/date_text_support.h"
#include "tests/support/temp_dir.h"

namespace warden::lingo {
namespace {

// One row of the merge table. All six fields are strings filled in brace order, so a swapped text
// and result still compile. An omitted text is written as "".
struct MergeCase {
    std::string templ;
    std::string text1, text2, text3, text4;
    std::string expected;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, FillsTheMarkers) {
    const MergeCase& c = GetParam();
    EXPECT_EQ(mergeTexts(c.templ, c.text1, c.text2, c.text3, c.text4), c.expected);
}

// The markers are filled in the order 1 to 4, one occurrence per number: "%1 and %1" with "x"
// keeps its second marker, and "%1" filled with "%2" becomes "b" when text 2 follows. The result
// is cut to the template's length and then loses trailing blanks. In "  %1" there is room for 4
// characters, all blank once "  lead" is in, so the result is empty, while the 6 of "  %1  " let
// "le" through. In the last row 6 characters meet a room of 5, which drops the "\n" but keeps the
// "\r", as that is no blank.
INSTANTIATE_TEST_SUITE_P(
    Templates, MergeTest,
    ::testing::Values(
        MergeCase{"No markers here", "a", "b", "c", "d", "No markers here"},
        MergeCase{"%1 and %1", "x", "", "", "", "x and %1"},
        MergeCase{"%2-%1", "a", "b", "", "", "b-a"},
        // A marker brought in by an earlier text counts like one of the template.
        MergeCase{"%1", "%2", "b", "", "", "b"}, MergeCase{"%1%1", "%1", "", "", "", "%1%1"},
        MergeCase{"%4%3%2%1", "a", "b", "c", "d", "dcba"}, MergeCase{"%%1", "a", "", "", "", "%a"},
        MergeCase{"%5 %0 %", "a", "b", "c", "d", "%5 %0 %"},
        // The result is at most as long as the template as passed: trailing blanks make room.
        MergeCase{"Dear %1", "Margaret", "", "", "", "Dear Ma"},
        MergeCase{"Dear %1      ", "Margaret", "", "", "", "Dear Margaret"},
        MergeCase{"Dear %1  ", "Margaret", "", "", "", "Dear Marg"},
        // Texts lose their trailing blanks; an omitted text is blank.
        MergeCase{"[%1] [%2]   ", "x   ", "", "", "", "[x] []"},
        MergeCase{"%1%2%3%4", "", "", "", "", ""}, MergeCase{"  %1", "  lead", "", "", "", ""},
        MergeCase{"  %1  ", "  lead", "", "", "", "    le"}, MergeCase{"", "a", "b", "c", "d", ""},
        MergeCase{"      ", "a", "b", "c", "d", ""},
        MergeCase{"%1 %2", "\x01\xFF", "\t\r\n", "", "", "\x01\xFF \t\r"}));

// The first template has room for 2 + 3000 = 3002 characters, so that many of the 5000 arrive. The
// second is nothing but percent signs without a digit, so no marker is found and the text is not
// used.
TEST(Merge, LongTextsAreCutToTheTemplate) {
    const std::string longText(5000, 'z');
    const std::string templ = "%1" + std::string(3000, ' ');
    EXPECT_EQ(mergeTexts(templ, longText), std::string(3002, 'z'));
    EXPECT_EQ(mergeTexts(std::string(4000, '%'), longText), std::string(4000, '%'));
}

TEST(ErrorTexts, TheElevenNumbers) {
    // The position carries the meaning: the text of number n stands at index n - 1, so a new text
    // belongs at the end and the loop bound below has to grow with it.
    const std::string expected[] = {
        "No resource file found",
        "Error opening resource file",
        "Record not found in resource file",
        "Other error getting record",
        "Collating sequence not found in resource file",
        "Case string not found in resource file",
        "Month names not found in resource file",
        "Abbreviated month names not found in resource file",
        "AM/PM names not found in resource file",
        "Too many places in number picture token",
        "Text not stored in resource file",
    };
    for (int32_t number = 1; number <= 11; ++number) {
        EXPECT_EQ(errorTextOf(number), expected[number - 1]) << number;
    }
    // Numbers outside 1 to 11 give an empty optional, not an empty text. That includes 0, the
    // value lingoError() has after a successful look-up.
    for (const int32_t unknown : {0, 12, -1, INT32_MIN, INT32_MAX}) {
        EXPECT_FALSE(errorTextOf(unknown).has_value()) << unknown;
    }
}

struct MessageTextCase {
    std::string text;
    std::string moreText;
    std::string expected;
};

class MessageTextTest : public ::testing::TestWithParam<MessageTextCase> {};

TEST_P(MessageTextTest, BreaksLinesAtTheMarks) {
    EXPECT_EQ(messageText(GetParam().text, GetParam().moreText), GetParam().expected);
}

// The result is the text, two line breaks and the second text, and the breaks come even when both
// texts are empty. Marks in the second text stay as they are. For the cut, 252 letters and "<10>"
// make 256 characters, so the ">" is lost and "<10" is shown as plain text. With 251 letters the
// mark just fits into 255, the "b" is dropped, and the mark's own break plus the two separating
// ones give three.
INSTANTIATE_TEST_SUITE_P(
    Marks, MessageTextTest,
    ::testing::Values(
        MessageTextCase{"Line one<10>Line two", "", "Line one\nLine two\n\n"},
        MessageTextCase{"A<10><10>B", "", "A\n\nB\n\n"},
        MessageTextCase{"Plain text", "More", "Plain text\n\nMore"},
        MessageTextCase{"Text   ", "More   ", "Text\n\nMore"}, MessageTextCase{"", "", "\n\n"},
        MessageTextCase{"<1<10>0>", "", "<1\n0>\n\n"},
        MessageTextCase{"<10", "<10>", "<10\n\n<10>"},
        // The text is cut to 255 characters before the marks are replaced.
        MessageTextCase{std::string(252, 'a') + "<10>", "", std::string(252, 'a') + "<10\n\n"},
        MessageTextCase{std::string(251, 'a') + "<10>b", "", std::string(251, 'a') + "\n\n\n"}));

class ScriptedMessagesTest : public ::testing::Test {
  protected:
    // The error number and the project file are library-wide state, so they are put back here,
    // which also happens after a failed ASSERT. The text of the last report is not reset.
    void TearDown() override {
        setLingoError(0);
        setProjectIni("");
    }
};

TEST_F(ScriptedMessagesTest, MessageBoxShowsTheTextAndReturnsTheButton) {
    // The script supplies the pressed button, so it has to be in place before showMessage() runs.
    const runtime::ScopedUiScript script("answer No \"Line two\"\n");
    const int32_t pressed = showMessage(
        "Line one<10>Line two", "Details  ", "Caption", "ICON:Question",
        runtime::message_button::Yes | runtime::message_button::No, runtime::message_button::No, 0);
    EXPECT_EQ(pressed, runtime::message_button::No);
    // An ASSERT, since front() must not be called on an empty record.
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    const runtime::UiRecordEntry& shown = runtime::uiRecord().front();
    EXPECT_EQ(shown.detail("text"), "Line one\nLine two\n\nDetails");
    EXPECT_EQ(shown.detail("caption"), "Caption");
    EXPECT_EQ(shown.detail("icon"), "question");
    EXPECT_EQ(shown.detail("buttons"), "Yes+No");
    EXPECT_EQ(shown.detail("default"), "No");
    runtime::expectUiScriptConsumed();
}

struct IconCase {
    std::string icon;
    std::string shown;
};

// Takes the clean-up from ScriptedMessagesTest and adds just the parameter interface.
// TestWithParam would bring in a second ::testing::Test base.
class MessageIconTest : public ScriptedMessagesTest,
                        public ::testing::WithParamInterface<IconCase> {};

TEST_P(MessageIconTest, NamesTheIcon) {
    const runtime::ScopedUiScript script("answer OK\n");
    // With 0 for both the buttons and the default, the box can be answered with OK, which comes
    // back as 1.
    EXPECT_EQ(showMessage("Text", "", "", GetParam().icon, 0, 0, 12345), 1);
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    EXPECT_EQ(runtime::uiRecord().front().detail("icon"), GetParam().shown);
}

// The prefix "icon:" may be left out and case does not matter. Several names can share an icon, as
// "asterisk" and "Information" do, and a blank or unknown name shows none.
INSTANTIATE_TEST_SUITE_P(Icons, MessageIconTest,
                         ::testing::Values(IconCase{"", "none"}, IconCase{"   ", "none"},
                                           IconCase{"Information", "information"},
                                           IconCase{"icon:asterisk", "information"},
                                           IconCase{"Exclamation", "exclamation"},
                                           IconCase{"HAND", "stop"},
                                           IconCase{"no such icon", "none"},
                                           IconCase{std::string(3000, '\xFF'), "none"}));

TEST_F(ScriptedMessagesTest, ReportsTheLastLookUpError) {
    const test::TempDir dir;
    // The file is named but not written, so the look-up falls back to the default text and leaves
    // the error number behind for the report.
    setProjectIni(dir.file("missing.irf"));
    EXPECT_EQ(lookUpText("Key", "Default", "Section", option::kTableFile), "Default");
    ASSERT_EQ(lingoError(), kNoResourceFile);
    const runtime::ScopedUiScript script("answer Ignore\n");
    showLingoError("Look-up:");
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    // The box joins the heading, the number and the error text with blanks. reportedErrorText()
    // gives the text alone, and reporting does not clear the error.
    EXPECT_EQ(runtime::uiRecord().front().detail("text"), "Look-up: 1 No resource file found");
    EXPECT_EQ(runtime::uiRecord().front().detail("icon"), "stop");
    EXPECT_EQ(reportedErrorText(), "No resource file found");
    EXPECT_EQ(lingoError(), kNoResourceFile);
}

TEST_F(ScriptedMessagesTest, ShowsNothingAfterASuccess) {
    const test::TempDir dir;
    // The section is found by putting the language before the section name: "enu" and "Section"
    // give [enuSection].
    setProjectIni(dir.write("lang.ini", "[Intl]\nsLanguage=enu\n[enuSection]\nKey=Found\n"));
    EXPECT_EQ(lookUpText("Key", "Default", "Section", option::kProjectLanguage), "Found");
    ASSERT_EQ(lingoError(), 0);
    const runtime::ScopedUiScript script(std::vector<runtime::UiScriptStep>{});
    showLingoError("Look-up:");
    EXPECT_TRUE(runtime::uiRecord().empty());
}

TEST_F(ScriptedMessagesTest, ReportsTheNumberPictureError) {
    NumberPictureRequest request;
    // One more than the 32 digits a picture can have, so the result is empty and the error is set.
    request.digits = 33;
    EXPECT_EQ(numberPicture(request), "");
    const runtime::ScopedUiScript script("answer Ignore\n");
    showLingoError("Picture");
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    EXPECT_EQ(runtime::uiRecord().front().detail("text"),
              "Picture 10 Too many places in number picture token");
}

// The first report runs in its own block so that its script ends before the second begins. The
// record then holds one entry, the second box.
TEST_F(ScriptedMessagesTest, AnUnknownNumberKeepsThePreviousText) {
    setLingoError(kAmPmNamesNotFound);
    {
        const runtime::ScopedUiScript script("answer Ignore\n");
        showLingoError("First");
    }
    // 42 has no text of its own, so the box pairs the new number with the text of the report
    // before it.
    setLingoError(42);
    const runtime::ScopedUiScript script("answer Ignore\n");
    showLingoError("Second");
    ASSERT_EQ(runtime::uiRecord().size(), 1U);
    EXPECT_EQ(runtime::uiRecord().front().detail("text"),
              "Second 42 AM/PM names not found in resource file");
    EXPECT_EQ(lingoError(), 42);
}

TEST_F(ScriptedMessagesTest, AbortEndsTheProgram) {
    setLingoError(kMonthNamesNotFound);
    // Turns the end of the program into a ProgramEnded exception, so it must exist before the
    // Abort answer is given.
    const runtime::ScopedProgramEndCapture capture;
    const runtime::ScopedUiScript script("answer Abort\n");
    try {
        showLingoError("Months:");
        // Reached if showLingoError() returns, which would mean that Abort did not end the
        // program.
        FAIL() << "the program did not end";
    } catch (const runtime::ProgramEnded& ended) {
        EXPECT_EQ(ended.end().haltText, "Months: 7 Month names not found in resource file");
    }
}

// The language and "Warn" name the section, here [deuWarn]. User code 12 goes before the key, so
// "12Disk" is read instead of "Disk". "Gone" stands in [deuOther] and is therefore not found, and
// without kProjectLanguage the German text is not used either.
TEST_F(ScriptedMessagesTest, WarningTextsComeFromSectionWarn) {
    const test::TempDir dir;
    setProjectIni(dir.write("lang.ini",
                            "[Intl]\nsLanguage=deu\n12sLanguage=deu\n[deuWarn]\nDisk=Platte voll\n"
                            "12Disk=Deine Platte\n[deuOther]\nGone=Nicht hier\n"));
    EXPECT_EQ(warningText("Disk", "Disk full", option::kProjectLanguage, 0), "Platte voll");
    EXPECT_EQ(warningText("Disk", "Disk full", option::kProjectLanguage, 12), "Deine Platte");
    EXPECT_EQ(warningText("Gone", "Missing", option::kProjectLanguage, 0), "Missing");
    EXPECT_EQ(warningText("Disk", "Disk full", 0, 0), "Disk full");
    EXPECT_EQ(warningText("", "", option::kProjectLanguage, 0), "");
}

}  // namespace
}  // namespace warden::lingo
