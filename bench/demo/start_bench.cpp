// The demo's start: from starting warden-demo to its login window shown, on the offscreen
// platform, against a bare Qt Widgets program that shows one dialog, side by side in one run:
// the libraries' initialisation (reading the configuration, opening the table set, registering
// the application, counting its users, building the login window from its language file) must
// cost little beside Qt's own start.
//
// Both programs save a picture of their window once it is up for its user (WARDEN_SNAPSHOT_DIR:
// the library's Qt backend does it for its windows when one first waits for the user, the bare
// program for its dialog when its event loop first runs); an iteration's time runs from the
// program's start to that picture's appearance. Killing and reaping the program afterwards is
// not timed: the program's end is no part of its start (with the libraries, the kernel's
// teardown of their directory watch at the last close makes it longer).
//
// Needs the demo installed where scripts/stage puts it (build/stage): --demo-prefix=DIR says
// otherwise. The table set is made once with scripts/make-demo-tables, and the demo's tour adds
// its users, so that the login shows its window at once.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using warden::bench::Figure;

fs::path demoPrefix() {
    const char* given = std::getenv("WARDEN_DEMO_PREFIX");
    return given != nullptr && *given != '\0' ? fs::path(given)
                                              : fs::path(WARDEN_SOURCE_DIR) / "build/stage";
}

// The demo's directory with a table set that has users, made once.
struct DemoPlace {
    DemoPlace() : scratch("warden-demo-start") {
        directory = scratch.path() / "sales";
        const std::string prefix = demoPrefix().string();
        const std::string make = std::string(WARDEN_SOURCE_DIR) + "/scripts/make-demo-tables '" +
                                 directory.string() + "' '" + prefix + "' > /dev/null 2>&1";
        const std::string tour = "env -u DISPLAY -u WAYLAND_DISPLAY '" + prefix +
                                 "/bin/warden-demo' --tour '" + directory.string() +
                                 "' > /dev/null 2>&1";
        ready = std::system(make.c_str()) == 0 && std::system(tour.c_str()) == 0;
        snapshots = scratch.path() / "shots";
        fs::create_directories(snapshots);
    }
    warden::bench::ScratchDirectory scratch;
    fs::path directory;
    fs::path snapshots;
    bool ready = false;
};

DemoPlace& place() {
    static DemoPlace shared;
    return shared;
}

// Starts `program` with `arguments` on the offscreen platform, waits until `picture` appears
// in the snapshot directory, then kills it. The seconds from the start to the picture; nothing
// when the program ended first.
std::optional<double> startUntilShown(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const fs::path& picture) {
    std::error_code ignored;
    fs::remove(picture, ignored);
    const auto started = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("WARDEN_SNAPSHOT_DIR", picture.parent_path().c_str(), 1);
        unsetenv("WARDEN_UI_SCRIPT");
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::optional<double> seconds;
    for (;;) {
        if (fs::exists(picture, ignored)) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
            seconds = took.count();
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return seconds;
}

void DemoStartToLoginWindow(benchmark::State& state) {
    DemoPlace& demo = place();
    if (!demo.ready) {
        state.SkipWithError("no demo in build/stage (run scripts/stage) or its tour failed");
        return;
    }
    const std::string program = (demoPrefix() / "bin/warden-demo").string();
    for (auto _ : state) {
        const auto seconds = startUntilShown(program, {demo.directory.string()},
                                             demo.snapshots / "WD_LOGIN_WINDOW.png");
        if (!seconds) {
            state.SkipWithError("warden-demo ended before its login window showed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(DemoStartToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

// Anchor: a program that does what any Qt Widgets application must to show a dialog, and
// signals it the same way: start, Qt's initialisation, one small dialog shown and saved.
void BareQtProgramShowsOneDialog(benchmark::State& state) {
    DemoPlace& demo = place();
    for (auto _ : state) {
        const auto seconds =
            startUntilShown(BARE_DIALOG_PROGRAM, {}, demo.snapshots / "BARE_DIALOG.png");
        if (!seconds) {
            state.SkipWithError("the bare program ended before its dialog showed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BareQtProgramShowsOneDialog)->UseManualTime()->Unit(benchmark::kMillisecond);

WARDEN_FIGURE(Figure("warden-demo start to its login window shown",
                     "DemoStartToLoginWindow/manual_time")
                  .against("BareQtProgramShowsOneDialog/manual_time",
                           "a bare Qt Widgets program showing one dialog")
                  .atMost(1.5));

}  // namespace
