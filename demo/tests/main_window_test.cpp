// The demo's main window against the installed libraries, without a login (application number
// 0: no user, level No Access): what its status bar, its menus and its windows' buttons show.
#include <warden.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "main_window.h"

class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // Hovering a menu item sends its (empty) status tip to the window, which replaces a
    // temporary status-bar message: the user and level must outlive it.
    void theStatusBarKeepsUserAndLevelWhileMenusAreUsed() {
        demo::MainWindow window(0, QString());
        window.show();
        const QString expected = window.statusText();
        QVERIFY(shownStatus(window).contains(expected));
        for (QAction* action : window.menuBar()->actions()) {
            action->showStatusText(&window);
            QVERIFY2(shownStatus(window).contains(expected), qPrintable(action->text()));
        }
    }

  private:
    static QString shownStatus(demo::MainWindow& window) {
        QString shown = window.statusBar()->currentMessage();
        for (const QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
            if (label->isVisible()) {
                shown += label->text();
            }
        }
        return shown;
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
