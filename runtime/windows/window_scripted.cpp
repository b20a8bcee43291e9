// The scripted backend of windows; see window_scripted.h and docs/ui-script.md.
#include "runtime/windows/window_scripted.h"

#include <charconv>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/text.h"
#include "runtime/windows/idle_watch.h"
#include "runtime/windows/ui_script.h"

namespace warden::runtime {
namespace {

std::optional<int> readInt(std::string_view text) {
    int number = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return number;
}

std::optional<ScrollKind> scrollKindFromName(std::string_view name) {
    for (const auto kind : {ScrollKind::LineUp, ScrollKind::LineDown, ScrollKind::PageUp,
                            ScrollKind::PageDown, ScrollKind::Top, ScrollKind::Bottom}) {
        if (equalsIgnoringAsciiCase(name, scrollKindName(kind))) {
            return kind;
        }
    }
    return std::nullopt;
}

std::function<void(Window&)>& waitHook() {
    static std::function<void(Window&)> hook;
    return hook;
}

// A masked entry's value as it may be shown in a record or a message.
std::string masked(std::string_view value) {
    return std::string(value.size(), '*');
}

class ScriptedView final : public WindowView {
  public:
    explicit ScriptedView(Window& window) : window_(window) {}

    void show() override { recordUiShown(windowEntry("open")); }

    void waitForEvent() override {
        if (waitHook()) {
            waitHook()(window_);
            if (!window_.isOpen() || window_.hasEvents()) {
                return;
            }
        }
        recordWhatItShows();
        const auto shown = windowEntry("waiting");
        step_ = takeUiStep(
            {"type", "press", "choose", "select", "rightclick", "doubleclick", "key", "scroll",
             "drag", "focus", "timer", "idle", "close", "escape", "shutdown", "expect"},
            shown);
        apply();
    }

    void windowChanged() override {}
    void controlChanged(std::size_t) override {}
    void focusChanged(std::size_t) override {}

    int pageSize(std::size_t index) override {
        return scriptedPageSize(window_.definition().controls[index], window_.state(index));
    }

    int popupMenu(const std::vector<MenuItem>& items) override {
        UiRecordEntry entry{"menu", {{"window", window_.definition().name}}};
        std::string all;
        for (std::size_t i = 0; i < items.size(); ++i) {
            all += (i == 0 ? "" : "|") + std::string(items[i].enabled ? "" : "~") + items[i].text;
        }
        entry.details.emplace_back("items", all);
        const auto step = takeUiStep({"menu"}, entry);
        int chosen = 0;
        if (step.arguments.size() != 1) {
            failUiScript(
                failure(step, "menu takes one argument: an item number, a caption or none"));
        }
        const auto& argument = step.arguments.front();
        if (const auto number = readInt(argument)) {
            chosen = *number;
        } else if (argument != "none") {
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (equalsIgnoringAsciiCase(withoutAccessMarks(items[i].text),
                                            withoutAccessMarks(argument))) {
                    chosen = static_cast<int>(i) + 1;
                }
            }
            if (chosen == 0) {
                failUiScript(
                    failure(step, "the menu has no item " + argument + "; it shows " + all));
            }
        }
        if (chosen < 0 || chosen > static_cast<int>(items.size()) ||
            (chosen > 0 && !items[static_cast<std::size_t>(chosen - 1)].enabled)) {
            failUiScript(
                failure(step, "item " + argument + " cannot be chosen; the menu shows " + all));
        }
        entry.details.emplace_back("chosen", std::to_string(chosen));
        recordUiShown(std::move(entry));
        return chosen;
    }

    void beep() override {
        recordUiShown(UiRecordEntry{"beep", {{"window", window_.definition().name}}});
    }
    void setWaitCursor(bool) override {}
    void closing() override { recordUiShown(windowEntry("close")); }
    void eventQueued() override {}

  private:
    UiRecordEntry windowEntry(std::string_view event) const {
        UiRecordEntry entry{"window",
                            {{"name", window_.definition().name},
                             {"title", window_.title()},
                             {"event", std::string(event)}}};
        if (event == "waiting") {
            entry.details.emplace_back("focus", window_.focus());
        } else if (event == "open") {
            entry.details.emplace_back("texts", shownTexts());
        }
        return entry;
    }

