// Tests of message boxes: the button rules, the scripted backend, real QMessageBoxes on the
// offscreen platform, and the terminal fallback.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <sstream>
#include <string>

#include "runtime/windows/message_box.h"
#include "runtime/windows/ui_script.h"
#include "tests/runtime/windows/qt_test_support.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

namespace mb = message_button;
using test::ModalAnswerer;
using test::ScopedEnv;

// Passes the buttons and the default on as given, even when they make no valid set, so that the
// rules under test do the correcting. Text, caption and icon are fixed because several tests look
// for them word for word.
MessageBoxRequest box(std::int32_t buttons, std::int32_t defaultButton) {
    MessageBoxRequest request;
    request.text = "Save the changes?";
    request.caption = "Security";
    request.icon = MessageIcon::Question;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return request;
}

struct ButtonRuleCase {
    std::int32_t buttons;
    std::int32_t defaultButton;
    // What the box must really show: the set and the default after the rules have been applied to
    // the two raw values above.
    std::int32_t offered;
    std::int32_t usedDefault;
};

class MessageBoxButtonRules : public ::testing::TestWithParam<ButtonRuleCase> {};

TEST_P(MessageBoxButtonRules, NormaliseSetAndDefault) {
    const ButtonRuleCase& c = GetParam();
    EXPECT_EQ(messageBoxButtons(box(c.buttons, c.defaultButton)), c.offered);
    EXPECT_EQ(messageBoxDefault(box(c.buttons, c.defaultButton)), c.usedDefault);
}

// An empty set becomes OK. Bits that name no button are dropped, so 0x300 with Retry leaves Retry,
// and -1 leaves All. A default that is zero, not offered or more than one button falls back to a
// button of the set: for Yes and No with Cancel as default, that is Yes.
INSTANTIATE_TEST_SUITE_P(
    Sets, MessageBoxButtonRules,
    ::testing::Values(ButtonRuleCase{0, 0, mb::Ok, mb::Ok},
                      ButtonRuleCase{mb::Yes | mb::No, mb::No, mb::Yes | mb::No, mb::No},
                      ButtonRuleCase{mb::Yes | mb::No, 0, mb::Yes | mb::No, mb::Yes},
                      ButtonRuleCase{mb::Yes | mb::No, mb::Cancel, mb::Yes | mb::No, mb::Yes},
                      ButtonRuleCase{mb::Yes | mb::No, mb::Yes | mb::No, mb::Yes | mb::No, mb::Yes},
                      ButtonRuleCase{mb::Cancel | mb::Help, mb::Help, mb::Cancel | mb::Help,
                                     mb::Help},
                      ButtonRuleCase{0x300 | mb::Retry, 0x100, mb::Retry, mb::Retry},
                      ButtonRuleCase{-1, mb::Abort, mb::All, mb::Abort}));

TEST(MessageBoxText, BarsBreakLinesOnlyWhenAsked) {
    MessageBoxRequest request = box(mb::Ok, mb::Ok);
    request.text = "Unable to open. | Consult|";
    EXPECT_EQ(messageBoxShownText(request), "Unable to open. | Consult|");
    request.barBreaksLine = true;
    // Just the bar itself is replaced: the blanks on both sides stay, and a bar at the end leaves
    // a line break at the end.
    EXPECT_EQ(messageBoxShownText(request), "Unable to open. \n Consult\n");
}

TEST(MessageIconNames, AcceptWindowsAndOwnNames) {
    // Case does not matter and the prefix "ICON:" may be left out. Asterisk and Hand are other
    // names for Information and Stop. A blank name, or the prefix alone, means no icon, while an
    // unknown name gives nullopt, so the two can be told apart.
    const std::pair<const char*, std::optional<MessageIcon>> cases[] = {
        {"", MessageIcon::None},
        {"  ", MessageIcon::None},
        {"none", MessageIcon::None},
        {"ICON:Asterisk", MessageIcon::Information},
        {"information", MessageIcon::Information},
        {"Exclamation", MessageIcon::Exclamation},
        {"icon:question", MessageIcon::Question},
        {"ICON:Hand", MessageIcon::Stop},
        {"stop", MessageIcon::Stop},
        {"ICON:", MessageIcon::None},
        {"sparkle", std::nullopt},
    };
    for (const auto& [name, icon] : cases) {
        EXPECT_EQ(messageIconFromName(name), icon) << name;
    }
}

