// A window at run time: made from a window definition, opened modally on top of any window
// already open, and driven by a dialog that pulls its events one at a time:
//
//     Window window(definition);
//     window.open();
//     while (auto event = window.nextEvent()) {
//         if (event->kind == EventKind::Accepted && event->control == "?Ok") { ...; window.close();
//         } if (event->kind == EventKind::CloseRequest && mustStay) window.refuseClose();
//     }
//
// The window holds the state of every control (its text, value, enabled, hidden, font, and for
// lists the rows of the page); the backend chosen when the window opens (ui_backend.h) shows
// that state and turns what the user (or the script) does into changes of it and into events:
// - Qt: real widgets (qt/window_qt.h, in the module of qt_backend.h);
// - Scripted: the steps of the UI script (window_scripted.h, docs/ui-script.md);
// - None: opening says why on standard error, and the first event is a close request with the
//   reason SystemShutdown, so that no program waits for a user who cannot see the window
//   (shownToNobody() then says so). On a thread other than the UI thread (user_wait.h) nothing
//   is shown: a hidden window works as always, but making it visible, or waiting for its user,
//   throws NobodyToShow.
//
// While a dialog waits for an event, and while a context menu is up, its thread waits for its
// user (UserWait): other threads' reading calls may go on in the libraries meanwhile.
//
// Invariants: events come out in the order they were queued; at most one timer event and one
// focus-regained event wait at a time; after a close request the window closes on the next call
// of nextEvent() unless the dialog called refuseClose() meanwhile (a SystemShutdown request
// cannot be refused); once closed, nextEvent() returns nothing. When a window closes, the window
// beneath it gets a focus-regained event. A list never moves its own highlight by keys or
// scrolls by itself: every move by key, page, wheel or scroll bar is a scroll event, and only a
// click moves the highlight (a new-selection event).
//
// While a dialog waits for an event the idle watch's action may run (idle_watch.h): the idle lock
// then comes up on top of the window, and the window gets a focus-regained event when it closes.
//
// The values of masked entries are overwritten when the window is destroyed and whenever they
// are replaced (and their widgets cleared when it closes), so read them before; a copy read
// with value() is the caller's to wipe.
//
// Texts are code page 1252 bytes. Rows and highlighted rows are numbered from 1; 0 means none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/text/list_format.h"
#include "runtime/windows/font_dialog.h"
#include "runtime/windows/window_definition.h"

namespace warden::runtime {

enum class EventKind : std::uint8_t {
    Opened,         // the window was opened (always the first event)
    FocusRegained,  // the window became the active window again
    Accepted,       // an entry's value was entered, a button or region pressed, a choice made
    Selected,       // a control received the focus from the user
    NewSelection,   // a list's row was clicked (`rightClick` tells which button; a right click
                    // may fall below the rows)
    Scroll,         // a list was asked to move (`scroll`)
    Key,            // an alerted key, a typed character on a list, or a double click (`key`)
    ThumbDrag,      // the user dropped a list's scroll-bar thumb (read it with `thumb`)
    Timer,          // the window's timer period passed
    CloseRequest,   // the window is asked to close (`reason`)
};

// The numbers match those the list machinery of the dialogs counts with.
enum class ScrollKind : std::uint8_t {
    LineUp = 3,
    LineDown = 4,
    PageUp = 5,
    PageDown = 6,
    Top = 7,
    Bottom = 8,
};

// The keyboard close shortcut: a close request like the close box, where no window manager
// takes the key first (it then closes the window the same way).
inline constexpr Key kCloseShortcut{KeyCode::F4, kAlt, '\0'};

enum class CloseReason : std::uint8_t {
    Escape,          // the Escape key
    CloseBox,        // the window's close box or menu, or the keyboard close shortcut
    SystemShutdown,  // the system session ends (or there is nobody to show the window to)
    Posted,          // the dialog itself queued the request
};

struct WindowEvent {
    EventKind kind = EventKind::Opened;
    std::string control{};  // the control the event is about; empty for window events
    ScrollKind scroll = ScrollKind::LineDown;
    bool rightClick = false;
    Key key{};
    CloseReason reason = CloseReason::Posted;