    // When the window waits for its user and shows other texts or list cells than it last
    // recorded (the first time: as the user first sees it, its dialog having made its first
    // display), records event "shows" with them.
    void recordWhatItShows() {
        std::string texts = shownTexts();
        std::string cells = shownCells();
        if (recordedShows_ && texts == recordedTexts_ && cells == recordedCells_) {
            return;
        }
        recordedShows_ = true;
        recordedTexts_ = texts;
        recordedCells_ = cells;
        UiRecordEntry entry{"window",
                            {{"name", window_.definition().name},
                             {"title", window_.title()},
                             {"event", "shows"},
                             {"texts", std::move(texts)},
                             {"cells", std::move(cells)}}};
        recordUiShown(std::move(entry));
    }

    // The cells the visible lists and drop-down lists show, row by row, as their columns'
    // pictures show them without the blanks round them, joined by "|".
    std::string shownCells() const {
        std::string cells;
        bool first = true;
        const auto& controls = window_.definition().controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlState& state = window_.state(i);
            if (state.hidden || (controls[i].kind != ControlKind::List &&
                                 controls[i].kind != ControlKind::DropList)) {
                continue;
            }
            for (const ListRow& row : state.rows) {
                for (const std::string& cell : rowTexts(state.columns, row)) {
                    cells += (first ? "" : "|") + std::string(trim(cell));
                    first = false;
                }
            }
        }
        return cells;
    }

