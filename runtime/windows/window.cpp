// A window at run time; see window.h.
#include "runtime/windows/window.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>

#include "runtime/text/picture.h"
#include "runtime/text/text.h"
#include "runtime/windows/idle_watch.h"
#include "runtime/windows/qt_backend.h"
#include "runtime/windows/ui_backend.h"
#include "runtime/windows/user_wait.h"
#include "runtime/windows/window_scripted.h"

namespace warden::runtime {
namespace {

// Holds the open windows in the order they were opened, so the last one is on top. The pointers
// are not owned: open() adds a window, finishClosing() takes it out, and the destructor closes a
// window that is still open, so that no pointer outlives its window.
std::vector<Window*>& windowStack() {
    static std::vector<Window*> stack;
    return stack;
}

// Goes up when nextEvent() hands out a close request with the reason SystemShutdown, not when the
// request is queued. A request thrown away with the queue is therefore not counted.
std::uint64_t& systemCloseRequestCount() {
    static std::uint64_t count = 0;
    return count;
}

// Keyed by the lower-cased name. The map is built on first use, so an image may be registered
// while other static objects are still being constructed.
std::map<std::string, std::string>& builtInImages() {
    static std::map<std::string, std::string> images;
    return images;
}

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = asciiLower(c);
    }
    return lower;
}

// Nobody can see the window: with no display and no script, say so (once it is to be seen: a
// hidden window is missed by nobody) and let it end as if the system session had ended. Off the
// UI thread nothing is shown at all: a window that is to be seen there throws NobodyToShow, and
// so does one whose dialog waits for its user.
class AbsentView final : public WindowView {
  public:
    // The caller decides once, at opening, which thread the window counts as being on; the view
    // does not ask again later.
    AbsentView(Window& window, bool onUiThread) : window_(window), onUiThread_(onUiThread) {}
    void show() override {
        // Set before the checks below, so that a window shown while hidden is dealt with by
        // windowChanged() as soon as it is unhidden.
        shown_ = true;
        if (!onUiThread_) {
            refuseWhenVisible();
            return;
        }
        sayWhenVisible();
        // Only queues the request. nextEvent() calls show() before it looks at the queue, so it
        // finds the request there, and because of this reason refuseClose() cannot keep the window
        // open.
        window_.userClose(CloseReason::SystemShutdown);
    }
    void waitForEvent() override {
        if (!onUiThread_) {
            throw NobodyToShow("the window " + window_.definition().name);
        }
        // nextEvent() loops until an event is queued; a return without one would make it spin for
        // ever.
        window_.userClose(CloseReason::SystemShutdown);
    }
    void windowChanged() override {
        // Changes made between open() and the first nextEvent() concern a window that is not yet
        // to be seen, so they neither print nor throw.
        if (!shown_) {
            return;
        }
        if (onUiThread_) {
            sayWhenVisible();
        } else {
            refuseWhenVisible();
        }
    }
    void controlChanged(std::size_t) override {}
    void focusChanged(std::size_t) override {}
    int pageSize(std::size_t) override { return 1; }
    int popupMenu(const std::vector<MenuItem>&) override { return 0; }
    void beep() override {}
    void setWaitCursor(bool) override {}
    void closing() override {}
    void eventQueued() override {}

  private:
    void sayWhenVisible() {
        // One message for each view: a later change of title or position calls this again and must
        // not repeat it.
        if (said_ || window_.windowHidden()) {
            return;
        }
        said_ = true;
        window_.markShownToNobody();
        std::cerr << "warden: cannot show the window " << window_.definition().name << " (\""
                  << window_.title() << "\"): "
                  << (invisiblePlatform() ? "the Qt platform \"offscreen\" or \"minimal\" shows "
                                            "nobody anything, and there is no UI script"
                                          : "no display and no UI script")
                  << "\n";
    }
    void refuseWhenVisible() {
        if (!window_.windowHidden()) {
            // Marked before the throw, so that the window is counted even when the caller catches
            // the exception.
            window_.markShownToNobody();
            throw NobodyToShow("the window " + window_.definition().name);
        }
    }

    Window& window_;
    bool onUiThread_;
    bool shown_ = false;
    bool said_ = false;
};

// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
    // The writes go through a volatile pointer because a compiler may drop plain writes to memory
    // that is not read again. clear() alone would just set the length and leave the characters in
    // the buffer.
    volatile char* bytes = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        bytes[i] = '\0';
    }
    secret.clear();
}

bool isListKind(ControlKind kind) {
    return kind == ControlKind::List || kind == ControlKind::DropList;
}

// Counted on whatever thread a window was refused.
std::atomic<std::uint64_t>& shownToNobodyCount() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

}  // namespace

std::uint64_t windowsShownToNobody() {
    // Counts openings rather than windows: open() resets the window's mark, so a window opened
    // twice and refused twice adds two.
    return shownToNobodyCount().load();
}

void Window::markShownToNobody() {
    if (!shownToNobody_) {
        shownToNobody_ = true;
        ++shownToNobodyCount();
    }
}

std::uint64_t systemCloseRequests() {
    return systemCloseRequestCount();
}

