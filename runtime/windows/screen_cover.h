// The screen cover: a black window over every screen that stays beneath the windows opened
// while it is up (the lock screen's password window above all). It lives as long as the
// object.
//
// Qt: one frameless black window per screen, each over its screen's whole geometry and kept on
// top of other programs, as every window and box opened while it is up is (so that a window
// manager keeps those above the cover); a screen added while the cover is up is covered at once
// (and the windows above are raised again), a screen that goes away takes its cover with it, and a
// screen that changes its geometry takes its cover along. Windows opened meanwhile are owned by
// the first cover, so they stay above it. What the cover keeps out is the program's own windows
// and the user's sight of the desktop; it is no lock of the desktop session: a window manager or
// compositor still owns its own shortcuts, and on Wayland the compositor alone decides whether
// a window may stay on top. Scripted: recorded as kind "cover" with its name (when it has one)
// and event open and close; it takes no steps. With no display and no script nothing is shown.
//
// setCoverScreensForTests (runtime/windows/qt/qt_module.h) lets a test choose the screens a Qt
// cover starts with.
#pragma once

#include <memory>
#include <string_view>

namespace warden::runtime {

class ScreenCover {
  public:
    // `name` names the cover in the record, e.g. "WD_LOCKSCREEN$BLACKWINDOW"; `title` is the
    // title of its Qt windows, which a task bar or window list may show (the name when none is
    // given).
    explicit ScreenCover(std::string_view name = {}, std::string_view title = {});
    ~ScreenCover();
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

    // What shows the cover, from its construction to its destruction.
    class Backend {
      public:
        virtual ~Backend() = default;
    };

  private:
    std::unique_ptr<Backend> backend_;
};

}  // namespace warden::runtime
