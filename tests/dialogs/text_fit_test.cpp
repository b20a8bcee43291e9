// Every window of the library, opened with real widgets on the offscreen platform with its
// default texts and with the texts of each shipped language file, each in the default font and
// in a larger one: no caption, prompt, button, radio, group title, drop-down row or column
// heading is wider than its control, no control lies beyond the window's edge, and no two
// controls of a window (nor two items of the user browse's context menu) share an access letter.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dialogs/about.h"
#include "dialogs/access_grid.h"
#include "dialogs/browse_list.h"
#include "dialogs/change_login.h"
#include "dialogs/change_password.h"
#include "dialogs/lock_screen.h"
#include "dialogs/login.h"
#include "dialogs/password_reset.h"
#include "dialogs/security_policy.h"
#include "dialogs/user_browse.h"
#include "dialogs/user_form.h"
#include "dialogs/user_picker.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"
#include "security/scrambler.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/dialogs/qt_window_walk.h"

namespace warden::dialogs {
namespace {

using runtime::ControlKind;

// The window whose rights the access grid sets.
constexpr const char* kGridProcedure = "INVOICES";

// Measures in the widget's own font, so a larger font set for the windows counts. Trailing blanks
// and access marks are taken out first, and the code page 1252 bytes become Unicode, so that the
// width is that of the text as read.
int textWidth(const QWidget& widget, const std::string& text) {
    return widget.fontMetrics().horizontalAdvance(
        runtime::fromCp1252(runtime::withoutAccessMarks(runtime::trimRight(text))));
}

// What does not fit in one window, one line per text.
std::vector<std::string> overflows(const runtime::Window& window) {
    std::vector<std::string> found;
    // A text exactly as wide as its room fits; only a larger need is reported. The line names
    // window, control and both widths, enough to find the place without running the test again.
    const auto report = [&](const std::string& control, const std::string& text, int needed,
                            int room) {
        if (needed > room) {
            found.push_back(window.definition().name + " " + control + " \"" + text + "\" needs " +
                            std::to_string(needed) + " px, has " + std::to_string(room));
        }
    };
    for (const auto& control : window.definition().controls) {
        const std::size_t index = window.indexOf(control.name);
        const runtime::ControlState& state = window.state(index);
        QWidget* widget = runtime::qtControlWidget(window, control.name);
        // A control without a widget, or one not on screen now, has nothing a user could see cut
        // off.
        if (widget == nullptr || !widget->isVisible()) {
            continue;
        }
        const QStyle& style = *widget->style();
        const std::string& text = state.text;
        switch (control.kind) {
            case ControlKind::Prompt:
            case ControlKind::Text:
                // `contentsRect` leaves out the label's frame and margins, so only the room for
                // the text itself is compared.
                report(control.name, text, textWidth(*widget, text),
                       static_cast<QLabel*>(widget)->contentsRect().width());
                break;
            case ControlKind::Button:
                // The need is the text plus the style's button margin, counted once, and a frame
                // on each side. It is compared with the full width of the button, which includes
                // these.
                report(control.name, text,
                       textWidth(*widget, text) + style.pixelMetric(QStyle::PM_ButtonMargin) +
                           2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth),
                       widget->width());
                break;
            case ControlKind::Radio:
                // The round indicator and the gap after it stand beside the text and use up part
                // of the control's width.
                report(control.name, text,
                       textWidth(*widget, text) +
                           style.pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                           style.pixelMetric(QStyle::PM_RadioButtonLabelSpacing),
                       widget->width());
                break;
            case ControlKind::OptionGroup:
                report(
                    control.name, text,
                    textWidth(*widget, text) + 2 * style.pixelMetric(QStyle::PM_DefaultFrameWidth),
                    widget->width());
                break;
            case ControlKind::DropList: {
                auto* combo = static_cast<QComboBox*>(widget);
                // Every row is measured, not just the current one, because each may become the
                // text shown in the closed box.
                for (int row = 0; row < combo->count(); ++row) {
                    QStyleOptionComboBox option;
                    option.initFrom(combo);
                    const QSize content(
                        combo->fontMetrics().horizontalAdvance(combo->itemText(row)),
                        combo->fontMetrics().height());
                    // The style adds its frame and arrow to the bare text size, so the result can
                    // be compared with the whole width of the box.
                    report(control.name, runtime::toCp1252(combo->itemText(row)),
                           style.sizeFromContents(QStyle::CT_ComboBox, &option, content, combo)
                               .width(),
                           combo->width());
                }
                break;
            }
            case ControlKind::List: {
                auto* table = static_cast<QTableWidget*>(widget);
                const auto& columns = state.columns.columns;
                for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
                    const std::string& heading = columns[static_cast<std::size_t>(c)].heading;
                    const QTableWidgetItem* item = table->horizontalHeaderItem(c);
                    // A header whose text differs from the defined heading, for example because it
                    // was shortened to fit, must count as a failure. Measuring the shortened text
                    // would hide that, so the need becomes INT32_MAX, which is more than any
                    // column offers, and the message shows 2147483647 px.
                    const bool whole =
                        item != nullptr && item->text() == runtime::fromCp1252(heading);
                    report(control.name + " column " + std::to_string(c + 1), heading,
                           whole ? table->horizontalHeader()->fontMetrics().horizontalAdvance(
                                       runtime::fromCp1252(heading))
                                 : INT32_MAX,
                           runtime::headingRoom(*table, c));
                }
                // The group titles are labels outside the table, under the same parent.
                // `findChildren` searches recursively, so each label below that parent is measured
                // here, at whatever depth.
                for (const QLabel* group : table->parentWidget()->findChildren<QLabel*>()) {
                    report(control.name + " group", runtime::toCp1252(group->text()),
                           group->fontMetrics().horizontalAdvance(group->text()),
                           group->contentsRect().width());
                }
                break;
            }
            default:
                break;
        }
    }
    return found;
}

