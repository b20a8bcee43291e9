// The demo's main window against the installed libraries, without a login (application number
// 0: no user, level No Access): what its status bar, its menus and its windows' buttons show.
#include <warden.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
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

    // The Language menu marks the language in force, also after the window was rebuilt in
    // another one.
    void theLanguageMenuMarksTheLanguageInForce() {
        // As scripts/make-demo-tables sets a directory up: the names relative to it, within
        // the 64 characters that liblingo keeps of the language file's name.
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("languages")));
        for (const QString& file : QDir(QStringLiteral(DEMO_LANGUAGES)).entryList(QDir::Files)) {
            QVERIFY(QFile::copy(QDir(QStringLiteral(DEMO_LANGUAGES)).filePath(file),
                                dir.filePath(QStringLiteral("languages/") + file)));
        }
        QFile ini(dir.filePath(QStringLiteral("Warden.Ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Warden]\npath=HERE\nLanguageFile=languages/English.ini\n"
            "LanguagePath=languages/\n");
        ini.close();
        QVERIFY(chdir(QFile::encodeName(dir.path()).constData()) == 0);
        demo::MainWindow window(0, dir.path());
        QCOMPARE(checkedLanguages(window), QStringList{QStringLiteral("English")});
        for (const demo::LanguageChoice& choice : demo::languageChoices()) {
            window.chooseLanguage(choice);
            QCOMPARE(checkedLanguages(window), QStringList{QString::fromUtf8(choice.name)});
        }
        window.chooseLanguage(demo::languageChoices().front());
        QCOMPARE(checkedLanguages(window), QStringList{QStringLiteral("English")});
    }

  private:
    static QStringList checkedLanguages(demo::MainWindow& window) {
        QStringList checked;
        const QList<QAction*> menus = window.menuBar()->actions();
        for (QAction* item : menus.back()->menu()->actions()) {
            if (item->isChecked()) {
                checked << item->text();
            }
        }
        return checked;
    }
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