// Both ends of each range can be drawn, and the distribution needs min <= max: 10 to 10 gives 10,
// while 10 to 5 is undefined behaviour. Only x and y are set in the result.
DialogRect randomPosition(const PositionRange& range, std::mt19937& generator) {
    std::uniform_int_distribution<int> x(range.minX, range.maxX);
    std::uniform_int_distribution<int> y(range.minY, range.maxY);
    DialogRect place;
    place.x = x(generator);
    place.y = y(generator);
    return place;
}

// The switch has no default, so a compiler can warn when an enumerator is added without a name;
// the return after it serves values outside the enumeration.
std::string_view eventKindName(EventKind kind) {
    switch (kind) {
        case EventKind::Opened:
            return "opened";
        case EventKind::FocusRegained:
            return "focus-regained";
        case EventKind::Accepted:
            return "accepted";
        case EventKind::Selected:
            return "selected";
        case EventKind::NewSelection:
            return "new-selection";
        case EventKind::Scroll:
            return "scroll";
        case EventKind::Key:
            return "key";
        case EventKind::ThumbDrag:
            return "thumb-drag";
        case EventKind::Timer:
            return "timer";
        case EventKind::CloseRequest:
            return "close";
    }
    return "event";
}

std::string_view scrollKindName(ScrollKind kind) {
    switch (kind) {
        case ScrollKind::LineUp:
            return "lineup";
        case ScrollKind::LineDown:
            return "linedown";
        case ScrollKind::PageUp:
            return "pageup";
        case ScrollKind::PageDown:
            return "pagedown";
        case ScrollKind::Top:
            return "top";
        case ScrollKind::Bottom:
            return "bottom";
    }
    return "scroll";
}

std::string_view closeReasonName(CloseReason reason) {
    switch (reason) {
        case CloseReason::Escape:
            return "escape";
        case CloseReason::CloseBox:
            return "closebox";
        case CloseReason::SystemShutdown:
            return "shutdown";
        case CloseReason::Posted:
            return "posted";
    }
    return "close";
}

// Builds the kind, then the control if there is one, then a detail for the kinds that have one. A
// right click in a list named LIST gives "new-selection LIST right", and a page down there gives
// "scroll LIST pagedown".
std::string describeEvent(const WindowEvent& event) {
    std::string text(eventKindName(event.kind));
    if (!event.control.empty()) {
        text += " " + event.control;
    }
    switch (event.kind) {
        case EventKind::Scroll:
            text += " ";
            text += scrollKindName(event.scroll);
            break;
        case EventKind::NewSelection:
            if (event.rightClick) {
                text += " right";
            }
            break;
        case EventKind::Key:
            text += " " + keyName(event.key);
            break;
        case EventKind::CloseRequest:
            text += " ";
            text += closeReasonName(event.reason);
            break;
        default:
            break;
    }
    return text;
}

// Lays out controls_ in parallel with definition_.controls: the same index means the same control
// in both, which every other method relies on. The size does not change afterwards.
Window::Window(WindowDefinition definition) : definition_(std::move(definition)) {
    definition_.check();
    title_ = definition_.title;
    position_ = definition_.rect;
    controls_.resize(definition_.controls.size());
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const auto& control = definition_.controls[i];
        auto& state = controls_[i];
        state.text = control.text;
        state.enabled = !control.disabled;
        state.hidden = control.hidden;
        // The flag is kept for buttons alone, so defaultButton() can go by the state without
        // looking at the kind.
        state.defaultButton = control.kind == ControlKind::Button && control.defaultButton;
        if (control.kind == ControlKind::Image) {
            state.value = control.file;
        }
        // Progress is kept as decimal text in the value, the form setProgress() writes, so a new
        // bar reads as 0 and not as an empty text.
        if (control.kind == ControlKind::Progress) {
            state.value = "0";
        }
        if (isListKind(control.kind)) {
            state.format = control.format;
            // The parsed columns are kept beside the format text; setFormat() must replace the two
            // together.
            state.columns = parseListFormat(control.format);
        }
    }
}

// Closes first, while the controls are still whole, because the view and the stack of open windows
// both refer to this object. Masked values are overwritten after that, when no view is left to
// read them.
Window::~Window() {
    if (isOpen()) {
        close();
    }
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (definition_.controls[i].masked) {
            wipe(controls_[i].value);
        }
    }
}

