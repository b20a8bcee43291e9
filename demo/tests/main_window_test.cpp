// The demo's main window against the installed libraries, without a login (application number
// 0: no user, level No Access): what its status bar, its menus and its windows' buttons show, in
// every language the Language menu offers: the status bar is never cut, and no two items of one
// menu (nor two controls of one window) share an access letter.
#include <lingo.h>
#include <warden.h>

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include "audit_trail.h"
#include "main_window.h"
#include "regional_settings.h"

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

    // As scripts/make-demo-tables sets a directory up: the names relative to it, within the 64
    // characters that liblingo keeps of the language file's name.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QVERIFY(QDir(dir_.path()).mkdir(QStringLiteral("languages")));
        for (const QString& file : QDir(QStringLiteral(DEMO_LANGUAGES)).entryList(QDir::Files)) {
            QVERIFY(QFile::copy(QDir(QStringLiteral(DEMO_LANGUAGES)).filePath(file),
                                dir_.filePath(QStringLiteral("languages/") + file)));
        }
        QFile ini(dir_.filePath(QStringLiteral("Warden.Ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(
            "[Warden]\npath=HERE\nLanguageFile=languages/English.ini\n"
            "LanguagePath=languages/\n");
        ini.close();
        QVERIFY(chdir(QFile::encodeName(dir_.path()).constData()) == 0);
    }

    // The Language menu marks the language in force, also after the window was rebuilt in
    // another one.
    void theLanguageMenuMarksTheLanguageInForce() {
        demo::MainWindow window(0, dir_.path());
        QCOMPARE(checkedLanguages(window), QStringList{QStringLiteral("English")});
        for (const demo::LanguageChoice& choice : demo::languageChoices()) {
            window.chooseLanguage(choice);
            QCOMPARE(checkedLanguages(window), QStringList{QString::fromUtf8(choice.name)});
        }
        window.chooseLanguage(demo::languageChoices().front());
        QCOMPARE(checkedLanguages(window), QStringList{QStringLiteral("English")});
    }

    // A language chosen in the menu is the regional settings' language too (the button
    // captions of Warden's windows follow it) and is remembered for the next start.
    void aLanguageChosenIsTheRegionalOneAndIsRemembered() {
        demo::RegionalSettings regional(dir_.path());
        demo::MainWindow window(0, dir_.path(), &regional);
        for (const demo::LanguageChoice& choice : demo::languageChoices()) {
            window.chooseLanguage(choice);
            QCOMPARE(regional.rememberedLanguage(), QString::fromLatin1(choice.file));
            QCOMPARE(QString::fromLatin1(GETTEXT("CLABUTTON", "", "ClaEnv", LINGO_OEM_TEXT, 7, 0)),
                     captionOfCancel(choice));
        }
        window.chooseLanguage(demo::languageChoices().front());
    }

    // The user's other regional settings are kept in the demo's own.
    void theUsersRegionalSettingsAreKept() {
        QTemporaryDir users;
        QFile userIni(users.filePath(QStringLiteral("WIN.INI")));
        QVERIFY(userIni.open(QIODevice::WriteOnly));
        userIni.write("[Intl]\r\nsLanguage=deu\r\nsDecimal=,\r\n[Other]\r\nkept=yes\r\n");
        userIni.close();
        const QByteArray previous = qgetenv("WINDIR");
        qputenv("WINDIR", QFile::encodeName(users.path()));
        QTemporaryDir own;
        demo::RegionalSettings regional(own.path());
        regional.setLanguage(QStringLiteral("fra"));
        QCOMPARE(qgetenv("WINDIR"), QFile::encodeName(own.path()));
        QFile made(regional.winIni());
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(),
                 QByteArray("[Intl]\r\nsLanguage=fra\r\nsDecimal=,\r\n[Other]\r\nkept=yes\r\n"));
        qputenv("WINDIR", previous);
    }

    // In every language: the status bar shows the user and his level whole however narrow the
    // window is made, and no two items of a menu, nor two controls of a window, share an
    // access letter.
    void everyLanguageFitsAndHasDistinctAccessLetters() {
        demo::MainWindow window(0, dir_.path());
        window.show();
        for (const demo::LanguageChoice& choice : demo::languageChoices()) {
            window.chooseLanguage(choice);
            window.resize(50, 50);
            QCoreApplication::processEvents();
            auto* status = window.statusBar()->findChild<QLabel*>();
            QVERIFY(status != nullptr);
            QVERIFY2(status->width() >= status->fontMetrics().horizontalAdvance(status->text()),
                     qPrintable(status->text()));
            QStringList clashes;
            const QString language = QString::fromUtf8(choice.name);
            checkLetters(language + QStringLiteral(" menu bar"), window.menuBar()->actions(),
                         clashes);
            for (QAction* menu : window.menuBar()->actions()) {
                checkMenu(language + QStringLiteral(" ") + menu->text(), *menu->menu(), clashes);
            }
            for (const demo::ApplicationWindow& procedure : demo::applicationWindows()) {
                const demo::ProcedureWindow opened(&window, procedure, 0x1F);
                checkWidgets(language + QStringLiteral(" ") + opened.windowTitle(), opened,
                             clashes);
            }
            const demo::AuditTrailWindow trail(&window, dir_.path());
            checkWidgets(language + QStringLiteral(" ") + trail.windowTitle(), trail, clashes);
            QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join(QStringLiteral("\n"))));
        }
        window.chooseLanguage(demo::languageChoices().front());
    }

  private:
    // The access letter of a caption, in upper case; a null character without one.
    static QChar accessLetter(const QString& caption) {
        for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
            if (caption[i] == u'&') {
                if (caption[i + 1] == u'&') {
                    ++i;
                    continue;
                }
                return caption[i + 1].toUpper();
            }
        }
        return {};
    }

    static void checkCaptions(const QString& where, const QStringList& captions,
                              QStringList& clashes) {
        QMap<QChar, QString> taken;
        for (const QString& caption : captions) {
            const QChar letter = accessLetter(caption);
            if (letter.isNull()) {
                continue;
            }
            if (taken.contains(letter)) {
                clashes << where + QStringLiteral(": ") + taken[letter] + QStringLiteral(" / ") +
                               caption;
            } else {
                taken.insert(letter, caption);
            }
        }
    }

    static void checkLetters(const QString& where, const QList<QAction*>& actions,
                             QStringList& clashes) {
        QStringList captions;
        for (const QAction* action : actions) {
            if (!action->isSeparator() && action->isVisible()) {
                captions << action->text();
            }
        }
        checkCaptions(where, captions, clashes);
    }

    static void checkMenu(const QString& where, const QMenu& menu, QStringList& clashes) {
        checkLetters(where, menu.actions(), clashes);
        for (const QAction* action : menu.actions()) {
            if (action->menu() != nullptr) {
                checkMenu(where + QStringLiteral(" > ") + action->text(), *action->menu(), clashes);
            }
        }
    }

    // The buttons and labels of a window (a label's letter leads to its buddy).
    static void checkWidgets(const QString& where, const QWidget& window, QStringList& clashes) {
        QStringList captions;
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
            captions << button->text();
        }
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->buddy() != nullptr) {
                captions << label->text();
            }
        }
        checkCaptions(where, captions, clashes);
    }

    // The Cancel caption of a language's button-caption list, as its language file holds it.
    static QString captionOfCancel(const demo::LanguageChoice& choice) {
        static const QMap<QString, QString> kCancel{
            {QStringLiteral("enu"), QStringLiteral("Cancel")},
            {QStringLiteral("deu"), QStringLiteral("Abbrechen")},
            {QStringLiteral("fra"), QStringLiteral("Annuler")},
            {QStringLiteral("esp"), QStringLiteral("Cancelar")}};
        return kCancel.value(QString::fromLatin1(choice.code));
    }

    QTemporaryDir dir_;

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
