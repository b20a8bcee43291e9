// The Qt backend is a module that the runtime loads the first time something needs a display:
// a program that reads settings, formats values or asks for a backend without a display maps no
// Qt library, and the first progress window shown with a display maps the module and Qt, as does
// arming the idle watch with a display (the module watches the input). This test program links
// the runtime alone, never the module; each case runs in a process of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/windows/idle_watch.h"
#include "runtime/text/picture.h"
#include "runtime/settings/profile.h"
#include "runtime/windows/progress_window.h"
#include "runtime/windows/ui_backend.h"
#include "tests/support/temp_dir.h"

// GCC 12's LeakSanitizer misreads the dynamic TLS of libraries loaded with dlopen under glibc
// 2.36 and crashes in its exit check; without TLS as roots it reads none of it. (Ignoring TLS
// can only add reports, never hide a leak.)
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() {
    return "use_tls=0";
}

namespace warden::runtime {
namespace {

// Whether a file whose name contains `part` is mapped into this process.
bool mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(QtModuleTest, WorkWithoutWindowsMapsNoQtEvenWithADisplay) {
    ASSERT_TRUE(displayAvailable()) << "the tests run with QT_QPA_PLATFORM=offscreen";
    const test::TempDir dir;
    const std::string ini = dir.write("app.ini", "[Intl]\nsLanguage=deu\n");
    EXPECT_EQ(profile::getString(ini, "Intl", "sLanguage", ""), "deu");
    EXPECT_EQ(formatNumber("@N9.2", 1234.5), " 1,234.50");
    EXPECT_EQ(formatDate("@D2", 71596), "1/05/1997");
    EXPECT_FALSE(mapped("libQt6")) << "Qt was loaded without a window";
    EXPECT_FALSE(mapped("libwarden-qt"));
}

TEST(QtModuleTest, WithoutADisplayAWindowLoadsNothing) {
    const test::ScopedEnv platform("QT_QPA_PLATFORM", "");
    const test::ScopedEnv display("DISPLAY", "");
    const test::ScopedEnv wayland("WAYLAND_DISPLAY", "");
    EXPECT_EQ(currentUiBackend(), UiBackend::None);
    { const ProgressWindow progress("Copying", "the texts"); }
    EXPECT_FALSE(mapped("libQt6"));
    EXPECT_FALSE(mapped("libwarden-qt"));
}

TEST(QtModuleTest, TheFirstWindowWithADisplayLoadsTheModuleAndQt) {
    EXPECT_FALSE(mapped("libwarden-qt"));
    {
        ProgressWindow progress("Copying", "the texts");
        progress.setPercent(50);
        EXPECT_EQ(currentUiBackend(), UiBackend::Qt);
    }
    EXPECT_TRUE(mapped("libwarden-qt.so"));
    EXPECT_TRUE(mapped("libQt6Widgets"));
}

TEST(QtModuleTest, ArmingTheIdleWatchWithoutADisplayLoadsNothing) {
    const test::ScopedEnv platform("QT_QPA_PLATFORM", "");
    const test::ScopedEnv display("DISPLAY", "");
    const test::ScopedEnv wayland("WAYLAND_DISPLAY", "");
    armIdleWatch(std::chrono::minutes(5), [] { return true; });
    EXPECT_TRUE(idleWatchArmed());
    disarmIdleWatch();
    EXPECT_FALSE(mapped("libQt6"));
    EXPECT_FALSE(mapped("libwarden-qt"));
}

TEST(QtModuleTest, ArmingTheIdleWatchWithADisplayLoadsTheModuleToWatchTheInput) {
    EXPECT_FALSE(mapped("libwarden-qt"));
    armIdleWatch(std::chrono::minutes(5), [] { return true; });
    EXPECT_TRUE(mapped("libwarden-qt.so"));
    disarmIdleWatch();
}

}  // namespace
}  // namespace warden::runtime