void Window::open() {
    if (isOpen()) {
        return;
    }
    // Asked once and kept, so that the choice of the view and the choice to queue Opened below
    // rest on the same answer.
    const UiBackend backend = currentUiBackend();
    switch (backend) {
        case UiBackend::Qt:
            view_ = qtBackend()->makeWindowView(*this);
            break;
        case UiBackend::Scripted:
            view_ = makeScriptedWindowView(*this);
            break;
        case UiBackend::None:
            view_ = std::make_unique<AbsentView>(*this, onUiThread());
            break;
    }
    // Comes after the view is made: if making it throws, the window has not been put on the stack.
    windowStack().push_back(this);
    // Events posted while the window was closed are dropped here, and the marks of an earlier
    // opening are reset with them.
    events_.clear();
    closeDecisionPending_ = false;
    shownToNobody_ = false;
    // A focus set before opening, or left from an earlier opening, is kept. Otherwise the first
    // usable control that is not of a kind listed below gets it; when there is none, focus_ stays
    // empty and the code that uses it must allow for that.
    if (!focus_) {
        for (std::size_t i = 0; i < controls_.size(); ++i) {
            const auto kind = definition_.controls[i].kind;
            if (usable(i) && kind != ControlKind::Prompt && kind != ControlKind::Text &&
                kind != ControlKind::Display && kind != ControlKind::Image &&
                kind != ControlKind::Region && kind != ControlKind::Progress &&
                kind != ControlKind::OptionGroup) {
                focus_ = i;
                break;
            }
        }
    }
    // The window is not shown yet: the first nextEvent() does that, so the program can still fill
    // controls and set the title unseen.
    shown_ = false;
    // Without a backend the first event should be the close request from AbsentView::show(), so
    // the program is not told of an opening.
    if (backend != UiBackend::None) {
        queue(WindowEvent{.kind = EventKind::Opened});
    }
}

// The program's loop calls this until it returns nothing, which means the window is closed. A
// close request takes two calls: one hands out the event, and the next closes the window unless
// refuseClose() was called in between.
std::optional<WindowEvent> Window::nextEvent() {
    if (!isOpen()) {
        return std::nullopt;
    }
    if (!shown_) {
        shown_ = true;
        view_->show();
    }
    // The last call handed out a close request and the program has now had its turn. An Escape
    // request that was refused falls through to the next event; a system shutdown closes whatever
    // the program answered.
    if (closeDecisionPending_) {
        closeDecisionPending_ = false;
        if (closeForced_ || !closeRefused_) {
            close();
            return std::nullopt;
        }
    }
    // A loop, because the wait may end without an event for this window.
    while (events_.empty()) {
        // The dialog waits for its user: the idle action may run from here, and other threads'
        // reading calls may go on.
        const IdleActionSafePoint waiting;
        // Lives for one pass, so the parked locks are taken back before the queue is looked at
        // again and before an event reaches the program.
        const UserWait forTheUser;
        view_->waitForEvent();
        // The window may have been closed during the wait. view_ is then gone, and another pass
        // would call through a null pointer.
        if (!isOpen()) {
            return std::nullopt;
        }
    }
    WindowEvent event = std::move(events_.front());
    events_.pop_front();
    if (event.kind == EventKind::CloseRequest) {
        closeDecisionPending_ = true;
        // Clears the answer to an earlier request, so that one refusal does not hold for the next
        // request.
        closeRefused_ = false;
        closeForced_ = event.reason == CloseReason::SystemShutdown;
        if (closeForced_) {
            ++systemCloseRequestCount();
        }
    }
    return event;
}

void Window::close() {
    if (!isOpen()) {
        return;
    }
    // The view is told while it still exists and while the window is still on the stack;
    // finishClosing() then ends both.
    view_->closing();
    finishClosing();
}

void Window::finishClosing() {
    view_.reset();
    events_.clear();
    closeDecisionPending_ = false;
    auto& stack = windowStack();
    // Must happen before the top of the stack is read, or the window being closed could be sent
    // the event itself.
    std::erase(stack, this);
    if (!stack.empty()) {
        Window& below = *stack.back();
        const bool waiting =
            std::any_of(below.events_.begin(), below.events_.end(),
                        [](const auto& e) { return e.kind == EventKind::FocusRegained; });
        if (!waiting) {
            below.queue(WindowEvent{.kind = EventKind::FocusRegained});
        }
    }
}

// Counts only between the call of nextEvent() that returned a close request and the next call. At
// other times it does nothing, so a refusal cannot be given in advance.
void Window::refuseClose() {
    if (closeDecisionPending_) {
        closeRefused_ = true;
    }
}

// The event goes behind those already waiting, and is dropped if it is a Timer or FocusRegained
// event and one of that kind is waiting.
void Window::postEvent(WindowEvent event) {
    queue(std::move(event));
}

void Window::postNewSelection(std::string_view control) {
    // The name is looked up before anything is queued; the index is not needed, since events carry
    // the control's name.
    indexOf(control);
    queue(WindowEvent{.kind = EventKind::NewSelection, .control = std::string(control)});
}

// Queues the acceptance alone. Unlike userPress(), it neither moves the focus nor asks whether the
// control is usable.
void Window::pressButton(std::string_view control) {
    indexOf(control);
    queue(WindowEvent{.kind = EventKind::Accepted, .control = std::string(control)});
}

// The reason is Posted, so the program can still refuse; only SystemShutdown is forced.
void Window::requestClose() {
    queue(WindowEvent{.kind = EventKind::CloseRequest, .reason = CloseReason::Posted});
}

void Window::forgetFocusRegained() {
    std::erase_if(events_,
                  [](const WindowEvent& event) { return event.kind == EventKind::FocusRegained; });
}

void Window::setTitle(std::string_view title) {
    title_ = title;
    if (view_) {
        view_->windowChanged();
    }
}

void Window::setPosition(int x, int y) {
    position_.x = x;
    position_.y = y;
    // Written to the window's own copy of the definition, so the coordinates replace the placement
    // it was defined with, also for a later opening.
    definition_.placement = WindowPlacement::AtPosition;
    if (view_) {
        view_->windowChanged();
    }
}

