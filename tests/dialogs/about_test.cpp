// The About window through the scripted backend: its texts (defaults and looked up in section
// "wd_About"), the library's font and logo, and both ways of closing it.
#include "dialogs/about.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/windows/ui_script.h"

namespace warden::dialogs {
namespace {

// Only the product name gets a text of its own. Every other lookup returns the caller's default,
// so "Version 2.0" in the first test is the window's built-in text.
std::string aboutTexts(std::string_view section, std::string_view key,
                       std::string_view defaultText) {
    if (section == kAboutSection && key == "?Product") {
        return "Warden Sicherheit";
    }
    return std::string(defaultText);
}

class AboutTest : public ::testing::Test {
  protected:
    // Members are constructed in the order they are declared, and the core is built from the
    // state, so the state has to stay first.
    security::LibraryState state{aboutTexts};
    security::SecurityCore core{state};
};

TEST_F(AboutTest, ShowsProductAndVersionUntilOk) {
    core.appearance().setLogo("/logos/acme.png");
    const runtime::ScopedUiScript script(
        "expect window title About\n"
        "expect ?Product text \"Warden Sicherheit\"\n"
        "expect ?Version text \"Version 2.0\"\n"
        "expect ?Logo value /logos/acme.png\n"
        "expect ?Ok font \"Arial 10\"\n"
        "press ?Ok\n");
    showAbout(core);
    // showAbout returns once the window has closed. A step still waiting then means that it closed
    // before the script was through.
    runtime::expectUiScriptConsumed();
    EXPECT_EQ(core.appearance().font().name, "Arial");
}

TEST_F(AboutTest, ShowsTheProductIconWhileNoLogoIsSet) {
    const runtime::ScopedUiScript script(
        "expect ?Logo value ~Warden2.Ico\n"
        "press ?Ok\n");
    showAbout(core);
    runtime::expectUiScriptConsumed();
}

TEST_F(AboutTest, TheCloseBoxClosesIt) {
    const runtime::ScopedUiScript script("close\n");
    showAbout(core);
    runtime::expectUiScriptConsumed();
    bool closed = false;
    for (const runtime::UiRecordEntry& entry : runtime::uiRecord()) {
        // The record also holds other entries, so a single match is enough and later entries must
        // not reset the flag.
        closed = closed || (entry.kind == "window" && entry.detail("event") == "close" &&
                            entry.detail("name") == "WD_ABOUT$WINDOW");
    }
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace warden::dialogs
