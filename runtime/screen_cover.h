// The screen cover: a black window over every screen that stays beneath the windows opened
// while it is up (the lock screen's password window above all). It lives as long as the
// object.
//
// Qt: a frameless black window over the union of all screens, kept on top of other programs;
// windows opened meanwhile are owned by it, so they stay above it. Scripted: recorded as kind
// "cover" with event open and close; it takes no steps. With no display and no script nothing
// is shown.
#pragma once

#include <memory>

namespace warden::runtime {

class ScreenCover {
  public:
    ScreenCover();
    ~ScreenCover();
    ScreenCover(const ScreenCover&) = delete;
    ScreenCover& operator=(const ScreenCover&) = delete;

    class Backend;

  private:
    std::unique_ptr<Backend> backend_;
};

}  // namespace warden::runtime