void Window::moveToRandomPosition(const PositionRange& range) {
    // One generator for all windows, seeded once in the process, so that successive calls go on
    // through one sequence.
    static std::mt19937 generator{std::random_device{}()};
    const DialogRect place = randomPosition(range, generator);
    setPosition(place.x, place.y);
}

void Window::setFont(const FontSpec& font) {
    font_ = font;
    if (view_) {
        view_->windowChanged();
    }
}

// Stores every font before telling the view of any change, so that a view which reads font() on
// the first notice already finds the new one for all controls.
void Window::setFontEverywhere(const FontSpec& font) {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        controls_[i].font = font;
    }
    setFont(font);
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        changed(i);
    }
}

void Window::setWindowHidden(bool hidden) {
    windowHidden_ = hidden;
    if (view_) {
        view_->windowChanged();
    }
}

// Throws before it changes anything when the control is not a button. Afterwards exactly this one
// is the default, and the view hears only of the buttons whose flag changed.
void Window::setDefaultButton(std::string_view control) {
    const auto chosen = indexOf(control);
    if (definition_.controls[chosen].kind != ControlKind::Button) {
        throw std::invalid_argument(std::string(control) + " is not a button");
    }
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].defaultButton != (i == chosen)) {
            controls_[i].defaultButton = i == chosen;
            changed(i);
        }
    }
}

// The reference stays good for the life of the window, since controls_ is sized once in the
// constructor.
ControlState& Window::stateOf(std::string_view control) {
    return controls_[indexOf(control)];
}

const ControlState& Window::stateOf(std::string_view control) const {
    return controls_[indexOf(control)];
}

// Without a view there is nobody to tell; the setters have stored the new state by then, and it
// stays in the window.
void Window::changed(std::size_t index) {
    if (view_) {
        view_->controlChanged(index);
    }
}

std::string Window::text(std::string_view control) const {
    return stateOf(control).text;
}

void Window::setText(std::string_view control, std::string_view text) {
    stateOf(control).text = text;
    changed(indexOf(control));
}

std::string Window::value(std::string_view control) const {
    return stateOf(control).value;
}

// Sets a value for the program: no event is queued. An entry's value is cut to the length from
// entryMaxLength(), so with the picture "@s5" the value "abcdefg" becomes "abcde".
void Window::setValue(std::string_view control, std::string_view value) {
    const auto index = indexOf(control);
    auto& state = controls_[index];
    const auto& definition = definition_.controls[index];
    if (definition.kind == ControlKind::Entry) {
        const int maxLength = entryMaxLength(definition);
        // A length of 0 means no limit.
        if (maxLength > 0 && value.size() > static_cast<std::size_t>(maxLength)) {
            value = value.substr(0, static_cast<std::size_t>(maxLength));
        }
    }
    // Copied before the wipe below, because the view passed in may point into the control's own
    // value.
    std::string newValue(value);
    if (definition.kind == ControlKind::DropList) {
        // The first row of that value shows; a value of no row shows none.
        const auto match = std::find_if(state.rows.begin(), state.rows.end(), [&](const auto& row) {
            return !row.empty() && equalIgnoringTrailingBlanks(row.front(), newValue);
        });
        // Rows are numbered from 1 and 0 means none: a match in the third row is at offset 2 and
        // gives 3.
        state.highlighted =
            match == state.rows.end() ? 0 : static_cast<int>(match - state.rows.begin()) + 1;
    }
    // Overwritten in place first, since the move below may free the old buffer with the secret
    // still in it.
    if (definition.masked) {
        wipe(state.value);
    }
    state.value = std::move(newValue);
    // A value set by the program is not an edit by the user, so leaving the entry must not report
    // it as accepted.
    state.modified = false;
    changed(index);
}

bool Window::enabled(std::string_view control) const {
    return stateOf(control).enabled;
}

void Window::setEnabled(std::string_view control, bool enabled) {
    stateOf(control).enabled = enabled;
    changed(indexOf(control));
}

bool Window::hidden(std::string_view control) const {
    return stateOf(control).hidden;
}

void Window::setHidden(std::string_view control, bool hidden) {
    stateOf(control).hidden = hidden;
    changed(indexOf(control));
}

std::optional<FontSpec> Window::font(std::string_view control) const {
    const auto& state = stateOf(control);
    // The control's own font comes first, then the window's; the result is empty when neither is
    // set.
    return state.font ? state.font : font_;
}

void Window::setFont(std::string_view control, const FontSpec& font) {
    stateOf(control).font = font;
    changed(indexOf(control));
}

std::string Window::focus() const {
    return focus_ ? definition_.controls[*focus_].name : std::string{};
}

// The program's way to move the focus: unlike userFocus(), it queues neither Accepted for the
// entry left nor Selected for the control entered.
void Window::setFocus(std::string_view control) {
    const auto index = indexOf(control);
    focus_ = index;
    if (view_) {
        view_->focusChanged(index);
    }
}

std::string Window::format(std::string_view control) const {
    return stateOf(control).format;
}

