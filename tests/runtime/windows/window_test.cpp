// Windows at run time, through both backends: each scenario is a script of user actions that
// the scripted backend takes as its steps and that the Qt test driver turns into real mouse and
// key input on the offscreen platform. Both must give the same events and the same state.
#include "runtime/windows/window.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/ui_script.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

// The three headed columns match the three cells in the rows of sampleRows().
constexpr const char* kListFormat = "60L~Surname~@s20@60L~First Name~@s20@30R~Group~@n6@";

// Builds the one window that all the tests here share. The scenarios depend on its names, pictures
// and order, so a change to a control can change the expected events of many of them. A timer of 0
// is the default; the timer scenario passes 1.
WindowDefinition testWindow(int timerHundredths = 0) {
    WindowDefinition window;
    window.name = "TEST$WINDOW";
    window.title = "Test Window";
    window.rect = {0, 0, 260, 170};
    window.timerHundredths = timerHundredths;
    auto list = listControl("?List", "Browsing Records", {100, 5, 150, 80}, kListFormat);
    // Ctrl+F8 on the list arrives as a key event because it is listed here. Plain F8 is not
    // listed.
    list.alertKeys = {ctrlKey(KeyCode::F8)};
    auto insert = button("?Insert", "&Insert", {100, 90, 45, 14});
    // Lets Insert press this button while the focus is on the list: the scenario expects "accepted
    // ?Insert" with no "selected ?Insert" before it.
    insert.shortcut = plainKey(KeyCode::Insert);
    // ?Level stands before its three radios, as the definition check demands. ?Name is the first
    // entry, and the scenarios that begin with Enter expect "accepted ?Name" from it.
    window.controls = {
        prompt("?pName", "&Name", {5, 5, 30, 10}),
        entry("?Name", {40, 5, 50, 12}, "@s8"),
        prompt("?pPassword", "&Password", {5, 20, 30, 10}),
        maskedEntry("?Password", {40, 20, 50, 12}, "@s12"),
        optionGroup("?Level", "Le&vel", {5, 35, 85, 50}),
        radio("?Supervisor", "&Supervisor", "?Level", "Supervisor", {10, 45, 70, 10}),
        radio("?Operator", "&Operator", "?Level", "Operator", {10, 57, 70, 10}),
        radio("?NoAccess", "No &Access", "?Level", "No Access", {10, 69, 70, 10}),
        dropList("?Access", {5, 90, 85, 60}, "48L@s12@"),
        list,
        insert,
        defaultButton("?Ok", "&OK", {150, 150, 45, 14}),
        button("?Cancel", "&Cancel", {205, 150, 45, 14}),
    };
    return window;
}

std::vector<ListRow> sampleRows() {
    return {{"Adams", "Ann", "1"}, {"Brown", "Bob", "2"}, {"Clark", "Cid", "3"}};
}

// Gives the scenarios a known start. The rows of ?Access are set before its value, so the value
// names a row that is already there, and ?Level starts on Supervisor so that choosing Operator is
// a real change. Highlighted rows count from 1.
void fillWindow(Window& window) {
    window.setRows("?Access", {{"All Access"}, {"No Access"}, {"Smith"}});
    window.setValue("?Access", "All Access");
    window.setValue("?Level", "Supervisor");
    window.setRows("?List", sampleRows());
    window.setHighlightedRow("?List", 1);
}

// What the dialog under test does with each event; the default closes on Cancel and takes
// every close request.
using Reaction = std::function<void(Window&, const WindowEvent&)>;

// Tests the kind as well as the control, because "selected ?Cancel" arrives before "accepted
// ?Cancel" and must not close the window yet.
void closeOnCancel(Window& window, const WindowEvent& event) {
    if (event.kind == EventKind::Accepted && event.control == "?Cancel") {
        window.close();
    }
}

