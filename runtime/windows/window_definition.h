// Windows as data: a window definition names a window, gives its title, its size and place in
// dialog units, whether it has a system menu, its timer, and its controls in tab order. Dialogs
// write their windows as tables of these definitions; the run-time window (window.h) and its
// backends turn them into something a user (or a script) can work with.
//
// Invariants: every control of a window has a name that is unique within the window (names
// follow the "?Name" habit of the dialogs' text keys, and match without regard to ASCII letter
// case, since those keys mix "?OK" and "?Ok"); a radio names the option group it belongs to, and
// that group stands before it in the list. Geometry is in dialog units; a width or
// height of 0 means "the control's natural size".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace warden::runtime {

// A place and size in dialog units (horizontal: a quarter of the font's average character
// width; vertical: an eighth of its character height).
struct DialogRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The keys a window, a control or a button shortcut can name. Printable characters arrive as
// `Character` with the character itself in the key event.
enum class KeyCode : std::uint8_t {
    None,
    Character,
    Enter,
    Escape,
    Tab,
    Space,
    Insert,
    Delete,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    PageUp,
    PageDown,
    Home,
    End,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    DoubleClick,  // a double click of the left mouse button on a control
};

enum KeyModifier : std::uint8_t {
    kNoModifier = 0,
    kShift = 1,
    kCtrl = 2,
    kAlt = 4,
};

// One key with its modifiers; `character` is set for `KeyCode::Character` (and for Space).
struct Key {
    KeyCode code = KeyCode::None;
    std::uint8_t modifiers = kNoModifier;
    char character = '\0';

    friend bool operator==(const Key&, const Key&) = default;
};

// A key without modifiers, and the same with Ctrl.
constexpr Key plainKey(KeyCode code) {
    return Key{code, kNoModifier, code == KeyCode::Space ? ' ' : '\0'};
}
constexpr Key ctrlKey(KeyCode code) {
    return Key{code, kCtrl, '\0'};
}

// The readable name of a key ("Ctrl+F8", "Enter", "a"); `parseKey` reads it back.
std::string keyName(const Key& key);
// Throws std::invalid_argument for a name that is not a key.
Key parseKey(std::string_view name);

enum class ControlKind : std::uint8_t {
    Prompt,       // a caption for the next control; `&` marks its access letter
    Entry,        // a one-line text entry
    Display,      // a read-only field that shows its value through a picture
    Text,         // a line of fixed text
    Button,       // a push button
    OptionGroup,  // a framed group of radios; its value is the chosen radio's value
    Radio,        // one choice of an option group
    DropList,     // a drop-down list fed from rows the dialog gives it
    List,         // a list of rows in columns (see list_format.h), paged by the dialog
    Image,        // a picture from a file, or a built-in picture when its name starts with "~"
    Region,       // an invisible click area
    Progress,     // a progress bar, value 0 to 100
};

std::string_view controlKindName(ControlKind kind);

struct ControlDefinition {
    ControlKind kind = ControlKind::Text;
    std::string name;  // unique within the window, e.g. "?pLogin", "?Ok"
    std::string text;  // caption, prompt, group heading or a list's message; may hold `&`
    DialogRect rect;   // place and size within the window
    bool hidden = false;
    bool disabled = false;

    // Entry and display field.
    std::string picture;  // value picture, e.g. "@s8", "@n-6"; empty: plain text
    bool masked = false;  // the entry shows its characters as bullets
    bool required = false;
    int maxLength = 0;  // the most characters an entry takes; 0: as the picture allows

    // Button.
    bool defaultButton = false;  // Enter presses it
    Key shortcut;                // KeyCode::None: no shortcut

    // Radio: the option group it belongs to and the value it gives the group.
    std::string group;
    std::string value;

    // List and drop-down list: the list format (see list_format.h).
    std::string format;
    // List: the list shows its current column (the one last clicked, or set by the dialog) by a
    // frame round that cell of the highlighted row.
    bool currentColumnShown = false;

    // Image: the file, or "~Name" for a built-in picture.
    std::string file;

    // Keys that this control reports as key events instead of acting on them.
    std::vector<Key> alertKeys;
};

// Where a window appears: centred on the screen, or at `DialogRect::x`, `y`.
enum class WindowPlacement : std::uint8_t { Centred, AtPosition };

struct WindowDefinition {
    std::string name;   // e.g. "WD_LOCKSCREEN$WINDOW"
    std::string title;  // the default title
    DialogRect rect;    // size, and the place when `placement` is AtPosition
    WindowPlacement placement = WindowPlacement::Centred;
    bool systemMenu = true;   // a close box and the window menu
    int timerHundredths = 0;  // period of the timer event; 0: no timer
    // While the window is up, the program holds the keyboard and the mouse of the display,
    // through its topmost window or message box, where the platform lets a program do so (X11).
    bool holdsInput = false;
    std::vector<ControlDefinition> controls;  // in tab order
    std::vector<Key> alertKeys;               // keys the window reports as key events

    // The control of that name (any letter case); throws std::invalid_argument when there is none.
    const ControlDefinition& control(std::string_view controlName) const;
    // The position of the control of that name in `controls`; throws when there is none.
    std::size_t indexOf(std::string_view controlName) const;
    // Throws std::invalid_argument when a name is empty or repeated, or a radio's group is
    // missing or stands after it.
    void check() const;
};

// Builders that keep window tables short; each returns a definition the caller may adjust.
ControlDefinition prompt(std::string name, std::string text, DialogRect rect);
ControlDefinition entry(std::string name, DialogRect rect, std::string picture = {});
ControlDefinition maskedEntry(std::string name, DialogRect rect, std::string picture = {});
ControlDefinition display(std::string name, DialogRect rect, std::string picture);
ControlDefinition textString(std::string name, std::string text, DialogRect rect);
ControlDefinition button(std::string name, std::string text, DialogRect rect);
ControlDefinition defaultButton(std::string name, std::string text, DialogRect rect);
ControlDefinition optionGroup(std::string name, std::string text, DialogRect rect);
ControlDefinition radio(std::string name, std::string text, std::string group, std::string value,
                        DialogRect rect);
ControlDefinition dropList(std::string name, DialogRect rect, std::string format);
ControlDefinition listControl(std::string name, std::string message, DialogRect rect,
                              std::string format);
ControlDefinition image(std::string name, DialogRect rect, std::string file);
ControlDefinition clickRegion(std::string name, DialogRect rect);
ControlDefinition progressBar(std::string name, DialogRect rect);

// A caption without its access-letter marks: "&OK" gives "OK", "&&" gives "&".
std::string withoutAccessMarks(std::string_view caption);

}  // namespace warden::runtime