void Window::setFormat(std::string_view control, std::string_view format) {
    auto& state = stateOf(control);
    state.format = format;
    // Parses the columns anew, so a heading given earlier through setColumnHeading() is lost.
    state.columns = parseListFormat(format);
    changed(indexOf(control));
}

void Window::setColumnHeading(std::string_view control, int column, std::string_view heading) {
    auto& columns = stateOf(control).columns.columns;
    // Columns are numbered from 1; a number outside the list is ignored.
    if (column < 1 || column > static_cast<int>(columns.size())) {
        return;
    }
    columns[static_cast<std::size_t>(column - 1)].heading = heading;
    changed(indexOf(control));
}

const std::vector<ListRow>& Window::rows(std::string_view control) const {
    return stateOf(control).rows;
}

void Window::setRows(std::string_view control, std::vector<ListRow> rows) {
    auto& state = stateOf(control);
    state.rows = std::move(rows);
    // Keeps the highlighted row number, not the row's content: with row 7 highlighted, a new list
    // of 3 rows highlights row 3. A list that gets rows highlights the first if none was, and an
    // empty list has 0. The value is left as it is.
    state.highlighted = std::clamp(state.highlighted, 0, static_cast<int>(state.rows.size()));
    if (state.highlighted == 0 && !state.rows.empty()) {
        state.highlighted = 1;
    }
    changed(indexOf(control));
}

int Window::highlightedRow(std::string_view control) const {
    return stateOf(control).highlighted;
}

void Window::setHighlightedRow(std::string_view control, int row) {
    auto& state = stateOf(control);
    // A row past either end is pulled to the nearest valid number, where 0 takes the highlight
    // away.
    state.highlighted = std::clamp(row, 0, static_cast<int>(state.rows.size()));
    if (definition_.controls[indexOf(control)].kind == ControlKind::DropList) {
        // A drop-down list's value is the first field of the row it shows, as a choice gives.
        const auto& rows = state.rows;
        state.value =
            state.highlighted == 0 || rows[static_cast<std::size_t>(state.highlighted - 1)].empty()
                ? std::string{}
                : rows[static_cast<std::size_t>(state.highlighted - 1)].front();
    }
    changed(indexOf(control));
}

int Window::pageSize(std::string_view control) const {
    const auto index = indexOf(control);
    // At least 1, so that a program moving by pages makes progress even when the view reports 0 or
    // the window is closed.
    return view_ ? std::max(1, view_->pageSize(index)) : 1;
}

int Window::lastClickedColumn(std::string_view control) const {
    return stateOf(control).lastClickedColumn;
}

void Window::setCurrentColumn(std::string_view control, int column) {
    // Shares its field with the column the user clicked last, so a later click replaces it.
    // Negative numbers become 0.
    stateOf(control).lastClickedColumn = std::max(column, 0);
    changed(indexOf(control));
}

bool Window::scrollBarShown(std::string_view control) const {
    return stateOf(control).scrollBarShown;
}

void Window::setScrollBarShown(std::string_view control, bool shown) {
    stateOf(control).scrollBarShown = shown;
    changed(indexOf(control));
}

int Window::thumb(std::string_view control) const {
    return stateOf(control).thumb;
}

void Window::setThumb(std::string_view control, int position) {
    stateOf(control).thumb = std::clamp(position, 0, 100);
    changed(indexOf(control));
}

void Window::setProgress(std::string_view control, int percent) {
    // Stored as text in the value: 150 becomes "100" and -5 becomes "0".
    stateOf(control).value = std::to_string(std::clamp(percent, 0, 100));
    changed(indexOf(control));
}

// Splits the text at bars and returns the number of the chosen item, or 0. In
// "Open|~Delete|-|Quit" the items are Open as 1, Delete as 2 but disabled, and Quit as 3 with a
// separator above it; the dash and blank items take no number.
int Window::popupMenu(std::string_view menu) {
    std::vector<MenuItem> items;
    bool separator = false;
    std::size_t start = 0;
    // The end itself is allowed: after a trailing bar the last item is empty and skipped, and the
    // search that finds no further bar ends the loop.
    while (start <= menu.size()) {
        const auto bar = menu.find('|', start);
        std::string_view item = menu.substr(
            start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        if (item == "-") {
            // Only noted here and attached to the next item, so a dash at the start or the end of
            // the menu draws nothing.
            separator = !items.empty();
        } else if (!trimRight(item).empty()) {
            const bool disabled = item.front() == '~';
            items.push_back(
                MenuItem{std::string(disabled ? item.substr(1) : item), !disabled, separator});
            separator = false;
        }
        if (bar == std::string_view::npos) {
            break;
        }
        start = bar + 1;
    }
    if (!view_ || items.empty()) {
        return 0;
    }
    int chosen = 0;
    {
        // The inner block ends the wait as soon as the answer is there, so the locks are held
        // again while it is checked.
        const UserWait forTheUser;
        chosen = view_->popupMenu(items);
    }
    // The view's answer is not relied on: a number out of range or that of a disabled item counts
    // as no choice.
    if (chosen < 1 || chosen > static_cast<int>(items.size()) ||
        !items[static_cast<std::size_t>(chosen - 1)].enabled) {
        return 0;
    }
    return chosen;
}

void Window::beep() {
    if (view_) {
        view_->beep();
    }
}

void Window::setWaitCursor(bool waiting) {
    if (view_) {
        view_->setWaitCursor(waiting);
    }
}

// Returns the name of the first entry that fails, in the order of the definition, or nothing when
// all pass. Disabled and hidden entries are passed over, because the user could not correct them.
std::optional<std::string> Window::validate() const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const auto& definition = definition_.controls[i];
        if (definition.kind != ControlKind::Entry || !usable(i)) {
            continue;
        }
        const auto& value = controls_[i].value;
        // Blanks alone do not satisfy a required entry.
        if (definition.required && trimRight(value).empty()) {
            return definition.name;
        }
        const auto picture = std::string_view(definition.picture);
        // Takes the letter after an optional @, so "@n8.2" gives "n". An empty picture gives an
        // empty text, which matches neither letter.
        const auto type = picture.substr(picture.starts_with('@') ? 1 : 0, 1);
        if ((type == "n" || type == "N") && !parseNumber(picture, value)) {
            return definition.name;
        }
    }
    return std::nullopt;
}

