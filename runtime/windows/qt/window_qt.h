// The Qt 6 Widgets backend of windows: every control becomes a widget, placed by dialog units
// that follow the window font's metrics (horizontal unit: a quarter of the average advance of
// the letters A-Z and a-z, vertical unit: an eighth of the character height). Each widget
// carries the control's name as its object name and its prompt or caption as its accessible
// name, and the tab order is the order of the definition's controls. Texts are converted from code
// page 1252 at the widget boundary. Enter presses the default button (after accepting the entry
// that has the focus), Escape and the close box arrive as close requests, and the look follows the
// desktop's Qt style. A window is application-modal and owned by the window beneath it (or by the
// screen cover), so stacked windows stay in order; while a cover is up it is kept above other
// programs' windows too. When the application quits
// (QCoreApplication::exit, aboutToQuit, or the session manager's end of session) every open window
// gets a close request of reason SystemShutdown. While a window whose definition holds the input
// is up, the keyboard and mouse grab of the display (X11; other platforms refuse it) is held by
// the program's topmost window or box (QtInputGrabHandover). With WARDEN_SNAPSHOT_DIR set, every
// window saves
// "<name>.png" there once, as its user first sees it: when it first waits for him, its dialog
// having handled every event queued before (or, when it closes without waiting, as it closes);
// "<name>-2.png" and so on when the name repeats.
//
// Lists show exactly the rows they are given, without a scroll bar of their own: the arrow
// keys, Page Up/Down, Home/End, the mouse wheel and the scroll bar (shown only when the dialog
// asks) are turned into scroll events, and dropping the scroll bar's thumb into a thumb-drag
// event. A column heading wider than its column is shown cut with "…", and whole as its
// tooltip.
#pragma once

#include <functional>
#include <memory>

#include "runtime/windows/window.h"

class QWidget;
class QFont;
class QTableWidget;

namespace warden::runtime {

std::unique_ptr<WindowView> makeQtWindowView(Window& window);

// The size of one dialog unit in pixels for a font.
struct DialogUnitScale {
    double horizontal = 1.0;
    double vertical = 1.0;
};
DialogUnitScale dialogUnitScale(const QFont& font);

// The room a list's heading has in `column`: the column's width less the style's margins.
int headingRoom(const QTableWidget& table, int column);

// The top-level widget of a window the Qt backend shows, and the widget of one of its
// controls (for a list, the widget that shows its rows); nullptr when there is none.
QWidget* qtWindowWidget(const Window& window);
QWidget* qtControlWidget(const Window& window, std::string_view control);

// Windows opened from now on are owned by `owner` (and so stay above it) until it is
// withdrawn; owners stack.
void pushQtWindowOwner(QWidget* owner);
void withdrawQtWindowOwner(QWidget* owner);

// The widget that windows and message boxes opened now are owned by (the topmost window, or
// the screen cover); nullptr when there is none.
QWidget* currentQtWindowOwner();

// Raises the windows the Qt backend shows, and a modal box above them, in the order they were
// opened (after a screen cover was added for a new screen).
void raiseQtWindows();

// While one lives, a screen cover is up: every window and message box opened meanwhile is kept
// above other programs' windows, as the cover is, so that a window manager stacks it above the
// cover (and, owned by the window beneath, above that window).
class QtWindowsKeptAbove {
  public:
    QtWindowsKeptAbove();
    ~QtWindowsKeptAbove();
    QtWindowsKeptAbove(const QtWindowsKeptAbove&) = delete;
    QtWindowsKeptAbove& operator=(const QtWindowsKeptAbove&) = delete;
};
bool qtWindowsKeptAbove();

// While a window that holds the input is up (WindowDefinition::holdsInput, shown and not
// hidden), the keyboard and mouse grab of the display (X11; other platforms have none) is held
// by the program's topmost window or message box: a window or box opened above takes it over
// once it is viewable, and gives it back to the one beneath before it goes, so that the grab is
// never let go while the holder is up. A grab the platform refuses (the window is not viewable
// yet) is asked for again until it is granted, and the grab held is asked for again now and
// then, so that it is taken back should it ever be lost.
//
// A message box of the program's own (not a window of window.h) takes part while one of these
// lives: it is the topmost owner (windows opened meanwhile are owned by it). end(), or the
// destructor, hands the grab back to the window beneath; a box calls it before it hides.
class QtInputGrabHandover {
  public:
    explicit QtInputGrabHandover(QWidget& box);
    ~QtInputGrabHandover();
    QtInputGrabHandover(const QtInputGrabHandover&) = delete;
    QtInputGrabHandover& operator=(const QtInputGrabHandover&) = delete;
    void end();

  private:
    QWidget* box_;
};

// The widget that holds the keyboard and mouse grab now, or takes it over as soon as it is
// viewable (on a platform without grabs: that would hold it); nullptr when none does.
QWidget* qtInputHolder();

// True while the window holds the keyboard and mouse grab itself (qtInputHolder is its widget).
bool qtWindowHoldsInput(const Window& window);

// For tests that drive real widgets: `hook` runs (from the event loop) each time a Qt window
// starts waiting for an event with none queued. An empty hook removes it.
void setQtWaitHook(std::function<void()> hook);

}  // namespace warden::runtime