    friend bool operator==(const WindowEvent&, const WindowEvent&) = default;
};

std::string_view eventKindName(EventKind kind);
std::string_view scrollKindName(ScrollKind kind);
std::string_view closeReasonName(CloseReason reason);
// "accepted ?Ok", "scroll ?List pagedown", "close escape", ... (used in messages and tests).
std::string describeEvent(const WindowEvent& event);

using ListRow = std::vector<std::string>;

// The places a window may be moved to at random: its left edge from minX to maxX and its top
// edge from minY to maxY, in dialog units, both bounds included (min <= max).
struct PositionRange {
    int minX = 0;
    int maxX = 0;
    int minY = 0;
    int maxY = 0;
};

// A place drawn uniformly from `range` (x and y of the result; width and height 0).
DialogRect randomPosition(const PositionRange& range, std::mt19937& generator);

// The run-time state of one control.
struct ControlState {
    std::string text;   // caption, prompt, heading or message
    std::string value;  // entry and display: the value; option group and drop-down list: the
                        // chosen value; progress bar: the percentage; image: the file
    bool enabled = true;
    bool hidden = false;
    std::optional<FontSpec> font;  // nothing: the window's font
    bool modified = false;         // an entry was typed into since it was last accepted
    bool defaultButton = false;    // a button that Enter presses

    // Lists and drop-down lists.
    std::string format;
    ListFormat columns;
    std::vector<ListRow> rows;
    int highlighted = 0;
    int lastClickedColumn = 0;
    bool scrollBarShown = false;
    int thumb = 0;
};

class Window;

// One item of a context menu: its caption ("&" marks the access letter), whether it may be
// chosen, and whether a separator line stands above it.
struct MenuItem {
    std::string text;
    bool enabled = true;
    bool separatorBefore = false;
};

// What a backend does for a window. The window calls it after every change of its state; the
// backend calls the window's user* operations when the user acts.
class WindowView {
  public:
    virtual ~WindowView() = default;
    // Shows the window (the first time) in its place on top of the windows already open.
    virtual void show() = 0;
    // Waits until the window has an event queued (or has closed).
    virtual void waitForEvent() = 0;
    // The window's title, place or font changed.
    virtual void windowChanged() = 0;
    // Something of control `index` changed.
    virtual void controlChanged(std::size_t index) = 0;
    // The focus moved to control `index` by the dialog's wish.
    virtual void focusChanged(std::size_t index) = 0;
    // The number of rows list `index` shows at once.
    virtual int pageSize(std::size_t index) = 0;
    // Shows a context menu; returns the item chosen (1-based) or 0.
    virtual int popupMenu(const std::vector<MenuItem>& items) = 0;
    virtual void beep() = 0;
    virtual void setWaitCursor(bool waiting) = 0;
    // The window is closing; the view hides it and lets go of everything it shows.
    virtual void closing() = 0;
    // An event was queued (a view waiting in waitForEvent stops waiting).
    virtual void eventQueued() = 0;
};

class Window {
  public:
    // Throws std::invalid_argument when the definition does not pass WindowDefinition::check.
    explicit Window(WindowDefinition definition);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    const WindowDefinition& definition() const { return definition_; }

    // Opens the window with the backend in force now and queues the opened event. The backend
    // shows it when the dialog first asks for an event, so that everything the dialog sets up
    // in between is there from the first picture on.
    void open();
    bool isOpen() const { return view_ != nullptr; }
    // The next event; nothing once the window has closed. May run the backend's event loop.
    std::optional<WindowEvent> nextEvent();
    // Closes the window now (the dialog's loop then ends).
    void close();
    // Called while handling a close request: the window stays open.
    void refuseClose();