// An explicit maximum wins; otherwise the first number in an S or N picture is used. "@s20" gives
// 20, and "@n-10.2" gives 10: the sign is skipped, 1 and 0 are read, and the point ends the
// number. The result 0 means no limit.
int Window::entryMaxLength(const ControlDefinition& control) {
    if (control.maxLength > 0) {
        return control.maxLength;
    }
    std::string_view picture(control.picture);
    if (picture.starts_with('@')) {
        picture.remove_prefix(1);
    }
    if (picture.empty()) {
        return 0;
    }
    // The cast to unsigned char is needed because toupper() is undefined for negative values,
    // which a plain char can hold.
    const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(picture.front())));
    if (type != 'S' && type != 'N') {
        return 0;
    }
    int length = 0;
    bool digitSeen = false;
    for (const char c : picture.substr(1)) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            length = length * 10 + (c - '0');
            // From here on any character that is not a digit ends the number; before it, the
            // listed signs and fill characters are skipped.
            digitSeen = true;
        } else if (digitSeen ||
                   (c != '-' && c != '(' && c != '0' && c != '_' && c != '*' && c != '$')) {
            break;
        }
        // Stops a long run of digits before the int can overflow: the length is at most 9999
        // before a step, so at most 99999 after it.
        if (length > 9999) {
            break;
        }
    }
    return length;
}

// The choice is not stored as an index: it is the first radio of the group whose value equals the
// group's value. A group value that fits no radio means none is chosen.
std::optional<std::size_t> Window::chosenRadio(std::size_t group) const {
    const auto& groupName = definition_.controls[group].name;
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const auto& definition = definition_.controls[i];
        if (definition.kind == ControlKind::Radio && definition.group == groupName &&
            equalIgnoringTrailingBlanks(definition.value, controls_[group].value)) {
            return i;
        }
    }
    return std::nullopt;
}

// --- what the user does ---

void Window::queue(WindowEvent event) {
    // These two kinds are kept at most once in the queue: a timer that fires three times while the
    // program is busy leaves one event. All other kinds are queued each time.
    if (event.kind == EventKind::Timer || event.kind == EventKind::FocusRegained) {
        for (const auto& waiting : events_) {
            if (waiting.kind == event.kind) {
                return;
            }
        }
    }
    // Added before the view is told, so that a view woken by the notice finds the event in place.
    events_.push_back(std::move(event));
    if (view_) {
        view_->eventQueued();
    }
}

bool Window::usable(std::size_t index) const {
    const auto& state = controls_[index];
    if (!state.enabled || state.hidden) {
        return false;
    }
    const auto& definition = definition_.controls[index];
    if (definition.kind == ControlKind::Radio) {
        // A radio also depends on its group: disabling or hiding the group makes all its radios
        // unusable, whatever their own state.
        return usable(definition_.indexOf(definition.group));
    }
    return true;
}

// Reports an edited entry as accepted when the focus leaves it. It reads focus_, so it must be
// called before focus_ is changed.
void Window::leaveFocus() {
    if (!focus_) {
        return;
    }
    auto& state = controls_[*focus_];
    if (definition_.controls[*focus_].kind == ControlKind::Entry && state.modified) {
        // Cleared so that the same edit is not reported a second time.
        state.modified = false;
        queue(WindowEvent{.kind = EventKind::Accepted,
                          .control = definition_.controls[*focus_].name});
    }
}

// Takes over what the user typed without queueing an event or calling changed(); the program hears
// of it when the focus leaves the entry or Enter is pressed. The modified mark carries the edit
// until then.
void Window::userEdited(std::size_t index, std::string_view value) {
    auto& state = controls_[index];
    const int maxLength = entryMaxLength(definition_.controls[index]);
    if (maxLength > 0 && value.size() > static_cast<std::size_t>(maxLength)) {
        value = value.substr(0, static_cast<std::size_t>(maxLength));
        if (definition_.controls[index].masked) {
            // A secret is never cut unseen: the characters past the length are refused aloud.
            beep();
        }
    }
    if (definition_.controls[index].masked) {
        wipe(state.value);
    }
    state.value = value;
    state.modified = true;
}

