// Tests of the progress window in its backends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <string>
#include <vector>

#include "runtime/windows/progress_window.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/ui_script.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::ScopedEnv;

// Checks ProgressWindow under three backends: scripted, where visible changes become record
// entries; Qt, where the real widgets are inspected; and none, where only the percentage can be
// read back. The window is never told its backend, so each test installs a script or sets the
// environment before constructing one. Inner blocks end the window's life first where a test
// checks what closing leaves behind.
struct ProgressCase {
    std::int64_t done;
    std::int64_t total;
    int percent;
};

class ProgressSteps : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressSteps, BecomePercent) {
    // An installed script selects the scripted backend ahead of any display, so these cases open
    // no widget.
    const ScopedUiScript script("");
    ProgressWindow window("Building Resource File");
    window.setProgress(GetParam().done, GetParam().total);
    EXPECT_EQ(window.percent(), GetParam().percent);
}

// Fractions are cut, not rounded: 2 of 3 is 66.67 and gives 66. Work past the total stays at 100,
// negative work at 0, and a total of 0 counts as finished. In the last case 10^12 times 100 needs
// more than 32 bits.
INSTANTIATE_TEST_SUITE_P(Values, ProgressSteps,
                         ::testing::Values(ProgressCase{0, 10, 0}, ProgressCase{1, 3, 33},
                                           ProgressCase{2, 3, 66}, ProgressCase{3, 3, 100},
                                           ProgressCase{5, 3, 100}, ProgressCase{-1, 3, 0},
                                           ProgressCase{0, 0, 100},
                                           ProgressCase{1'000'000'000'000, 2'000'000'000'000, 50}));

TEST(ScriptedProgressWindow, RecordsOpeningChangesAndClosing) {
    const ScopedUiScript script("");
    {
        // The close entry is recorded by the destructor, so the window lives in a block that ends
        // before the record is read.
        ProgressWindow window("Building Resource File", "Reading");
        window.setPercent(40);
        window.setPercent(40);  // no change, nothing recorded
        // Limited to 100, which differs from 40, so this call does add an entry.
        window.setPercent(250);
        window.setText("Writing");
    }
    std::vector<std::string> lines;
    for (const UiRecordEntry& entry : uiRecord()) {
        lines.push_back(entry.describe());
    }
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{
            R"(progress event="open" title="Building Resource File" text="Reading" percent="0")",
            R"(progress event="update" title="Building Resource File" text="Reading" percent="40")",
            R"(progress event="update" title="Building Resource File" text="Reading" percent="100")",
            R"(progress event="update" title="Building Resource File" text="Writing" percent="100")",
            R"(progress event="close" title="Building Resource File" text="Writing" percent="100")",
        }));
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

// Searches by object name because ProgressWindow hands out no widget; a hidden window counts as
// absent.
QWidget* shownProgressWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QStringLiteral("wardenProgressWindow") && widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

TEST(QtProgressWindow, ShowsTitleTextAndBarUntilDestroyed) {
    const ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    {
        ProgressWindow window("Building Resource File", "Record 1 of 4");
        QWidget* shown = shownProgressWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Building Resource File"));
        EXPECT_TRUE(shown->isModal());
        auto* bar = shown->findChild<QProgressBar*>(QStringLiteral("progressBar"));
        auto* text = shown->findChild<QLabel*>(QStringLiteral("progressText"));
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(bar->value(), 0);
        window.setProgress(3, 4);
        // One byte per accented letter goes in, and the label must show the same letters as
        // Unicode.
        window.setText("R\xE9sum\xE9");
        EXPECT_EQ(bar->value(), 75);
        EXPECT_EQ(text->text(), QString::fromUtf8("Résumé"));
    }
    EXPECT_EQ(shownProgressWindow(), nullptr);
}

TEST(ProgressWindowWithoutDisplay, ShowsNothingButCounts) {
    // All three variables are overridden, since each of them can lead to the Qt backend.
    const ScopedEnv qpa("QT_QPA_PLATFORM", "");
    const ScopedEnv display("DISPLAY", "");
    const ScopedEnv wayland("WAYLAND_DISPLAY", "");
    ProgressWindow window("Building Resource File");
    window.setPercent(60);
    EXPECT_EQ(window.percent(), 60);
}

}  // namespace
}  // namespace warden::runtime
