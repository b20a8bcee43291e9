// users-menu: a Qt host program that logs its user in to the security area SALES and offers the
// library's list of users in its Users menu (to a supervisor: the list refuses anybody else).
//
//   users-menu [--users]
//
// Run it in the directory of the application's Warden.Ini (which names the table set). The
// first login on a new table set offers to add the first user, who becomes the supervisor; his
// first password is his login. --users opens the list at once and ends when it is closed: a UI
// script (WARDEN_UI_SCRIPT) can then play the whole run without anybody at the screen.
#include <warden.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const bool usersAtOnce = QApplication::arguments().contains(QStringLiteral("--users"));

    // 0: the user cancelled the login, or failed it three times.
    const int32_t app = WD_LOGINOPT("SALES", WD_LOGIN_THREE_ATTEMPTS);
    if (app == 0) {
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Users menu example"));
    QMenu* menu = window.menuBar()->addMenu(QStringLiteral("&Users"));
    QAction* users =
        menu->addAction(QStringLiteral("&Users..."), [app] { WD_OPERATORBROWSE(app); });
    users->setEnabled(WD_CURRENTLEVEL(app) == WD_SUPERVISOR);
    menu->addSeparator();
    menu->addAction(QStringLiteral("&Quit"), &application, &QApplication::quit);
    // The library's texts are code page 1252; a name in Latin-1 letters reads the same.
    const QString name = QString::fromLatin1(WD_CURRENTNAME(app)).trimmed();
    window.setCentralWidget(new QLabel(QStringLiteral("Logged in as %1").arg(name)));
    window.show();

    int status = 0;
    if (usersAtOnce) {
        WD_OPERATORBROWSE(app);  // modal: returns when the list is closed
    } else {
        status = QApplication::exec();
    }
    WD_LOGOUT(app);
    return status;
}