// One script with the events and the final state it must give. The steps are separated by line
// breaks, and the events are in the wording of describeEvent. The entries below fill the fields by
// position, so a scenario that needs a setup must also write out the reaction, the check and the
// timer before it.
struct Scenario {
    const char* name;
    const char* steps;
    std::vector<std::string> events;
    // Used when an entry stops after its events, as the close box scenario does.
    Reaction react = closeOnCancel;
    // Runs after the event loop has ended, so it reads the state that the window keeps after
    // closing.
    std::function<void(Window&)> check = [](Window&) {};
    int timerHundredths = 0;
    // Runs after fillWindow and before the first event is taken, so it can override the common
    // start.
    std::function<void(Window&)> setup = [](Window&) {};
};

std::vector<Scenario> scenarios() {
    return {
        {"TypingAndTheDefaultButton",
         "type ?Name smith\ntype ?Password secret\nkey Enter\npress ?Cancel",
         {"opened", "accepted ?Name", "selected ?Password", "accepted ?Password", "accepted ?Ok",
          "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) {
             // Enter is typed in ?Password, so that entry is accepted first and the default button
             // ?Ok second. The reaction ignores ?Ok, which leaves the window open for the press on
             // ?Cancel.
             EXPECT_EQ(window.value("?Name"), "smith");
             EXPECT_EQ(window.value("?Password"), "secret");
         }},
        {"EntriesTakeNoMoreThanTheirPictureAllows",
         "type ?Name abcdefghijk\npress ?Cancel",
         {"opened", "accepted ?Name", "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.value("?Name"), "abcdefgh"); }},
        {"EscapeIsACloseRequestTheDialogMayRefuse",
         "escape\npress ?Cancel",
         {"opened", "close escape", "selected ?Cancel", "accepted ?Cancel"},
         [](Window& window, const WindowEvent& event) {
             // Without the refusal the window would close on Escape, and the press on ?Cancel
             // would stay in the script.
             if (event.kind == EventKind::CloseRequest) {
                 window.refuseClose();
             }
             // The reaction replaces the default one, so it must still close on ?Cancel or the
             // loop would not end as expected.
             closeOnCancel(window, event);
         }},
        {"TheCloseBoxIsACloseRequest", "close", {"opened", "close closebox"}},
        {"AltF4IsACloseRequestLikeTheCloseBox",
         "key Alt+F4\npress ?Cancel",
         {"opened", "close closebox", "selected ?Cancel", "accepted ?Cancel"},
         [](Window& window, const WindowEvent& event) {
             // Alt+F4 must give the same "close closebox" event as the close box, not "close
             // escape". Refusing it shows that the dialog has the last word here as well.
             if (event.kind == EventKind::CloseRequest) {
                 window.refuseClose();
             }
             closeOnCancel(window, event);
         }},
        {"RadiosChooseTheGroupValue",
         "choose ?Level Operator\npress ?Cancel",
         {"opened", "selected ?Operator", "accepted ?Level", "selected ?Cancel",
          "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.value("?Level"), "Operator"); }},
        {"TheDropDownListChoosesARow",
         "choose ?Access \"No Access\"\npress ?Cancel",
         {"opened", "selected ?Access", "accepted ?Access", "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) {
             EXPECT_EQ(window.value("?Access"), "No Access");
             // "No Access" is the second row of ?Access, and rows count from 1.
             EXPECT_EQ(window.highlightedRow("?Access"), 2);
         }},
        {"ListKeysAtEveryEdgeArriveAsScrollEvents",
         "select ?List 1\nkey Up\nkey Down\nkey PageUp\nkey PageDown\nkey Home\nkey End\n"
         "select ?List 3\nkey Down\npress ?Cancel",
         {"opened", "selected ?List", "new-selection ?List", "scroll ?List lineup",
          "scroll ?List linedown", "scroll ?List pageup", "scroll ?List pagedown",
          "scroll ?List top", "scroll ?List bottom", "new-selection ?List", "scroll ?List linedown",
          "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.highlightedRow("?List"), 3); }},
        {"ThumbDrag",
         "drag ?List 100\npress ?Cancel",
         {"opened", "thumb-drag ?List", "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.thumb("?List"), 100); },
         0,
         [](Window& window) {
             // Starting the thumb at 50 makes the drag to 100 a real move, so the check on 100
             // cannot pass on the starting value.
             window.setScrollBarShown("?List", true);
             window.setThumb("?List", 50);
         }},
        {"RightClickIsANewSelectionFromTheRightButton",
         "rightclick ?List 2\npress ?Cancel",
         {"opened", "selected ?List", "new-selection ?List right", "selected ?Cancel",
          "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.highlightedRow("?List"), 2); }},
        {"ARightClickBelowTheRowsIsANewSelectionThatHighlightsNothing",
         "select ?List 3\nrightclick ?List 0\npress ?Cancel",
         {"opened", "selected ?List", "new-selection ?List", "new-selection ?List right",
          "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_EQ(window.highlightedRow("?List"), 3); }},
        {"DoubleClickIsAKeyOnTheClickedCell",
         "doubleclick ?List 3 2\npress ?Cancel",
         {"opened", "selected ?List", "new-selection ?List", "key ?List DoubleClick",
          "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) {
             EXPECT_EQ(window.highlightedRow("?List"), 3);
             // The step "doubleclick ?List 3 2" names row 3 and column 2, both counted from 1.
             EXPECT_EQ(window.lastClickedColumn("?List"), 2);
         }},
        {"TypedCharactersAndAlertedKeysOnTheListAreKeys",
         "select ?List 1\nkey c\nkey Ctrl+F8\nkey Insert\npress ?Cancel",
         {"opened", "selected ?List", "new-selection ?List", "key ?List c", "key ?List Ctrl+F8",
          "accepted ?Insert", "selected ?Cancel", "accepted ?Cancel"}},
        {"TimerEvents",
         "timer\ntimer",
         {"opened", "timer", "timer"},
         [](Window& window, const WindowEvent& event) {
             // The counter outlives a single run, and the scenario runs once for each backend in
             // the same program. Opened therefore sets it back to 0; otherwise the second run
             // would start from the count of the first.
             static int timers = 0;
             if (event.kind == EventKind::Opened) {
                 timers = 0;
             }
             // The kind is tested first, so other events do not raise the count. The second timer
             // event closes the window, which matches the two timer steps.
             if (event.kind == EventKind::Timer && ++timers == 2) {
                 window.close();
             }
         },
         [](Window&) {},
         1},
        {"TheDialogMayMoveTheDefaultButton",
         "key Enter",
         {"opened", "accepted ?Name", "accepted ?Cancel"},
         closeOnCancel,
         [](Window& window) { EXPECT_FALSE(window.state(window.indexOf("?Ok")).defaultButton); },
         0,
         [](Window& window) { window.setDefaultButton("?Cancel"); }},
        {"DisabledAndHiddenControlsTakeNoInput",
         "key Enter\npress ?Cancel",
         {"opened", "accepted ?Name", "selected ?Cancel", "accepted ?Cancel"},
         closeOnCancel,
         [](Window&) {},
         0,
         [](Window& window) {
             // With ?Ok disabled, Enter in ?Name gives "accepted ?Name" and no "accepted ?Ok", and
             // the window stays open until ?Cancel is pressed.
             window.setEnabled("?Ok", false);
             window.setHidden("?Insert", true);
         }},
    };
}

enum class Backend { Scripted, Qt };

// Holds its own copy of the scenario, because the list that scenarios() returns is gone by the
// time the tests run.
struct ScenarioCase {
    Backend backend;
    Scenario scenario;
};

// Performs one script step as real input on the Qt widgets of `window`.
class QtDriver {
  public:
    QtDriver(Window& window, std::vector<UiScriptStep> steps)
        : window_(window), steps_(std::move(steps)) {}

    // Performs one step per call. The wait hook calls it, so the test loop handles the events of
    // one step before the window waits again and asks for the next.
    void next() {
        // A script that is too short is reported as a failure, and the close request gives the
        // test loop a way to end instead of waiting for input that will not come.
        if (next_ == steps_.size()) {
            ADD_FAILURE() << "the dialog waits for more input than the scenario gives";
            window_.requestClose();
            return;
        }
        // The index moves on before any input is sent, so a nested call would take the following
        // step and not repeat this one. The reference stays valid because the list of steps does
        // not change after construction.
        const auto& step = steps_[next_++];
        // Returns a copy of the argument. at() throws when a step has too few arguments, so a
        // badly written step fails the test.
        const auto arg = [&](std::size_t i) { return step.arguments.at(i); };
        if (step.verb == "type") {
            QWidget* widget = qtControlWidget(window_, arg(0));
            // The focus moves as if by Tab, on which a QLineEdit selects its text, so that typing
            // replaces it.
            widget->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(widget, fromCp1252(arg(1)));
        } else if (step.verb == "press") {
            QTest::mouseClick(qtControlWidget(window_, arg(0)), Qt::LeftButton);
        } else if (step.verb == "choose" && arg(0) == "?Level") {
            const auto& controls = window_.definition().controls;
            for (const auto& control : controls) {
                if (control.kind == ControlKind::Radio && control.value == arg(1)) {
                    QTest::mouseClick(qtControlWidget(window_, control.name), Qt::LeftButton);
                }
            }
        } else if (step.verb == "choose") {
            auto* combo = static_cast<QComboBox*>(qtControlWidget(window_, arg(0)));
            combo->setFocus(Qt::TabFocusReason);
            const auto& rows = window_.rows(arg(0));
            // Finds the row whose first cell is the wanted text, counted from 0 as Qt does: "No
            // Access" gives 1.
            int wanted = 0;
            while (wanted < static_cast<int>(rows.size()) &&
                   rows[static_cast<std::size_t>(wanted)].front() != arg(1)) {
                ++wanted;
            }
            // Sends real Down keys instead of setting the index. It moves downwards only, so the
            // wanted row must lie at or below the current one: from "All Access" at 0 to "No
            // Access" at 1 takes one key.
            while (combo->currentIndex() < wanted) {
                QTest::keyClick(combo, Qt::Key_Down);
            }
        } else if (step.verb == "select" || step.verb == "rightclick" ||
                   step.verb == "doubleclick") {
            auto* table = static_cast<QTableWidget*>(qtControlWidget(window_, arg(0)));
            // Steps count rows from 1 and Qt from 0, so row 3 becomes 2 and row 0 becomes -1,
            // which picks the point below the rows.
            const int row = std::stoi(arg(1)) - 1;
            // Without a third argument the click goes to the first column; "doubleclick ?List 3 2"
            // gives Qt column 1.
            const int column = step.arguments.size() > 2 ? std::stoi(arg(2)) - 1 : 0;
            // Row 0 of a step is the empty space below the rows.
            const QPoint at = row < 0 ? QPoint(5, table->viewport()->height() - 3)
                                      : table->visualItemRect(table->item(row, column)).center();
            // The clicks go to the viewport because a Qt item view takes its mouse input there,
            // and visualItemRect gives its rectangle in viewport coordinates.
            if (step.verb == "doubleclick") {
                QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(table->viewport(),
                                  step.verb == "rightclick" ? Qt::RightButton : Qt::LeftButton, {},
                                  at);
            }
        } else if (step.verb == "key") {
            pressKey(parseKey(arg(0)));
        } else if (step.verb == "drag") {
            auto* table = qtControlWidget(window_, arg(0));
            // The scroll bar is searched for from the table's parent, as it is not looked up by a
            // control name of its own.
            auto* bar = table->parentWidget()->findChild<QScrollBar*>();
            // The order imitates a drag: QScrollBar reports sliderMoved only while the slider is
            // down, and letting go at the end reports the release.
            bar->setSliderDown(true);
            bar->setSliderPosition(std::stoi(arg(1)));
            bar->setSliderDown(false);
        } else if (step.verb == "escape") {
            pressKey(plainKey(KeyCode::Escape));
        } else if (step.verb == "close") {
            // Closing the widget sends it the same kind of close event as a click on the close
            // box.
            qtWindowWidget(window_)->close();
        } else if (step.verb == "timer") {
            // The window's own timer (10 ms) fires while the event loop runs.
            QTest::qWait(30);
        } else {
            ADD_FAILURE() << "the Qt driver has no step " << step.verb;
        }
    }

  private:
    // Sends the key to the control that has the window's focus, so its effect depends on the steps
    // before it: "key c" reaches the list because "select ?List 1" came first.
    void pressKey(const Key& key) {
        // Covers the named keys that the scenarios use. A new scenario with another named key must
        // add it here, since at() throws for a missing one. Key_Return is the main Enter key; Qt
        // has a separate code for the one on the keypad.
        static const std::map<KeyCode, int> kQtKeys{
            {KeyCode::Enter, Qt::Key_Return},  {KeyCode::Escape, Qt::Key_Escape},
            {KeyCode::Up, Qt::Key_Up},         {KeyCode::Down, Qt::Key_Down},
            {KeyCode::PageUp, Qt::Key_PageUp}, {KeyCode::PageDown, Qt::Key_PageDown},
            {KeyCode::Home, Qt::Key_Home},     {KeyCode::End, Qt::Key_End},
            {KeyCode::F8, Qt::Key_F8},         {KeyCode::Insert, Qt::Key_Insert},
            {KeyCode::F4, Qt::Key_F4},
        };
        Qt::KeyboardModifiers modifiers;
        if ((key.modifiers & kCtrl) != 0) {
            modifiers |= Qt::ControlModifier;
        }
        if ((key.modifiers & kAlt) != 0) {
            modifiers |= Qt::AltModifier;
        }
        QWidget* target = qtControlWidget(window_, window_.focus());
        // A character key has no entry in the table and goes out as the character itself.
        if (key.code == KeyCode::Character) {
            QTest::keyClick(target, key.character, modifiers);
        } else {
            // The table holds plain ints, so the cast is needed to choose the overload that takes
            // a Qt key.
            QTest::keyClick(target, static_cast<Qt::Key>(kQtKeys.at(key.code)), modifiers);
        }
    }

    // Not owned. The test declares the window before the driver, so the window is destroyed after
    // it.
    Window& window_;
    std::vector<UiScriptStep> steps_;
    // Index of the step to perform next; equal to the number of steps once all are done.
    std::size_t next_ = 0;
};

// A backend keeps a key from its widget exactly when the window acts on it: every key the window
// wants queues an event, and every other key queues none (the widget has it then).
TEST(WindowKeys, WantsExactlyTheKeysItActsOn) {
    // Pairs near misses with keys that may be wanted: F8 with and without Ctrl, where only Ctrl+F8
    // is alerted, and 'b', which is no access letter in testWindow().
    const std::vector<Key> keys = {
        plainKey(KeyCode::Enter),
        plainKey(KeyCode::Escape),
        ctrlKey(KeyCode::Escape),
        plainKey(KeyCode::Insert),
        ctrlKey(KeyCode::Insert),
        ctrlKey(KeyCode::F8),
        plainKey(KeyCode::F8),
        plainKey(KeyCode::Up),
        plainKey(KeyCode::Down),
        plainKey(KeyCode::PageUp),
        plainKey(KeyCode::PageDown),
        plainKey(KeyCode::Home),
        plainKey(KeyCode::End),
        plainKey(KeyCode::Left),
        plainKey(KeyCode::Tab),
        plainKey(KeyCode::Space),
        Key{KeyCode::Character, kNoModifier, 'b'},
        Key{KeyCode::Character, kCtrl, 'b'},
        Key{KeyCode::Character, kAlt, 'b'},
        ctrlKey(KeyCode::Enter),
    };
    // The empty value stands for a window on which setFocus is not called; the others are an
    // entry, a list and a button. Four cases with 20 keys make 80 windows.
    for (const std::optional<std::string>& focus :
         {std::optional<std::string>{}, std::optional<std::string>{"?Name"},
          std::optional<std::string>{"?List"}, std::optional<std::string>{"?Cancel"}}) {
        for (const Key& key : keys) {
            // A new window for each pair, because events left from the previous key would make
            // hasEvents() true.
            Window window(testWindow());
            if (focus) {
                window.setFocus(*focus);
            }
            // Asked before the key is given, since userKey may change the state on which the
            // answer depends.
            const bool wanted = window.wantsKey(key);
            window.userKey(key);
            EXPECT_EQ(wanted, window.hasEvents())
                << keyName(key) << " with the focus on " << focus.value_or("nothing");
        }
    }
}

class WindowScenario : public ::testing::TestWithParam<ScenarioCase> {};

// Runs the same loop for both backends; they differ in where the input comes from and in the final
// check that the script is used up.
TEST_P(WindowScenario, GivesTheExpectedEventsAndState) {
    const auto& [backend, scenario] = GetParam();
    // Stays empty in a Qt run. Being declared before the window, the script outlives it.
    std::optional<ScopedUiScript> script;
    if (backend == Backend::Scripted) {
        script.emplace(scenario.steps);
    }
    Window window(testWindow(scenario.timerHundredths));
    QtDriver driver(window, parseUiScript(scenario.steps));
    if (backend == Backend::Qt) {
        // The hook refers to a local driver, so it must be removed before this test returns. It is
        // set before open() so that it is in place for the first wait.
        setQtWaitHook([&driver] { driver.next(); });
    }
    window.open();
    fillWindow(window);
    scenario.setup(window);
    std::vector<std::string> events;
    // nextEvent() gives an empty value once the window is finished, which ends the loop.
    while (auto event = window.nextEvent()) {
        events.push_back(describeEvent(*event));
        // Runs before the next event is asked for, so a close or a refusal applies to the event
        // just recorded.
        scenario.react(window, *event);
        // Stops a window that goes on giving events. The longest expected list has 13, so 50
        // leaves ample room.
        if (events.size() > 50) {
            ADD_FAILURE() << "the window does not stop";
            window.close();
        }
    }
    // Cleared before the driver is destroyed, so that a window in a later test cannot call it.
    setQtWaitHook({});
    EXPECT_EQ(events, scenario.events);
    scenario.check(window);
    // Steps left over mean that the window closed too early, even if the events recorded so far
    // look right.
    if (backend == Backend::Scripted) {
        EXPECT_NO_THROW(expectUiScriptConsumed());
    }
}

std::vector<ScenarioCase> allCases() {
    std::vector<ScenarioCase> cases;
    // Puts each scenario in the list once per backend, so a new entry in scenarios() is tested on
    // both without further work.
    for (const auto backend : {Backend::Scripted, Backend::Qt}) {
        for (auto& scenario : scenarios()) {
            cases.push_back(ScenarioCase{backend, scenario});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowScenario, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<ScenarioCase>& param) {
                             // Builds names such as "Qt_ThumbDrag". GoogleTest wants them unique
                             // and made of letters, digits and underscores, so the scenario names
                             // must keep to that too.
                             return std::string(param.param.backend == Backend::Qt ? "Qt"
                                                                                   : "Scripted") +
                                    "_" + param.param.scenario.name;
                         });

}  // namespace
}  // namespace warden::runtime