    // Events the dialog queues itself.
    void postEvent(WindowEvent event);
    void postNewSelection(std::string_view control);
    void pressButton(std::string_view control);  // queues the accepted event of a click
    void requestClose();                         // queues a close request (reason Posted)
    // Drops a queued focus-regained event: a dialog calls it after a window it ran itself has
    // closed, when it does not count that as the user coming back from elsewhere.
    void forgetFocusRegained();

    // The window.
    const std::string& title() const { return title_; }
    void setTitle(std::string_view title);
    // Position in dialog units from the top-left corner of the screen.
    DialogRect position() const { return position_; }
    void setPosition(int x, int y);
    // Moves the window to a place drawn uniformly from `range` (randomPosition, with a
    // generator of the process seeded from the system's random device).
    void moveToRandomPosition(const PositionRange& range);
    const std::optional<FontSpec>& font() const { return font_; }
    // The font of the window; dialog units follow its metrics.
    void setFont(const FontSpec& font);
    // The font of the window and of every control.
    void setFontEverywhere(const FontSpec& font);
    // A hidden window stays open and keeps its events; the dialog acts for the user.
    bool windowHidden() const { return windowHidden_; }
    void setWindowHidden(bool hidden);
    // Makes a button the one that Enter presses (instead of the one the definition names).
    void setDefaultButton(std::string_view control);

    // Controls, by name; an unknown name throws std::invalid_argument.
    std::string text(std::string_view control) const;
    void setText(std::string_view control, std::string_view text);
    std::string value(std::string_view control) const;
    void setValue(std::string_view control, std::string_view value);
    bool enabled(std::string_view control) const;
    void setEnabled(std::string_view control, bool enabled);
    bool hidden(std::string_view control) const;
    void setHidden(std::string_view control, bool hidden);
    // The font a control shows (its own, else the window's).
    std::optional<FontSpec> font(std::string_view control) const;
    void setFont(std::string_view control, const FontSpec& font);
    // The control with the focus (empty when none).
    std::string focus() const;
    void setFocus(std::string_view control);

    // Lists and drop-down lists.
    std::string format(std::string_view control) const;
    void setFormat(std::string_view control, std::string_view format);
    // Replaces the heading of column `column` (1-based) of a list, leaving its format text as
    // it is; a column that does not exist is ignored.
    void setColumnHeading(std::string_view control, int column, std::string_view heading);
    const std::vector<ListRow>& rows(std::string_view control) const;
    void setRows(std::string_view control, std::vector<ListRow> rows);
    int highlightedRow(std::string_view control) const;
    // For a drop-down list, also its value: the first field of that row (empty for row 0).
    void setHighlightedRow(std::string_view control, int row);
    int pageSize(std::string_view control) const;
    // The current column of a list: the one last clicked (1-based; 0 before any), or set.
    int lastClickedColumn(std::string_view control) const;
    void setCurrentColumn(std::string_view control, int column);
    bool scrollBarShown(std::string_view control) const;
    void setScrollBarShown(std::string_view control, bool shown);
    int thumb(std::string_view control) const;
    void setThumb(std::string_view control, int position);  // clamped to 0..100

    // Progress bars: 0..100.
    void setProgress(std::string_view control, int percent);

    // A context menu at the mouse. Items are separated by "|"; "-" is a separator line (not
    // counted), "~" in front disables an item, "&" marks the access letter. Returns the item
    // chosen (1-based, separators not counted) or 0 when the menu was closed without a choice.
    int popupMenu(std::string_view menu);
    void beep();
    void setWaitCursor(bool waiting);

    // Checks every visible, enabled entry against its required flag and its number picture;
    // returns the first control that fails, or nothing when all pass.
    std::optional<std::string> validate() const;

    // True when the window was to be seen since it last opened but nobody could see it (no
    // display, no script, or not the UI thread).
    bool shownToNobody() const { return shownToNobody_; }

