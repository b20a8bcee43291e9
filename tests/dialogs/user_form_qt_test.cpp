// The user form with real widgets on the offscreen platform: another program changes the user
// while the form is open; saving shows that the record changed, and writing again keeps the
// other program's change and puts the form's own on it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "dialogs/user_form.h"
#include "security/password_verifier.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/runtime/windows/qt_test_support.h"

namespace warden::dialogs {
namespace {

using security::WindowRequest;
using security::WindowResponse;

class UserFormQtTest : public test::DialogFixture {
  protected:
    UserFormQtTest() { runtime::removeUiScript(); }

    // Another program gives user `number` a new password.
    void changeElsewhere(std::int16_t number) {
        tables::Table other = openTable(store::SecurityTable::Operators);
        ASSERT_EQ(other.getRecord(number), tables::kNoError);
        other.record().setText("PASSWORD", security::createVerifier("elsewhere"));
        ASSERT_EQ(other.put(), tables::kNoError);
    }
};

warden::test::ModalAnswerer::Action pressBox(QMessageBox::StandardButton button, QString* text) {
    return [button, text](QWidget& shown) {
        auto* box = qobject_cast<QMessageBox*>(&shown);
        ASSERT_NE(box, nullptr);
        *text = box->text();
        warden::test::clickLater(box->button(button));
    };
}

TEST_F(UserFormQtTest, AChangeMadeElsewhereIsReportedAndWritingAgainKeepsIt) {
    addUser("boss", "Bea", "Boss", store::kSupervisor);
    const std::int16_t op = addUser("op", "Olaf", "Oper", store::kOperator);
    holdUser(op);
    QString changed;
    QString retry;
    warden::test::ModalAnswerer answerer({
        [&](QWidget& form) {
            changeElsewhere(op);
            auto* firstName = form.findChild<QLineEdit*>(QStringLiteral("?FirstName"));
            ASSERT_NE(firstName, nullptr);
            firstName->selectAll();
            QTest::keyClicks(firstName, QStringLiteral("Otto"));
            warden::test::clickLater(form.findChild<QPushButton*>(QStringLiteral("?Ok")));
        },
        pressBox(QMessageBox::Ok, &changed),
        pressBox(QMessageBox::Yes, &retry),
    });
    EXPECT_EQ(run(runUserForm, WindowRequest::Change), WindowResponse::Completed);
    EXPECT_TRUE(answerer.done());
    EXPECT_EQ(changed, QStringLiteral("This record was changed by another station."));
    EXPECT_TRUE(retry.startsWith(QStringLiteral("An error was experienced changing this record.")));
    const auto stored = storedUser(op);
    EXPECT_EQ(stored->text("FIRSTNAME"), runtime::padRight("Otto", 20));
    EXPECT_TRUE(security::verifyPassword(stored->text("PASSWORD"), "elsewhere"));
}

}  // namespace
}  // namespace warden::dialogs