void Window::userFocus(std::size_t index) {
    if (focus_ == index) {
        return;
    }
    // The order gives the program the old control's Accepted before the new control's Selected, so
    // it can deal with the entry just left first.
    leaveFocus();
    focus_ = index;
    queue(WindowEvent{.kind = EventKind::Selected, .control = definition_.controls[index].name});
}

// Pressing button OK while the edited entry NAME has the focus queues Accepted NAME, Selected OK,
// Accepted OK, in that order. Controls of other kinds are accepted without taking the focus.
void Window::userPress(std::size_t index) {
    if (!usable(index)) {
        return;
    }
    if (definition_.controls[index].kind == ControlKind::Button) {
        userFocus(index);
    }
    queue(WindowEvent{.kind = EventKind::Accepted, .control = definition_.controls[index].name});
}

void Window::userChooseRadio(std::size_t radio) {
    if (!usable(radio)) {
        return;
    }
    const auto& definition = definition_.controls[radio];
    // The focus goes to the radio, but the value and the Accepted event belong to its group, and
    // the program is given the group's name.
    const auto group = definition_.indexOf(definition.group);
    userFocus(radio);
    controls_[group].value = definition.value;
    changed(group);
    queue(WindowEvent{.kind = EventKind::Accepted, .control = definition.group});
}

void Window::userChooseRow(std::size_t index, int row) {
    auto& state = controls_[index];
    // Rows count from 1, so this check must come before the subtraction used as an index below.
    if (!usable(index) || row < 1 || row > static_cast<int>(state.rows.size())) {
        return;
    }
    userFocus(index);
    state.highlighted = row;
    const auto& chosen = state.rows[static_cast<std::size_t>(row - 1)];
    state.value = chosen.empty() ? std::string{} : chosen.front();
    changed(index);
    queue(WindowEvent{.kind = EventKind::Accepted, .control = definition_.controls[index].name});
}

// A left click outside the rows moves the focus and records the column, but is not a selection. A
// right click there is still reported, with the highlight left where it was, so that a program can
// offer a menu on an empty list.
void Window::userClickRow(std::size_t index, int row, int column, bool rightButton) {
    auto& state = controls_[index];
    if (!usable(index)) {
        return;
    }
    userFocus(index);
    state.lastClickedColumn = column;
    const bool onRow = row >= 1 && row <= static_cast<int>(state.rows.size());
    if (!onRow && !rightButton) {
        return;
    }
    if (onRow) {
        state.highlighted = row;
        changed(index);
    }
    queue(WindowEvent{.kind = EventKind::NewSelection,
                      .control = definition_.controls[index].name,
                      .rightClick = rightButton});
}

void Window::userDoubleClickRow(std::size_t index, int row, int column) {
    if (!usable(index)) {
        return;
    }
    // Comes first, so the row is highlighted and its NewSelection queued before the program sees
    // the double click as a key.
    userClickRow(index, row, column, false);
    queue(WindowEvent{.kind = EventKind::Key,
                      .control = definition_.controls[index].name,
                      .key = plainKey(KeyCode::DoubleClick)});
}

void Window::userScroll(std::size_t index, ScrollKind kind) {
    if (!usable(index)) {
        return;
    }
    // Only reports the wish: neither the rows nor the highlight move here.
    queue(WindowEvent{
        .kind = EventKind::Scroll, .control = definition_.controls[index].name, .scroll = kind});
}

void Window::userDragThumb(std::size_t index, int position) {
    if (!usable(index)) {
        return;
    }
    // Stored before the event is queued, so that thumb() has the position when the program handles
    // it. After several quick drags each of the waiting events finds the latest position.
    controls_[index].thumb = std::clamp(position, 0, 100);
    changed(index);
    queue(WindowEvent{.kind = EventKind::ThumbDrag, .control = definition_.controls[index].name});
}

// The window's keys count wherever the focus is; a control's keys count only when that control is
// the one passed in, which keyAction() makes the focused one.
bool Window::alerts(std::optional<std::size_t> control, const Key& key) const {
    const auto& windowKeys = definition_.alertKeys;
    if (std::find(windowKeys.begin(), windowKeys.end(), key) != windowKeys.end()) {
        return true;
    }
    if (!control) {
        return false;
    }
    const auto& keys = definition_.controls[*control].alertKeys;
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Passes over a default button that is disabled or hidden, so that Enter cannot press what the
// user could not.
std::optional<std::size_t> Window::defaultButton() const {
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        if (controls_[i].defaultButton && usable(i)) {
            return i;
        }
    }
    return std::nullopt;
}

// What a key would do, worked out without doing it. wantsKey() and userKey() both go by it, so a
// key that a view is told is wanted is also one that is acted on.
struct Window::KeyAction {
    enum class Kind { Alert, Close, CloseShortcut, Shortcut, Enter, Scroll, ListKey } kind;
    std::size_t control = 0;                   // Shortcut: the control whose shortcut it is
    ScrollKind scroll = ScrollKind::LineDown;  // Scroll
};