// --- scripted ---

struct ScriptedAnswerCase {
    const char* step;
    std::int32_t buttons;
    std::int32_t defaultButton;
    std::int32_t pressed;
};

class ScriptedMessageBox : public ::testing::TestWithParam<ScriptedAnswerCase> {};

TEST_P(ScriptedMessageBox, AnswersAsScripted) {
    const ScriptedAnswerCase& c = GetParam();
    const ScopedUiScript script(c.step);
    EXPECT_EQ(showMessageBox(box(c.buttons, c.defaultButton)), c.pressed);
    // The box must have used up its step; one left over would mean that the answer came from
    // somewhere else.
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

// "answer default" presses the default after the rules have been applied, so a request with no
// buttons and no default answers OK. Button names ignore case. Words after the button must occur
// in the text shown: "changes" is in "Save the changes?", so Retry is pressed.
INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptedMessageBox,
    ::testing::Values(ScriptedAnswerCase{"answer OK", mb::Ok, mb::Ok, mb::Ok},
                      ScriptedAnswerCase{"answer no", mb::Yes | mb::No, mb::Yes, mb::No},
                      ScriptedAnswerCase{"answer default", mb::Yes | mb::No, mb::No, mb::No},
                      ScriptedAnswerCase{"answer default", 0, 0, mb::Ok},
                      ScriptedAnswerCase{"answer HELP", mb::Ok | mb::Help, mb::Ok, mb::Help},
                      ScriptedAnswerCase{"answer Retry changes", mb::Retry | mb::Cancel, mb::Cancel,
                                         mb::Retry}));

TEST(ScriptedMessageBox, RecordsEverythingShown) {
    const ScopedUiScript script("answer Yes\nanswer OK\n");
    MessageBoxRequest first = box(mb::Yes | mb::No, mb::No);
    first.text = "Line one|line two";
    first.barBreaksLine = true;
    showMessageBox(first);
    // Only the text is set, so the record further down shows what a fresh request holds: no
    // caption, no icon, and OK as both the one button and the default.
    MessageBoxRequest second;
    second.text = "AuditLog error";
    showMessageBox(second);

    ASSERT_EQ(uiRecord().size(), 2U);
    const UiRecordEntry& shown = uiRecord()[0];
    EXPECT_EQ(shown.kind, "message");
    // The text is recorded as shown, with the bar already turned into a line break.
    EXPECT_EQ(shown.detail("text"), "Line one\nline two");
    EXPECT_EQ(shown.detail("caption"), "Security");
    EXPECT_EQ(shown.detail("icon"), "question");
    EXPECT_EQ(shown.detail("buttons"), "Yes+No");
    EXPECT_EQ(shown.detail("default"), "No");
    EXPECT_EQ(shown.detail("pressed"), "Yes");
    EXPECT_EQ(uiRecord()[1].describe(),
              R"(message text="AuditLog error" caption="" icon="none" buttons="OK" )"
              R"(default="OK" pressed="OK")");
}

struct ScriptFailureCase {
    const char* script;
    const char* why;
};

class ScriptedMessageBoxFailure : public ::testing::TestWithParam<ScriptFailureCase> {};