// The access letter of a caption: the character after a single "&", in upper case; none
// without one.
std::optional<char> accessLetter(std::string_view caption) {
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] == '&') {
                ++i;
                continue;
            }
            return security::upperCase(std::string(1, caption[i + 1])).front();
        }
    }
    return std::nullopt;
}

// The captions among `captions` whose access letter another one has too, one line per clash.
std::vector<std::string> letterClashes(const std::string& where,
                                       const std::vector<std::string>& captions) {
    std::vector<std::string> found;
    std::map<char, std::string> taken;
    for (const std::string& caption : captions) {
        if (const auto letter = accessLetter(caption)) {
            const auto [first, added] = taken.emplace(*letter, caption);
            if (!added) {
                found.push_back(where + ": \"" + first->second + "\" and \"" + caption +
                                "\" share the access letter " + std::string(1, *letter));
            }
        }
    }
    return found;
}

// The access letters of a window: those of its visible, captioned controls.
std::vector<std::string> accessLetterClashes(const runtime::Window& window) {
    std::vector<std::string> captions;
    for (const auto& control : window.definition().controls) {
        QWidget* widget = runtime::qtControlWidget(window, control.name);
        const bool captioned =
            control.kind == ControlKind::Prompt || control.kind == ControlKind::Button ||
            control.kind == ControlKind::OptionGroup || control.kind == ControlKind::Radio;
        if (captioned && widget != nullptr && widget->isVisible()) {
            captions.push_back(window.state(window.indexOf(control.name)).text);
        }
    }
    return letterClashes(window.definition().name, captions);
}

// Every control within the window: none reaches beyond its right or bottom edge.
std::vector<std::string> beyondTheEdge(const runtime::Window& window) {
    std::vector<std::string> found;
    const QWidget* top = runtime::qtWindowWidget(window);
    for (const auto& control : window.definition().controls) {
        const QWidget* widget = runtime::qtControlWidget(window, control.name);
        if (widget == nullptr || !widget->isVisible()) {
            continue;
        }
        const QRect placed(widget->mapTo(top, QPoint(0, 0)), widget->size());
        if (!top->rect().contains(placed)) {
            found.push_back(window.definition().name + " " + control.name +
                            " lies beyond the "
                            "window's edge");
        }
    }
    return found;
}

// A font, and the shipped language file whose texts the windows show (none: the defaults).
struct FitCase {
    runtime::FontSpec font;
    std::string language;  // "German": the INI form of languages/German.ini
    std::string code;      // its language code, the regional language of WIN.INI for the captions
};

// GoogleTest finds this function by its name and the argument's namespace and uses it to show the
// parameter in its messages, for example "Arial 10 German".
void PrintTo(const FitCase& fit, std::ostream* out) {
    *out << fit.font.name << " " << fit.font.size << (fit.language.empty() ? "" : " ")
         << fit.language;
}

