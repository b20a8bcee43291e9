// The library-wide request and response by which a caller hands a list or form window of the
// library its task (add, change or delete a user, or choose one) and learns how it ended.
//
// The caller sets the request immediately before it runs the window. The window takes it when
// it starts, which sets both values back to none; when the window ends it leaves its response,
// or "cancelled" when it has none. One pair serves every host application of the loaded
// library, like the rest of the library's state.
#pragma once

#include <cstdint>

namespace warden::security {

enum class WindowRequest : std::int32_t {
    None = 0,
    Insert = 1,
    Change = 2,
    Delete = 3,
    Select = 4,
};

enum class WindowResponse : std::int32_t {
    None = 0,
    Completed = 1,
    Cancelled = 2,
};

struct WindowHandover {
    WindowRequest request = WindowRequest::None;
    WindowResponse response = WindowResponse::None;

    // What a window does when it starts: answers the request it was given and sets both values
    // back to none.
    WindowRequest take() {
        const WindowRequest given = request;
        request = WindowRequest::None;
        response = WindowResponse::None;
        return given;
    }

    // What a window does when it ends: leaves `outcome`, or "cancelled" for none.
    void finish(WindowResponse outcome) {
        response = outcome == WindowResponse::None ? WindowResponse::Cancelled : outcome;
    }
};

}  // namespace warden::security