TEST_P(ScriptedMessageBoxFailure, FailsLoudlyWithWhatWasShown) {
    const ScopedUiScript script(GetParam().script);
    // Caught by hand, not with EXPECT_THROW, because the message is checked too: it must give the
    // reason and also describe the box that was up.
    try {
        showMessageBox(box(mb::Yes | mb::No, mb::Yes));
        FAIL() << "the box was answered";
    } catch (const UiScriptError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(GetParam().why), std::string::npos) << message;
        EXPECT_NE(message.find("text=\"Save the changes?\""), std::string::npos) << message;
        EXPECT_NE(message.find("buttons=\"Yes+No\""), std::string::npos) << message;
    }
    // The box is recorded even though its answer failed, with "pressed" left empty.
    ASSERT_EQ(uiRecord().size(), 1U);
    EXPECT_EQ(uiRecord()[0].detail("pressed"), "");
}

// OK is a proper button name but is not offered by a Yes and No box, while Maybe is no button name
// at all, and the two get different messages. In the last case Yes is offered, but the text lacks
// the word the step expects.
INSTANTIATE_TEST_SUITE_P(
    Mismatches, ScriptedMessageBoxFailure,
    ::testing::Values(ScriptFailureCase{"", "used up"},
                      ScriptFailureCase{"font cancel", "a step \"answer\" is needed"},
                      ScriptFailureCase{"answer OK", "no button OK"},
                      ScriptFailureCase{"answer Maybe", "\"Maybe\" is no button name"},
                      ScriptFailureCase{"answer", "takes a button"},
                      ScriptFailureCase{"answer Yes Delete", "does not contain \"Delete\""}));

// --- Qt ---

class QtMessageBox : public ::testing::Test {
  protected:
    // The tests below need the Qt backend whatever the environment says.
    ScopedEnv platform_{"QT_QPA_PLATFORM", "offscreen"};
};

// Presses `button` of the box that is shown, after checking what it shows.
ModalAnswerer::Action press(QMessageBox::StandardButton button) {
    // The button is captured by value because the action runs after press() has returned. The
    // lambda returns nothing, which the ASSERT macros need.
    return [button](QWidget& shown) {
        auto* messageBox = qobject_cast<QMessageBox*>(&shown);
        ASSERT_NE(messageBox, nullptr);
        QAbstractButton* target = messageBox->button(button);
        // QMessageBox::button() gives null for a button the box does not have, so a wrong set
        // fails here and not in the click.
        ASSERT_NE(target, nullptr);
        test::clickLater(target);
    };
}

struct QtPressCase {
    std::int32_t buttons;
    QMessageBox::StandardButton press;
    std::int32_t result;
};

// The platform setting comes from QtMessageBox. WithParamInterface adds just the parameter;
// TestWithParam would bring in testing::Test a second time.
class QtMessageBoxPress : public QtMessageBox, public ::testing::WithParamInterface<QtPressCase> {};

TEST_P(QtMessageBoxPress, ReturnsTheButtonClicked) {
    const QtPressCase& c = GetParam();
    ModalAnswerer answerer({press(c.press)});
    EXPECT_EQ(showMessageBox(box(c.buttons, 0)), c.result);
    EXPECT_TRUE(answerer.done());
}

// Abort, Retry and Ignore come up twice with a different button pressed, so the result has to
// follow the click and not the set.
INSTANTIATE_TEST_SUITE_P(
    Buttons, QtMessageBoxPress,
    ::testing::Values(
        QtPressCase{mb::Ok, QMessageBox::Ok, mb::Ok},
        QtPressCase{mb::Yes | mb::No, QMessageBox::No, mb::No},
        QtPressCase{mb::Abort | mb::Retry | mb::Ignore, QMessageBox::Retry, mb::Retry},
        QtPressCase{mb::Abort | mb::Retry | mb::Ignore, QMessageBox::Ignore, mb::Ignore},
        QtPressCase{mb::Ok | mb::Cancel, QMessageBox::Cancel, mb::Cancel},
        QtPressCase{mb::Ok | mb::Help, QMessageBox::Help, mb::Help}));

