// Walks the windows a dialog shows on the Qt backend: each window is checked once, when it
// first waits for the user, and then closed as its user would close it, so that the dialog goes
// on to its next window or ends.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/window.h"

namespace warden::dialogs::test {

// Runs `dialog`; `problemsOf` is asked once for every window it shows, each problem it names
// fails the test. A window without a close box is closed as the end of the session closes it.
// The names of the windows seen.
inline std::set<std::string> checkEveryWindowOf(
    const std::function<void()>& dialog,
    const std::function<std::vector<std::string>(const runtime::Window&)>& problemsOf) {
    std::set<std::string> checked;
    runtime::setQtWaitHook([&] {
        runtime::Window& top = *runtime::Window::openWindows().back();
        if (checked.insert(top.definition().name).second) {
            for (const std::string& problem : problemsOf(top)) {
                ADD_FAILURE() << problem;
            }
            top.userClose(top.definition().systemMenu ? runtime::CloseReason::CloseBox
                                                      : runtime::CloseReason::SystemShutdown);
        }
    });
    dialog();
    runtime::setQtWaitHook({});
    return checked;
}

}  // namespace warden::dialogs::test
