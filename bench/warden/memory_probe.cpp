// The program whose memory the memory benchmark watches (memory_bench.cpp starts it): in the
// table set of the current directory it logs in with given credentials as user u2, an Operator
// (a Supervisor's WD_ALLOWED would touch no table), calls WD_ALLOWED `calls` times over 1,000
// procedure names, then logs in as user u1, a Supervisor, and scrolls the user browse page by
// page from the first user to the last and closes it. It prints, in KiB, its peak resident
// memory (VmHWM) from the start to the first login, and how far the peak rose above the resident
// memory of its start during the calls and during the scroll (the peak started again after each
// login, whose password verification takes 32 MiB for a moment): "login calls scroll".
//
//   memory_probe <calls> <users>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/warden/table_set.h"
#include "dialogs/login.h"
#include "dialogs/user_browse.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"
#include "runtime/windows/window_scripted.h"

namespace {

constexpr int kProcedureNames = 1000;

// Lets the peak start again from the present resident memory, so that the next reading shows
// the peak of what follows alone (the password verification of a login, 32 MiB for a moment,
// would hide everything else).
void restartPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A line of /proc/self/status in KiB ("VmHWM:" the peak, "VmRSS:" the present).
long statusKiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::strtol(line.c_str() + field.size(), nullptr, 10);
        }
    }
    return -1;
}

long peakKiB() {
    return statusKiB("VmHWM:");
}

long residentKiB() {
    return statusKiB("VmRSS:");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: memory_probe <calls> <users>\n");
        return 2;
    }
    const long calls = std::strtol(argv[1], nullptr, 10);
    const long users = std::strtol(argv[2], nullptr, 10);
    // Every window and message box must be driven here: a script with no steps fails any that
    // would wait for the user.
    const warden::runtime::ScopedUiScript noUser{std::string_view{}};
    warden::security::LibraryState state(warden::bench::defaultTextOnly);
    warden::security::SecurityCore core(state);
    const auto logIn = [&core](std::string_view login) {
        return warden::dialogs::logIn(
            core, warden::dialogs::LoginRequest{
                      "SALES", login, warden::bench::kUserPassword, 0x0100 | 0x0400, {}});
    };
    const std::int32_t app = logIn("u2");
    if (app != warden::bench::BenchTableSet::kApplication) {
        std::fprintf(stderr, "memory_probe: the login failed\n");
        return 1;
    }
    const long afterLogin = peakKiB();
    restartPeak();
    const long beforeCalls = residentKiB();

    for (long i = 0; i < calls; ++i) {
        const std::string name = "PROC" + std::to_string(i % kProcedureNames + 1);
        if (core.access().allowed(name, app, 0) == 0 && i < kProcedureNames) {
            std::fprintf(stderr, "memory_probe: no rights in %s\n", name.c_str());
            return 1;
        }
    }
    const long afterCalls = peakKiB();

    if (logIn("u1") != app) {
        std::fprintf(stderr, "memory_probe: the Supervisor's login failed\n");
        return 1;
    }
    restartPeak();
    const long beforeScroll = residentKiB();
    // Page by page to the end: a page-down for every page of users, and a few more at the end.
    long pagesLeft = -1;
    warden::runtime::setScriptedWaitHook([&](warden::runtime::Window& window) {
        if (pagesLeft < 0) {
            pagesLeft = users / std::max(1, window.pageSize("?List")) + 3;
        }
        if (pagesLeft-- > 0) {
            window.postEvent({.kind = warden::runtime::EventKind::Scroll,
                              .control = "?List",
                              .scroll = warden::runtime::ScrollKind::PageDown});
        } else {
            window.requestClose();
        }
    });
    warden::dialogs::operatorBrowse(core, app);
    warden::runtime::setScriptedWaitHook({});
    const long afterScroll = peakKiB();

    std::printf("%ld %ld %ld\n", afterLogin, afterCalls - beforeCalls, afterScroll - beforeScroll);
    return 0;
}