// The buttons show the captions the request gives; the box is wide enough for its title even
// when its text is short.
TEST_F(QtMessageBox, ShowsTheButtonsCaptionsAndTheWholeTitle) {
    MessageBoxRequest request = box(mb::Ok | mb::Cancel, mb::Cancel);
    // Kept shorter than the caption, so that the title and not the text decides how wide the box
    // must be.
    request.text = "Gone?";
    request.caption = "L\xF6schen best\xE4tigen und noch mehr Titel";
    request.buttonCaptions = {{mb::Ok, "OK"}, {mb::Cancel, "Abbrechen"}};
    ModalAnswerer answerer({[](QWidget& shown) {
        auto* messageBox = qobject_cast<QMessageBox*>(&shown);
        ASSERT_NE(messageBox, nullptr);
        EXPECT_EQ(messageBox->button(QMessageBox::Cancel)->text(), QStringLiteral("Abbrechen"));
        // Measures the title in pixels with the font Qt uses for that widget class, since a title
        // bar's font can differ from the box's own.
        const int title = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                              .horizontalAdvance(messageBox->windowTitle());
        // The title, and the room a title bar's buttons take.
        EXPECT_GE(messageBox->width(), title + 100);
        test::clickLater(messageBox->button(QMessageBox::Cancel));
    }});
    EXPECT_EQ(showMessageBox(request), mb::Cancel);
    EXPECT_TRUE(answerer.done());
}

TEST(ScriptedMessageBoxCaptions, AreRecordedWhenGiven) {
    MessageBoxRequest request = box(mb::Yes | mb::No, mb::Yes);
    request.buttonCaptions = {{mb::Yes, "&Ja"}, {mb::No, "&Nein"}};
    // The script still names the button by its standard name, No, although the box shows "Nein".
    const ScopedUiScript steps("answer No\n");
    EXPECT_EQ(showMessageBox(request), mb::No);
    // The ampersands, which mark the shortcut letters, are left out of the record.
    EXPECT_EQ(uiRecord().back().detail("captions"), "Ja+Nein");
}