class TextFitTest : public test::DialogFixture, public ::testing::WithParamInterface<FitCase> {
  protected:
    // The text lookups go to the base class, which is built before the body runs, so they are
    // chosen here from the parameter. A case without a language uses the fixed texts and an empty
    // caption lookup.
    TextFitTest()
        : DialogFixture(
              GetParam().language.empty() ? security::test::fixedText : security::lookUpWithGetText,
              GetParam().language.empty() ? security::CaptionLookup{}
                                          : security::captionWithGetText) {
        runtime::removeUiScript();
        if (!GetParam().language.empty()) {
            // The language file goes into the system directory, whose path is short enough for
            // PROJECTINI's 64 characters.
            const std::filesystem::path system(std::getenv("WINDIR"));
            const std::string file = GetParam().language + ".ini";
            // Overwriting matters when the file is already there: without the option `copy_file`
            // throws.
            std::filesystem::copy_file(std::filesystem::path(LANGUAGES_DIR) / file, system / file,
                                       std::filesystem::copy_options::overwrite_existing);
            // The stream is a temporary, so the file is written and closed at the end of this
            // statement, before anything reads it. For German it holds "sLanguage=deu" under
            // [Intl]. Any former content is replaced.
            std::ofstream(system / "WIN.INI") << "[Intl]\nsLanguage=" << GetParam().code << "\n";
            // Only the file name is passed, such as "German.ini", without its directory.
            state().setLanguage(file);
        }
        const runtime::FontSpec& font = GetParam().font;
        core().appearance().setFont(font.name, font.size, std::nullopt, std::nullopt);
        // Users as a small firm has them (their pictures go into the README): the lists are
        // full, the grid holds Operators with rights of every kind, and names are in code
        // page 1252.
        boss = addUser("mhughes", "Margaret", "Hughes", store::kSupervisor);
        const std::int32_t invoices = *core().names().procedureNumber(app, kGridProcedure);
        struct Person {
            const char* login;
            const char* first;
            const char* surname;
            std::int32_t level;
            std::int32_t invoiceRights;
            std::int32_t workgroup;
        };
        // \xFC is the u with two dots in code page 1252. A hex escape takes in every hex digit
        // that follows, so it works here because "r" and "l" are none; before a letter from a to f
        // the literal would have to be split. The rights are bit masks: one bit, four bits and all
        // eight are set among the three Operators.
        const Person people[] = {
            {"oberger", "Olaf", "Berger", store::kOperator, 0b0001'0111, 2},
            {"jmuller", "J\xFCrgen", "M\xFCller", store::kOperator, 0b0000'0001, 2},
            {"cdubois", "Claire", "Dubois", store::kOperator, 0b1111'1111, 3},
            {"tfischer", "Tom", "Fischer", store::kInquirer, 0, 0},
            {"sbrandt", "Sabine", "Brandt", store::kNoAccess, 0, 0},
        };
        for (const Person& person : people) {
            const std::int16_t number =
                addUser(person.login, person.first, person.surname, person.level);
            core().access().setWorkgroup(app, number, person.workgroup);
            // Only Operators get a rights entry for the procedure; the Inquirer and the user
            // without access keep none.
            if (person.level == store::kOperator) {
                putAccess(app, number, invoices, person.invoiceRights);
                // 0 stands for "none yet", so the first Operator, Olaf Berger, is kept and later
                // ones do not replace him.
                if (changed == 0) {
                    changed = number;
                }
            }
        }
        // The session starts last, when the users and their rights are stored.
        logIn(boss, store::kSupervisor, "mhughes");
    }
    // Empties the hook even if `dialog` threw; it refers to locals of checkEveryWindowOf().
    ~TextFitTest() override { runtime::setQtWaitHook({}); }

    // Runs `dialog`; every window it shows is checked once and then closed.
    static std::set<std::string> checkEveryWindowOf(const std::function<void()>& dialog) {
        return test::checkEveryWindowOf(dialog, [](const runtime::Window& window) {
            std::vector<std::string> problems = overflows(window);
            for (auto* more : {accessLetterClashes, beyondTheEdge}) {
                const std::vector<std::string> found = more(window);
                problems.insert(problems.end(), found.begin(), found.end());
            }
            return problems;
        });
    }

    std::int16_t boss = 0;
    std::int16_t changed = 0;  // the user the Supervisor changes in the user form
};

TEST_P(TextFitTest, EveryWindowOfTheLibrary) {
    std::set<std::string> windows;
    const auto add = [&](const std::set<std::string>& checked) {
        windows.insert(checked.begin(), checked.end());
    };
    add(checkEveryWindowOf([&] { showAbout(core()); }));
    add(checkEveryWindowOf([&] { run(runUserForm, security::WindowRequest::Insert); }));
    // The user changed is locked out, so that the form shows its Unlock button and the time.
    security::PasswordRules rules;
    rules.lockFailures = 1;
    rules.lockMinutes = 30;
    store::TableError failure;
    ASSERT_TRUE(core().policy().save(app, security::PolicyChange{rules, std::nullopt}, failure));
    runtime::installUiScript("");
    loginText(core(), "SALES", "oberger", "wrong", WD_LOGIN_GIVEN | WD_LOGIN_NO_WINDOW);
    runtime::removeUiScript();
    logIn(boss, store::kSupervisor, "mhughes");
    holdUser(changed);
    add(checkEveryWindowOf([&] { run(runUserForm, security::WindowRequest::Change); }));
    add(checkEveryWindowOf([&] { askResetPassword(core(), "oberger", 12); }));
    add(checkEveryWindowOf([&] { securityPolicy(core(), app); }));
    add(checkEveryWindowOf([&] { run(runUserPicker, security::WindowRequest::Select); }));
    add(checkEveryWindowOf([&] { lockScreen(core(), app); }));
    add(checkEveryWindowOf([&] { changePassword(core(), app); }));
    add(checkEveryWindowOf([&] { changeLogin(core(), app); }));
    add(checkEveryWindowOf([&] { loginText(core(), "SALES", {}, {}, 0); }));
    logIn(boss, store::kSupervisor, "mhughes");  // the cancelled login above ended the session
    add(checkEveryWindowOf([&] { operatorBrowse(core(), app); }));
    // The demo's five codes (its picture is the README's), then eight of the kind a host passes.
    add(checkEveryWindowOf(
        [&] { setAccess(core(), app, kGridProcedure, "Use|Add|Change|Delete|Print"); }));
    add(checkEveryWindowOf([&] {
        setAccess(core(), app, kGridProcedure, "Use|Add|Change|Delete|Print|Post|Void|Export");
    }));
    for (const bool selectMode : {false, true}) {
        const std::string menu = contextMenuText(state(), false, selectMode);
        std::vector<std::string> items;
        for (std::size_t start = 0; start <= menu.size();) {
            const std::size_t bar = std::min(menu.find('|', start), menu.size());
            items.push_back(menu.substr(start, bar - start));
            start = bar + 1;
        }
        for (const std::string& clash : letterClashes("the user browse's context menu", items)) {
            ADD_FAILURE() << clash;
        }
    }
    EXPECT_EQ(windows,
              (std::set<std::string>{
                  "WD_ABOUT$WINDOW", "WD_OPERATORFORM$FORMWINDOW", "WD_PICKOPERATOR$WINDOW",
                  "WD_LOCKSCREEN$WINDOW", "WD_CHANGEPASSWORD$WINDOW", "WD_CHANGELOGIN$WINDOW",
                  "WD_LOGIN$WINDOW", "WD_OPERATORBROWSE$BROWSEWINDOW", "WD_SETACCESS$WINDOW",
                  "WD_RESETPASSWORD$WINDOW", "WD_SECURITYPOLICY$WINDOW"}));
}

// The language code a shipped language file names in its section "Intl" (as its UTF-8 source
// holds it).
std::string languageCode(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("sLanguage=")) {
            return line.substr(std::string_view("sLanguage=").size());
        }
    }
    return {};
}

// Both fonts, each with the defaults and with every shipped language file.
std::vector<FitCase> fitCases() {
    std::vector<std::pair<std::string, std::string>> languages{{"", ""}};
    for (const auto& entry : std::filesystem::directory_iterator(LANGUAGES_SOURCE_DIR)) {
        if (entry.path().extension() == ".ini") {
            languages.emplace_back(entry.path().stem().string(), languageCode(entry.path()));
        }
    }
    std::sort(languages.begin(), languages.end());
    std::vector<FitCase> cases;
    for (const int size : {10, 14}) {
        for (const auto& [language, code] : languages) {
            cases.push_back(FitCase{runtime::FontSpec{"Arial", size, 0, 0}, language, code});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FontsAndLanguages, TextFitTest, ::testing::ValuesIn(fitCases()),
                         [](const auto& fit) {
                             return "Arial" + std::to_string(fit.param.font.size) + "_" +
                                    (fit.param.language.empty() ? std::string("Defaults")
                                                                : fit.param.language);
                         });

}  // namespace
}  // namespace warden::dialogs