// The order of the tests is the order of precedence, and the first match wins. The result is empty
// for a key the window has no use for.
std::optional<Window::KeyAction> Window::keyAction(const Key& key) const {
    using Kind = KeyAction::Kind;
    // Tested first, so that a program which alerts Escape or Enter gets a Key event in place of
    // the usual effect.
    if (alerts(focus_, key)) {
        return KeyAction{Kind::Alert};
    }
    if (key == kCloseShortcut) {
        return KeyAction{Kind::CloseShortcut};
    }
    if (key.code == KeyCode::Escape && key.modifiers == kNoModifier) {
        return KeyAction{Kind::Close};
    }
    for (std::size_t i = 0; i < controls_.size(); ++i) {
        const auto& shortcut = definition_.controls[i].shortcut;
        // Controls without a shortcut have the code None and must not match a key that has none
        // either.
        if (shortcut.code != KeyCode::None && shortcut == key && usable(i)) {
            return KeyAction{Kind::Shortcut, i};
        }
    }
    if (key.code == KeyCode::Enter && key.modifiers == kNoModifier) {
        return KeyAction{Kind::Enter};
    }
    // The remaining keys work only in a focused list; a drop-down list is not included.
    if (!focus_ || definition_.controls[*focus_].kind != ControlKind::List) {
        return std::nullopt;
    }
    const auto scroll = [](ScrollKind kind) { return KeyAction{Kind::Scroll, 0, kind}; };
    switch (key.code) {
        case KeyCode::Up:
            return scroll(ScrollKind::LineUp);
        case KeyCode::Down:
            return scroll(ScrollKind::LineDown);
        case KeyCode::PageUp:
            return scroll(ScrollKind::PageUp);
        case KeyCode::PageDown:
            return scroll(ScrollKind::PageDown);
        case KeyCode::Home:
            return scroll(ScrollKind::Top);
        case KeyCode::End:
            return scroll(ScrollKind::Bottom);
        case KeyCode::Character:
        case KeyCode::Space:
            // Shift is let through, since it is part of typing capitals; with Ctrl or Alt the key
            // is not typing.
            if ((key.modifiers & (kCtrl | kAlt)) == 0) {
                return KeyAction{Kind::ListKey};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool Window::wantsKey(const Key& key) const {
    return keyAction(key).has_value();
}

void Window::userKey(const Key& key) {
    using Kind = KeyAction::Kind;
    const std::optional<KeyAction> action = keyAction(key);
    if (!action) {
        return;
    }
    // Taken before anything is done, since the actions below may move the focus.
    const auto focused = focus_;
    const std::string focusedName = focused ? definition_.controls[*focused].name : std::string{};
    switch (action->kind) {
        case Kind::Alert:
        case Kind::ListKey:
            queue(WindowEvent{.kind = EventKind::Key, .control = focusedName, .key = key});
            return;
        case Kind::Close:
            userClose(CloseReason::Escape);
            return;
        case Kind::CloseShortcut:
            userClose(CloseReason::CloseBox);
            return;
        case Kind::Shortcut:
            // The focus stays where it is, unlike a press with the mouse on a button.
            queue(WindowEvent{.kind = EventKind::Accepted,
                              .control = definition_.controls[action->control].name});
            return;
        case Kind::Enter:
            if (focused && definition_.controls[*focused].kind == ControlKind::Entry) {
                // Accepted here and now, so the mark is cleared or leaving the entry later would
                // report the edit again.
                controls_[*focused].modified = false;
                queue(WindowEvent{.kind = EventKind::Accepted, .control = focusedName});
            }
            // A focused button beats the default one. From an entry, Enter queues two events:
            // Accepted for the entry, then Accepted for the default button, so the program has
            // dealt with the entry before the button.
            if (focused && definition_.controls[*focused].kind == ControlKind::Button) {
                userPress(*focused);
            } else if (const auto button = defaultButton()) {
                queue(WindowEvent{.kind = EventKind::Accepted,
                                  .control = definition_.controls[*button].name});
            }
            return;
        case Kind::Scroll:
            // focused has a value here, because keyAction() gives Scroll only when a list has the
            // focus.
            userScroll(*focused, action->scroll);
            return;
    }
}

void Window::userClose(CloseReason reason) {
    // Nothing closes yet: nextEvent() hands the request to the program and decides on the call
    // after that.
    queue(WindowEvent{.kind = EventKind::CloseRequest, .reason = reason});
}

void Window::timerFired() {
    // A tick is ignored when the window was defined without a timer.
    if (definition_.timerHundredths > 0) {
        queue(WindowEvent{.kind = EventKind::Timer});
    }
}

const std::vector<Window*>& Window::openWindows() {
    // This is the live list, not a copy: opening or closing a window changes it, so a loop that
    // does either must work on a copy.
    return windowStack();
}

void registerBuiltInImage(std::string_view name, std::string encoded) {
    // Registering a name again replaces the earlier image, and names that differ only in ASCII
    // case are the same name.
    builtInImages()[lowerAscii(name)] = std::move(encoded);
}

std::optional<std::string> builtInImage(std::string_view name) {
    const auto& images = builtInImages();
    const auto found = images.find(lowerAscii(name));
    if (found == images.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace warden::runtime