TEST_F(QtMessageBox, ShowsTextCaptionIconAndButtonsAsAsked) {
    MessageBoxRequest request = box(mb::Yes | mb::No | mb::Cancel, mb::No);
    request.text = "Caf\xE9 <b>not bold</b>|next line";
    // Split in two because a hex escape takes in as many hex digits as follow: in one literal, the
    // c of "curit" would be read as part of \xE9.
    request.caption =
        "S\xE9"
        "curit\xE9";
    request.icon = MessageIcon::Stop;
    request.barBreaksLine = true;
    ModalAnswerer answerer({[](QWidget& shown) {
        auto* messageBox = qobject_cast<QMessageBox*>(&shown);
        ASSERT_NE(messageBox, nullptr);
        EXPECT_EQ(messageBox->text(), QString::fromUtf8("Café <b>not bold</b>\nnext line"));
        // With Qt's default, AutoText, the <b> could be taken for markup and vanish from the box.
        // Plain text shows it as written.
        EXPECT_EQ(messageBox->textFormat(), Qt::PlainText);
        EXPECT_EQ(messageBox->windowTitle(), QString::fromUtf8("Sécurité"));
        EXPECT_EQ(messageBox->icon(), QMessageBox::Critical);
        EXPECT_EQ(messageBox->standardButtons(),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        // defaultButton() returns a QPushButton and button() a QAbstractButton, so the first is
        // cast to the base class for the comparison.
        EXPECT_EQ(static_cast<QAbstractButton*>(messageBox->defaultButton()),
                  messageBox->button(QMessageBox::No));
        // Cancel is neither the first button nor the default, so the result can only match if the
        // click itself is reported.
        test::clickLater(messageBox->button(QMessageBox::Cancel));
    }});
    EXPECT_EQ(showMessageBox(request), mb::Cancel);
    EXPECT_TRUE(answerer.done());
}

TEST_F(QtMessageBox, EnterPressesTheDefaultButton) {
    // The key goes to the box and not to a button. No is the default and Yes comes first in the
    // set, so a result of No shows that Enter follows the default.
    ModalAnswerer answerer({[](QWidget& shown) { test::pressKey(shown, Qt::Key_Return); }});
    EXPECT_EQ(showMessageBox(box(mb::Yes | mb::No | mb::Cancel, mb::No)), mb::No);
    EXPECT_TRUE(answerer.done());
}

TEST_F(QtMessageBox, BoxesFollowOneAnother) {
    // One action for each box, in the order the boxes open; done() then confirms that both were
    // used.
    ModalAnswerer answerer({press(QMessageBox::Yes), press(QMessageBox::No)});
    EXPECT_EQ(showMessageBox(box(mb::Yes | mb::No, 0)), mb::Yes);
    EXPECT_EQ(showMessageBox(box(mb::Yes | mb::No, 0)), mb::No);
    EXPECT_TRUE(answerer.done());
}

// --- the terminal ---

struct TerminalCase {
    const char* input;
    std::int32_t result;
};

class TerminalMessageBox : public ::testing::TestWithParam<TerminalCase> {};

TEST_P(TerminalMessageBox, ReadsTheAnswer) {
    std::istringstream in(GetParam().input);
    std::ostringstream out;
    EXPECT_EQ(askOnTerminal(box(mb::Yes | mb::No | mb::Cancel, mb::No), in, out),
              GetParam().result);
    // The prompt gives the caption and icon, the text, the buttons on offer and, in brackets, the
    // default that an empty line stands for.
    EXPECT_NE(out.str().find("[Security] (question)\nSave the changes?\nYes / No / Cancel [No]: "),
              std::string::npos)
        << out.str();
}

// Case and surrounding blanks are ignored, and one letter is enough. An empty line or the end of
// input takes the default. Other input is passed over: "ok" and "help" are not offered here and
// "maybe" is no button, so the fourth line, "y", answers Yes. "whatever" is refused too, and the
// input then ends, which gives No.
INSTANTIATE_TEST_SUITE_P(Answers, TerminalMessageBox,
                         ::testing::Values(TerminalCase{"yes\n", mb::Yes},
                                           TerminalCase{"  C \n", mb::Cancel},
                                           TerminalCase{"n\n", mb::No}, TerminalCase{"\n", mb::No},
                                           TerminalCase{"", mb::No},
                                           TerminalCase{"ok\nhelp\nmaybe\ny\n", mb::Yes},
                                           TerminalCase{"whatever", mb::No}));

// With no display, no script and no terminal on standard input, the default button answers
// and the box goes to standard error.
TEST(TerminalMessageBox, WithoutTerminalTheDefaultAnswers) {
    const ScopedEnv qpa("QT_QPA_PLATFORM", "");
    const ScopedEnv display("DISPLAY", "");
    const ScopedEnv wayland("WAYLAND_DISPLAY", "");
    // Descriptor 0 belongs to the whole process, so a copy is kept to put back for the tests that
    // run afterwards.
    const int savedStdin = dup(STDIN_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    // Both checks come before dup2, because a failed ASSERT leaves the test at once and would
    // otherwise skip the restoring below.
    ASSERT_GE(savedStdin, 0);
    ASSERT_GE(devNull, 0);
    dup2(devNull, STDIN_FILENO);
    // Standard input now refers to /dev/null on its own, so this descriptor is no longer needed.
    close(devNull);

    ::testing::internal::CaptureStderr();
    // The answer is stored and checked further down, once standard error and standard input are
    // back in place.
    const std::int32_t answer = showMessageBox(box(mb::Yes | mb::No, mb::No));
    const std::string written = ::testing::internal::GetCapturedStderr();
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);

    EXPECT_EQ(answer, mb::No);
    EXPECT_NE(written.find("[Security] Save the changes?"), std::string::npos) << written;
    // Besides the box itself, the output names the button that was taken, so a reader of the log
    // can see how an unattended run went on.
    EXPECT_NE(written.find("answered No"), std::string::npos) << written;
}

}  // namespace
}  // namespace warden::runtime
