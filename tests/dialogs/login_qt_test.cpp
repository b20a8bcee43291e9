// One full login with real widgets on the offscreen platform: the user types his login and a
// wrong password and presses Enter (the default button), reads "Invalid Login", and logs in on
// the retry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "dialogs/login.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

class LoginQtTest : public test::DialogFixture {
  protected:
    // The script is removed so that the login uses real widgets, and the application must exist
    // before any of them is made.
    LoginQtTest() {
        runtime::removeUiScript();
        runtime::ensureQtApplication();
    }
};

// Throws instead of returning null, since the callers use the reference at once.
QLineEdit& entryOf(QWidget& window, const char* name) {
    auto* entry = window.findChild<QLineEdit*>(QString::fromLatin1(name));
    if (entry == nullptr) {
        throw std::logic_error(std::string("no entry ") + name);
    }
    return *entry;
}

// The password entry is not cleared here, so it must already be empty, or the typed text would be
// mixed with what is left in it.
void typeAndPressEnter(QWidget& window, const char* login, const char* password) {
    QLineEdit& loginEntry = entryOf(window, "?Login");
    loginEntry.setFocus();
    loginEntry.clear();
    QTest::keyClicks(&loginEntry, QString::fromLatin1(login));
    QLineEdit& passwordEntry = entryOf(window, "?Password");
    passwordEntry.setFocus();
    QTest::keyClicks(&passwordEntry, QString::fromLatin1(password));
    QTest::keyClick(&passwordEntry, Qt::Key_Return);
}

TEST_F(LoginQtTest, AWrongPasswordIsReportedAndTheRetryLogsIn) {
    const std::int16_t smith = addUserWithPassword("smith", "Secret1", store::kOperator);
    QString told;
    bool emptiedForTheRetry = false;
    ::warden::test::ModalAnswerer answerer({
        [](QWidget& window) { typeAndPressEnter(window, "smith", "wrong"); },
        [&](QWidget& shown) {
            // The second modal widget has to be the message box; its parent is the login window
            // that the retry needs.
            auto* box = qobject_cast<QMessageBox*>(&shown);
            ASSERT_NE(box, nullptr);
            told = box->text();
            QWidget* loginWindow = box->parentWidget();
            ASSERT_NE(loginWindow, nullptr);
            ::warden::test::clickLater(box->button(QMessageBox::Ok));
            ::warden::test::runWhen(
                [loginWindow] {
                    // The retry waits until the box is gone and the login has emptied its entries.
                    // Typing sooner could be wiped out or go to a window still blocked by the box.
                    return QApplication::activeModalWidget() == loginWindow &&
                           entryOf(*loginWindow, "?Login").text().isEmpty();
                },
                [&, loginWindow] {
                    // Read before typing, as the typing fills the entry. "SMITH" then logs in the
                    // stored "smith", while the password is given in its exact letter case.
                    emptiedForTheRetry = entryOf(*loginWindow, "?Password").text().isEmpty();
                    typeAndPressEnter(*loginWindow, "SMITH", "Secret1");
                });
        },
    });
    // The call blocks until the login ends, so the answerer has to be set up before it.
    EXPECT_EQ(loginText(core(), "SALES", {}, {}, 0), app);
    EXPECT_TRUE(answerer.done());
    EXPECT_EQ(told, QStringLiteral("Invalid Login"));
    EXPECT_TRUE(emptiedForTheRetry);
    EXPECT_EQ(core().sessions().find(app).operatorNumber, smith);
}

}  // namespace
}  // namespace warden::dialogs
