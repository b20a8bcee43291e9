// The About window with real widgets on the offscreen platform: it shows the version text and
// closes when its OK button is clicked.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <string>

#include "dialogs/about.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

std::string plainText(std::string_view, std::string_view, std::string_view defaultText) {
    return std::string(defaultText);
}

TEST(AboutQtTest, ShowsTheVersionAndClosesOnOk) {
    security::LibraryState state(plainText);
    security::SecurityCore core(state);
    bool versionShown = false;
    test::ModalAnswerer answerer({[&](QWidget& window) {
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            versionShown = versionShown || label->text() == "Version 2.0";
        }
        for (QPushButton* button : window.findChildren<QPushButton*>()) {
            if (button->text().remove('&') == "OK") {
                test::clickLater(button);
            }
        }
    }});
    showAbout(core);
    EXPECT_TRUE(answerer.done());
    EXPECT_TRUE(versionShown);
}

}  // namespace
}  // namespace warden::dialogs