    // --- for the backends ---
    WindowView* view() const { return view_.get(); }
    // The backend could not show the window to anyone.
    void markShownToNobody();
    // True when an event waits to be taken.
    bool hasEvents() const { return !events_.empty(); }
    // True when userKey() acts on the key (the backend then keeps it from the widget).
    bool wantsKey(const Key& key) const;
    std::size_t indexOf(std::string_view control) const { return definition_.indexOf(control); }
    const ControlState& state(std::size_t index) const { return controls_[index]; }
    // The control with the focus, or nothing.
    std::optional<std::size_t> focusIndex() const { return focus_; }
    // The user typed into an entry (the whole new value). A value longer than the entry takes
    // is cut to its length; a masked entry beeps for what it refused.
    void userEdited(std::size_t index, std::string_view value);
    // The user moved the focus to a control.
    void userFocus(std::size_t index);
    // The user pressed a button or clicked a region.
    void userPress(std::size_t index);
    // The user chose a radio (by its index) of an option group.
    void userChooseRadio(std::size_t radio);
    // The user chose row `row` of a drop-down list.
    void userChooseRow(std::size_t index, int row);
    // The user clicked row `row`, column `column` of a list. A right click below the rows (row 0)
    // is reported too, with the highlight unchanged, so that a context menu opens on an empty
    // list.
    void userClickRow(std::size_t index, int row, int column, bool rightButton);
    void userDoubleClickRow(std::size_t index, int row, int column);
    void userScroll(std::size_t index, ScrollKind kind);
    // The user dropped the list's thumb at `position` (0..100).
    void userDragThumb(std::size_t index, int position);
    // A key the focused control did not use itself.
    void userKey(const Key& key);
    void userClose(CloseReason reason);
    void timerFired();

    // The windows open now, the topmost last.
    static const std::vector<Window*>& openWindows();

    // The maximum length of an entry: its own, else from its "@s" or number picture; 0 none.
    static int entryMaxLength(const ControlDefinition& control);
    // The chosen radio of an option group for its value, or nothing.
    std::optional<std::size_t> chosenRadio(std::size_t group) const;

  private:
    ControlState& stateOf(std::string_view control);
    const ControlState& stateOf(std::string_view control) const;
    void changed(std::size_t index);
    void queue(WindowEvent event);
    void leaveFocus();
    bool alerts(std::optional<std::size_t> control, const Key& key) const;
    // What a key does in this window right now; the one place that holds the key rules, so
    // that wantsKey() and userKey() always agree.
    struct KeyAction;
    std::optional<KeyAction> keyAction(const Key& key) const;
    std::optional<std::size_t> defaultButton() const;
    bool usable(std::size_t index) const;
    void finishClosing();

    WindowDefinition definition_;
    std::vector<ControlState> controls_;
    std::string title_;
    DialogRect position_;
    std::optional<FontSpec> font_;
    std::optional<std::size_t> focus_;
    std::deque<WindowEvent> events_;
    std::unique_ptr<WindowView> view_;
    bool closeDecisionPending_ = false;
    bool closeRefused_ = false;
    bool closeForced_ = false;
    bool shown_ = false;
    bool windowHidden_ = false;
    bool shownToNobody_ = false;
};

// How many close requests of reason SystemShutdown windows have handled so far in this process:
// a dialog that would ask again after a window was cancelled compares the count from before,
// since nobody is left to answer once the system session ended or no window could be shown.
std::uint64_t systemCloseRequests();
// How many windows were to be seen in this process and nobody could see them (shownToNobody):
// a dialog whose windows ended compares the count from before to learn whether a user could
// have seen them.
std::uint64_t windowsShownToNobody();

// Built-in pictures: images whose file name starts with "~" are looked up here (any letter
// case). `encoded` is the content of a PNG, BMP or ICO file.
void registerBuiltInImage(std::string_view name, std::string encoded);
// The registered content, or nothing.
std::optional<std::string> builtInImage(std::string_view name);

// The environment setting that names a directory where every window shown by the Qt backend
// saves a PNG of itself as its user first sees it (qt/window_qt.h).
inline constexpr const char* kSnapshotDirectoryVariable = "WARDEN_SNAPSHOT_DIR";

}  // namespace warden::runtime