    // The captions, prompts, fixed texts, group headings and list column headings (then the
    // headings of the lists' groups of columns) the window shows, in definition order, without
    // access marks, joined by "|". Values of entries never appear.
    std::string shownTexts() const {
        std::string texts;
        const auto& controls = window_.definition().controls;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            const ControlState& state = window_.state(i);
            const ControlKind kind = controls[i].kind;
            const bool captioned = kind == ControlKind::Prompt || kind == ControlKind::Text ||
                                   kind == ControlKind::Button ||
                                   kind == ControlKind::OptionGroup || kind == ControlKind::Radio;
            if (state.hidden) {
                continue;
            }
            const auto add = [&texts](std::string_view text) {
                const std::string shown(trimRight(withoutAccessMarks(text)));
                if (!shown.empty()) {
                    texts += (texts.empty() ? "" : "|") + shown;
                }
            };
            if (captioned) {
                add(state.text);
            } else if (kind == ControlKind::List) {
                for (const auto& column : state.columns.columns) {
                    add(column.heading);
                }
                for (const auto& group : state.columns.groups) {
                    add(group.heading);
                }
            }
        }
        return texts;
    }

    // True when the step's first argument names a masked entry of this window.
    bool namesMaskedEntry(const UiScriptStep& step) const {
        if (step.arguments.empty()) {
            return false;
        }
        for (const auto& control : window_.definition().controls) {
            if (control.name == step.arguments.front()) {
                return control.masked;
            }
        }
        return false;
    }

    // The step as a message may show it: what it types into or expects of a masked entry
    // shows as asterisks.
    std::string shownStep(const UiScriptStep& step) const {
        if (!namesMaskedEntry(step)) {
            return step.toText();
        }
        UiScriptStep shown = step;
        const std::size_t secret = step.verb == "type" ? 1 : step.verb == "expect" ? 2 : 0;
        if (secret > 0 && secret < shown.arguments.size()) {
            shown.arguments[secret] = masked(shown.arguments[secret]);
        }
        return shown.toText();
    }

    std::string failure(const UiScriptStep& step, const std::string& why) const {
        std::string message = "UI script step \"" + shownStep(step) + "\"";
        if (step.line > 0) {
            message += " (line " + std::to_string(step.line) + ")";
        }
        message += " does not fit window " + window_.definition().name + " (\"" + window_.title() +
                   "\"): " + why;
        return message;
    }

    [[noreturn]] void fail(const std::string& why) const { failUiScript(failure(step_, why)); }

    const std::string& argument(std::size_t index, std::string_view what) const {
        if (index >= step_.arguments.size()) {
            fail("it lacks " + std::string(what));
        }
        return step_.arguments[index];
    }

    std::size_t control(std::size_t argumentIndex, std::initializer_list<ControlKind> kinds) const {
        const auto& name = argument(argumentIndex, "a control name");
        const auto& controls = window_.definition().controls;
        std::size_t index = controls.size();
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (equalsIgnoringAsciiCase(controls[i].name, name)) {
                index = i;
            }
        }
        if (index == controls.size()) {
            std::string names;
            for (const auto& c : controls) {
                names += (names.empty() ? "" : ", ") + c.name;
            }
            fail("it has no control " + name + " (it has " + names + ")");
        }
        bool kindFits = kinds.size() == 0;
        std::string expected;
        for (const auto kind : kinds) {
            kindFits = kindFits || controls[index].kind == kind;
            expected += (expected.empty() ? "" : " or ") + std::string(controlKindName(kind));
        }
        if (!kindFits) {
            fail(name + " is a " + std::string(controlKindName(controls[index].kind)) + ", not a " +
                 expected);
        }
        return index;
    }

    std::size_t usableControl(std::size_t argumentIndex,
                              std::initializer_list<ControlKind> kinds) const {
        const auto index = control(argumentIndex, kinds);
        const auto& state = window_.state(index);
        const auto& definition = window_.definition().controls[index];
        if (state.hidden) {
            fail(definition.name + " is hidden");
        }
        if (!state.enabled) {
            fail(definition.name + " is disabled");
        }
        if (definition.kind == ControlKind::Radio) {
            const auto group = window_.indexOf(definition.group);
            if (window_.state(group).hidden || !window_.state(group).enabled) {
                fail("the option group " + definition.group + " of " + definition.name +
                     " is hidden or disabled");
            }
        }
        return index;
    }

    int rowArgument(std::size_t list, std::size_t argumentIndex) const {
        const auto& text = argument(argumentIndex, "a row number");
        const auto row = readInt(text);
        const int rows = static_cast<int>(window_.state(list).rows.size());
        if (!row || *row < 1 || *row > rows) {
            fail(window_.definition().controls[list].name + " has no row " + text + " (it shows " +
                 std::to_string(rows) + ")");
        }
        return *row;
    }

    int columnArgument(std::size_t argumentIndex) const {
        if (argumentIndex >= step_.arguments.size()) {
            return 1;
        }
        const auto column = readInt(step_.arguments[argumentIndex]);
        if (!column || *column < 1) {
            fail("\"" + step_.arguments[argumentIndex] + "\" is not a column number");
        }
        return *column;
    }

    void apply() {
        const auto& verb = step_.verb;
        if (verb == "type") {
            const auto index = usableControl(0, {ControlKind::Entry});
            window_.userFocus(index);
            window_.userEdited(index,
                               step_.arguments.size() > 1 ? step_.arguments[1] : std::string{});
        } else if (verb == "press") {
            window_.userPress(usableControl(0, {ControlKind::Button, ControlKind::Region}));
        } else if (verb == "choose") {
            choose();
        } else if (verb == "select" || verb == "rightclick" || verb == "doubleclick") {
            const auto list = usableControl(0, {ControlKind::List});
            const int row = verb == "rightclick" && argument(1, "a row number") == "0"
                                ? 0
                                : rowArgument(list, 1);
            const int column = columnArgument(2);
            if (verb == "doubleclick") {
                window_.userDoubleClickRow(list, row, column);
            } else {
                window_.userClickRow(list, row, column, verb == "rightclick");
            }
        } else if (verb == "key") {
            Key key;
            try {
                key = parseKey(argument(0, "a key name"));
            } catch (const std::invalid_argument& error) {
                fail(error.what());
            }
            if (step_.arguments.size() > 1) {
                window_.userFocus(usableControl(1, {}));
            }
            window_.userKey(key);
        } else if (verb == "scroll") {
            const auto list = usableControl(0, {ControlKind::List});
            const auto kind = scrollKindFromName(argument(1, "a scroll kind"));
            if (!kind) {
                fail("\"" + step_.arguments[1] +
                     "\" is not lineup, linedown, pageup, pagedown, top or bottom");
            }
            window_.userScroll(list, *kind);
        } else if (verb == "drag") {
            const auto list = usableControl(0, {ControlKind::List});
            if (!window_.state(list).scrollBarShown) {
                fail(step_.arguments[0] + " shows no scroll bar");
            }
            const auto position = readInt(argument(1, "a thumb position"));
            if (!position || *position < 0 || *position > 100) {
                fail("the thumb position must be 0 to 100");
            }
            window_.userDragThumb(list, *position);
        } else if (verb == "focus") {
            window_.userFocus(usableControl(0, {}));
        } else if (verb == "timer") {
            if (window_.definition().timerHundredths <= 0) {
                fail("it has no timer");
            }
            window_.timerFired();
        } else if (verb == "idle") {
            recordUiShown(UiRecordEntry{"idle",
                                        {{"window", window_.definition().name},
                                         {"armed", idleWatchArmed() ? "yes" : "no"}}});
            idlePeriodPassed();
        } else if (verb == "close") {
            window_.userClose(CloseReason::CloseBox);
        } else if (verb == "escape") {
            window_.userKey(plainKey(KeyCode::Escape));
        } else if (verb == "shutdown") {
            window_.userClose(CloseReason::SystemShutdown);
        } else if (verb == "expect") {
            expect();
        }
    }

    void choose() {
        const auto index =
            control(0, {ControlKind::OptionGroup, ControlKind::Radio, ControlKind::DropList});
        const auto& definition = window_.definition().controls[index];
        if (definition.kind == ControlKind::Radio) {
            window_.userChooseRadio(usableControl(0, {ControlKind::Radio}));
            return;
        }
        usableControl(0, {});
        const auto& wanted = argument(1, "a choice");
        const auto& controls = window_.definition().controls;
        if (definition.kind == ControlKind::OptionGroup) {
            std::string offered;
            for (std::size_t i = 0; i < controls.size(); ++i) {
                const auto& radio = controls[i];
                if (radio.kind != ControlKind::Radio || radio.group != definition.name) {
                    continue;
                }
                if (equalIgnoringTrailingBlanks(radio.value, wanted) || radio.name == wanted ||
                    equalIgnoringTrailingBlanks(withoutAccessMarks(window_.state(i).text),
                                                wanted)) {
                    if (window_.state(i).hidden || !window_.state(i).enabled) {
                        fail("the radio " + radio.name + " is hidden or disabled");
                    }
                    window_.userChooseRadio(i);
                    return;
                }
                offered += (offered.empty() ? "" : ", ") + std::string(trimRight(radio.value));
            }
            fail(definition.name + " has no choice " + wanted + " (it offers " + offered + ")");
        }
        const auto& rows = window_.state(index).rows;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (!rows[row].empty() && equalIgnoringTrailingBlanks(rows[row].front(), wanted)) {
                window_.userChooseRow(index, static_cast<int>(row) + 1);
                return;
            }
        }
        if (const auto number = readInt(wanted);
            number && *number >= 1 && *number <= static_cast<int>(rows.size())) {
            window_.userChooseRow(index, *number);
            return;
        }
        fail(definition.name + " offers no row " + wanted);
    }

    std::string actual(std::size_t index, const std::string& property) const {
        const auto& state = window_.state(index);
        const auto& name = window_.definition().controls[index].name;
        if (property == "text") {
            return state.text;
        }
        if (property == "value") {
            return state.value;
        }
        if (property == "enabled") {
            return state.enabled ? "yes" : "no";
        }
        if (property == "hidden") {
            return state.hidden ? "yes" : "no";
        }
        if (property == "focus") {
            return window_.focus() == name ? "yes" : "no";
        }
        if (property == "row") {
            return std::to_string(state.highlighted);
        }
        if (property == "rows") {
            return std::to_string(state.rows.size());
        }
        if (property == "thumb") {
            return std::to_string(state.thumb);
        }
        if (property == "column") {
            return std::to_string(state.lastClickedColumn);
        }
        if (property == "scrollbar") {
            return state.scrollBarShown ? "yes" : "no";
        }
        if (property == "font") {
            const auto font = window_.font(name);
            return font ? font->name + " " + std::to_string(font->size) : std::string{};
        }
        fail("\"" + property +
             "\" is not text, value, enabled, hidden, focus, row, rows, thumb, column, scrollbar "
             "or font");
    }

    void expect() {
        const auto& target = argument(0, "a control name or \"window\"");
        const auto& property = argument(1, "a property");
        const std::string wanted = step_.arguments.size() > 2 ? step_.arguments[2] : std::string{};
        std::string found;
        if (target == "window") {
            if (property != "title") {
                fail("a window has only the property title");
            }
            found = window_.title();
        } else if (property == "cell") {
            expectCell();
            return;
        } else if (property == "heading") {
            expectHeading();
            return;
        } else {
            found = actual(control(0, {}), property);
        }
        if (!equalIgnoringTrailingBlanks(found, wanted)) {
            const bool secret = property == "value" && namesMaskedEntry(step_);
            fail(target + " " + property + " is \"" + (secret ? masked(found) : found) +
                 "\", not \"" + (secret ? masked(wanted) : wanted) + "\"");
        }
    }

    // "expect <list> cell <row> <column> <text>": the text the list (or drop-down list) shows
    // in that cell.
    void expectCell() {
        const auto list = control(0, {ControlKind::List, ControlKind::DropList});
        const int row = rowArgument(list, 2);
        const int column = columnArgument(3);
        const auto& state = window_.state(list);
        const auto texts = rowTexts(state.columns, state.rows[static_cast<std::size_t>(row - 1)]);
        if (column > static_cast<int>(texts.size())) {
            fail(step_.arguments[0] + " has no column " + std::to_string(column));
        }
        const std::string found = texts[static_cast<std::size_t>(column - 1)];
        const std::string wanted = step_.arguments.size() > 4 ? step_.arguments[4] : std::string{};
        if (trim(found) != trim(wanted)) {
            fail(step_.arguments[0] + " row " + std::to_string(row) + " column " +
                 std::to_string(column) + " shows \"" + found + "\", not \"" + wanted + "\"");
        }
    }

    // "expect <list> heading <column> <text>": the heading of a list's column.
    void expectHeading() {
        const auto list = control(0, {ControlKind::List});
        const int column = columnArgument(2);
        const auto& columns = window_.state(list).columns.columns;
        if (column > static_cast<int>(columns.size())) {
            fail(step_.arguments[0] + " has no column " + std::to_string(column));
        }
        const std::string& found = columns[static_cast<std::size_t>(column - 1)].heading;
        const std::string wanted = step_.arguments.size() > 3 ? step_.arguments[3] : std::string{};
        if (!equalIgnoringTrailingBlanks(found, wanted)) {
            fail(step_.arguments[0] + " column " + std::to_string(column) + " is headed \"" +
                 found + "\", not \"" + wanted + "\"");
        }
    }

    Window& window_;
    bool recordedShows_ = false;
    std::string recordedTexts_;
    std::string recordedCells_;
    UiScriptStep step_;
};

}  // namespace

std::unique_ptr<WindowView> makeScriptedWindowView(Window& window) {
    return std::make_unique<ScriptedView>(window);
}

void setScriptedWaitHook(std::function<void(Window&)> hook) {
    waitHook() = std::move(hook);
}

int scriptedPageSize(const ControlDefinition& definition, const ControlState& state) {
    int height = definition.rect.height;
    if (state.columns.hasHeadings()) {
        height -= kScriptedListRowHeight;
    }
    if (state.columns.hasGroupHeadings()) {
        height -= kScriptedListRowHeight;
    }
    return std::max(1, height / kScriptedListRowHeight);
}

}  // namespace warden::runtime
