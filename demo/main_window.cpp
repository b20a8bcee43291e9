// The demo's main window; see main_window.h.
#include "main_window.h"

#include <lingo.h>
#include <warden.h>

#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <utility>

#include "audit_trail.h"
#include "host_text.h"
#include "regional_settings.h"

namespace demo {
namespace {

// Turns static tables of windows, rights and languages into menus and buttons, and passes what the
// user picks to Warden with the application number from the login. The menu handlers keep
// references to the table entries, which therefore have to stay at fixed addresses. build() runs
// in the constructor and again after a change of language, so the audit switches live in members,
// while user, level and rights are asked from Warden when needed. The action methods return a line
// of text, so the tour can run them and print the outcome.
constexpr const char* kSection = "demo_Main";

// What the status bar takes beside the text of its widget: its margins and its size grip.
constexpr int kStatusBarRoom = 40;

// The buttons of an application window and the right bit that enables each.
struct RightButton {
    const char* key;
    const char* caption;
    std::int32_t bit;
};
// The bits follow the order of kRightCodes, where "Use" is bit 0, so a change in one needs the
// same change in the other. Rights of 7 (1 + 2 + 4) allow use and enable Add and Change, while
// Delete (8) and Print (16) stay disabled.
constexpr RightButton kRightButtons[] = {
    {"Add", "&Add", 1 << 1},
    {"Change", "&Change", 1 << 2},
    {"Delete", "&Delete", 1 << 3},
    {"Print", "&Print", 1 << 4},
};

QString levelName(std::int32_t level) {
    switch (level) {
        case WD_SUPERVISOR:
            return text(kSection, "Supervisor", "Supervisor");
        case WD_OPERATOR:
            return text(kSection, "Operator", "Operator");
        case WD_INQUIRER:
            return text(kSection, "Inquirer", "Inquirer");
        // Any other value is shown as no access, so an unknown level does not pass for a granted
        // one.
        default:
            return text(kSection, "NoAccess", "No Access");
    }
}

QString withoutMarks(QString caption) {
    // Works on its own copy of the caption and removes every "&", so "C&lose" becomes "Close" in
    // texts that are printed and not drawn as a button or menu item.
    return caption.remove(u'&');
}

}  // namespace

void saveSnapshot(QWidget& widget) {
    const QByteArray directory = qgetenv("WARDEN_SNAPSHOT_DIR");
    if (directory.isEmpty()) {
        return;
    }
    // An explicit resize sets WA_Resized, and such a size is kept; a window that has none yet is
    // laid out at its size hint first, since grab() renders it without showing it.
    if (!widget.testAttribute(Qt::WA_Resized)) {
        widget.adjustSize();
    }
    widget.grab().save(QDir(QString::fromLocal8Bit(directory))
                           .filePath(widget.objectName() + QStringLiteral(".png")));
}

const std::vector<ApplicationWindow>& applicationWindows() {
    // Static and const because menu and button handlers hold references to these entries long
    // after the loop that made them; a list built anew for each call would leave them dangling.
    static const std::vector<ApplicationWindow> windows{
        {"ORDERS", "Orders", "Orders"},
        {"CUSTOMERS", "Customers", "Customers"},
        {"REPORTS", "Reports", "Reports"},
    };
    return windows;
}

const std::vector<LanguageChoice>& languageChoices() {
    // One list for the whole run: build() compares the address from languageInForce() with the
    // addresses of these entries to find the item to mark.
    static const std::vector<LanguageChoice> languages{
        {"English.ini", "English", "English (American)", "enu"},
        {"German.ini", "Deutsch", "German", "deu"},
        {"French.ini", "Fran\u00e7ais", "French", "fra"},
    };
    return languages;
}

const LanguageChoice* languageChoiceOfFile(const QString& file) {
    for (const LanguageChoice& choice : languageChoices()) {
        if (file.compare(QString::fromLatin1(choice.file), Qt::CaseInsensitive) == 0) {
            return &choice;
        }
    }
    return nullptr;
}

const LanguageChoice* languageInForce() {
    // The match is exact, including letter case, so "English (American)" has to be spelled as the
    // language file gives it. Without a match the menu marks no language.
    const std::string inForce = GETLANGUAGE(LINGO_PROJECT_LANGUAGE);
    for (const LanguageChoice& choice : languageChoices()) {
        if (inForce == choice.regional) {
            return &choice;
        }
    }
    return nullptr;
}

void fitToScreen(QWidget& window, QSize wanted) {
    const QScreen* screen =
        window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    // With no screen to measure, the wanted size is taken as it is and the position is left alone.
    if (screen == nullptr) {
        window.resize(wanted);
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame a window system puts round it: a title bar and thin edges, until it is known.
    const QSize frame = window.isVisible()
                            ? window.frameGeometry().size() - window.size()
                            : QSize(8, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    // Example: an area of 800 x 600 and a frame of 8 x 32 leave room for 792 x 568. A wanted 1000
    // x 300 is cut to 792 x 300, and a minimum hint of 200 x 400 then raises it to 792 x 400. The
    // hint is itself cut to the room, so it cannot push the size past the screen.
    const QSize room = area.size() - frame;
    window.resize(wanted.boundedTo(room).expandedTo(window.minimumSizeHint().boundedTo(room)));
    // Uses the size the window really took, as a minimum width set on it can exceed the request.
    // In the example the framed window is 800 x 432 and starts 84 below the top; for one larger
    // than the area, max(0, ...) keeps the upper left corner in view.
    const QSize framed = window.size() + frame;
    window.move(area.left() + std::max(0, (area.width() - framed.width()) / 2),
                area.top() + std::max(0, (area.height() - framed.height()) / 2));
}

ProcedureWindow::ProcedureWindow(QWidget* parent, const ApplicationWindow& window,
                                 std::int32_t rights)
    : QDialog(parent) {
    // The object name is also the file name of the snapshot, such as DEMO_ORDERS.png, so it has to
    // differ between windows.
    setObjectName(QStringLiteral("DEMO_") + QString::fromLatin1(window.procedure));
    setWindowTitle(text(kSection, window.textKey, window.caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        text(kSection, "Placeholder", "The records of this window would be listed here.")));
    auto* buttons = new QHBoxLayout;
    for (const RightButton& right : kRightButtons) {
        auto* button = new QPushButton(text(kSection, right.key, right.caption), this);
        // buttonStates() finds the button by this name, which is built from the key and not from
        // the translated caption.
        button->setObjectName(QStringLiteral("?") + QString::fromLatin1(right.key));
        // The rights are applied once, here; a dialog that is already open does not follow later
        // changes of them.
        button->setEnabled((rights & right.bit) != 0);
        buttons->addWidget(button);
    }
    // Not in the table of rights, so the window can be closed whatever the user may do; accept()
    // ends the exec() in openWindow().
    auto* close = new QPushButton(text(kSection, "Close", "C&lose"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

QString ProcedureWindow::buttonStates() const {
    QStringList states;
    for (const RightButton& right : kRightButtons) {
        // The result is used without a null check because the constructor makes one button for
        // every entry of the same table, under the same name.
        const auto* button =
            findChild<QPushButton*>(QStringLiteral("?") + QString::fromLatin1(right.key));
        states << withoutMarks(button->text()) + u' ' +
                      (button->isEnabled() ? text(kSection, "Enabled", "enabled")
                                           : text(kSection, "Disabled", "disabled"));
    }
    return states.join(QStringLiteral(", "));
}

MainWindow::MainWindow(std::int32_t app, QString tableSet, RegionalSettings* regional)
    : app_(app), tableSet_(std::move(tableSet)), regional_(regional), status_(new QLabel(this)) {
    setObjectName(QStringLiteral("DEMO_MAIN"));
    // Added once, outside build(), which runs again for each language chosen; the label has to
    // exist before build() because that ends by filling it.
    statusBar()->addWidget(status_, 1);
    build();
}

void MainWindow::build() {
    // Empties the menu bar first, or a second run would add the new language's menus beside the
    // old ones.
    menuBar()->clear();
    setWindowTitle(text(kSection, "window", "Warden Demo - Order Entry"));

    QMenu* file = menuBar()->addMenu(text(kSection, "File", "&File"));
    file->addAction(text(kSection, "Quit", "&Quit"), qApp, &QApplication::quit);

    QMenu* windows = menuBar()->addMenu(text(kSection, "Windows", "&Windows"));
    for (const ApplicationWindow& window : applicationWindows()) {
        // Captures the table entry by reference, which is sound because the list lives until the
        // program ends.
        windows->addAction(text(kSection, window.textKey, window.caption),
                           [this, &window] { openWindow(window); });
    }

    QMenu* security = menuBar()->addMenu(text(kSection, "Security", "&Security"));
    security->addAction(text(kSection, "Users", "&Users..."), [this] { users(); });
    QMenu* rightsMenu = security->addMenu(text(kSection, "Rights", "&Rights"));
    for (const ApplicationWindow& window : applicationWindows()) {
        rightsMenu->addAction(text(kSection, window.textKey, window.caption),
                              [this, &window] { rights(window); });
    }
    security->addAction(text(kSection, "Policy", "Security P&olicy..."), [this] { policy(); });
    security->addSeparator();
    security->addAction(text(kSection, "Lock", "&Lock Screen"), [this] { lockScreen(); });
    security->addAction(text(kSection, "Password", "Change &Password..."),
                        [this] { changePassword(); });
    security->addAction(text(kSection, "ChangeUser", "Change U&ser..."), [this] { changeUser(); });
    security->addSeparator();
    QAction* events = security->addAction(text(kSection, "AuditEvents", "Audit Refused &Access"));
    events->setCheckable(true);
    // Set before toggled is connected: restoring the switch after a rebuild would otherwise call
    // setAudit() and send the option to Warden again.
    events->setChecked(securityEvents_);
    connect(events, &QAction::toggled, this,
            [this](bool on) { setAudit(on ? WD_SECURITY_EVENTS_ON : WD_SECURITY_EVENTS_OFF); });
    QAction* activity = security->addAction(text(kSection, "AuditActivity", "Audit Every &Window"));
    activity->setCheckable(true);
    activity->setChecked(activity_);
    // Connected after setChecked() for the same reason as the switch above.
    connect(activity, &QAction::toggled, this,
            [this](bool on) { setAudit(on ? WD_ACTIVITY_ON : WD_ACTIVITY_OFF); });
    security->addAction(text(kSection, "AuditTrail", "Audit &Trail..."), [this] { auditTrail(); });

    // The language in force is marked: the regional language of the language file in use.
    QMenu* language = menuBar()->addMenu(text(kSection, "Language", "&Language"));
    const LanguageChoice* inForce = languageInForce();
    // An action group is exclusive by default, so choosing one language clears the mark of the
    // other.
    auto* oneLanguage = new QActionGroup(language);
    for (const LanguageChoice& choice : languageChoices()) {
        QAction* item = language->addAction(QString::fromUtf8(choice.name),
                                            [this, &choice] { chooseLanguage(choice); });
        item->setCheckable(true);
        // setChecked() does not emit triggered, so marking the item does not start
        // chooseLanguage() and with it another build().
        item->setChecked(inForce == &choice);
        oneLanguage->addAction(item);
    }

    auto* central = new QWidget(this);
    auto* grid = new QGridLayout(central);
    int column = 0;
    for (const ApplicationWindow& window : applicationWindows()) {
        auto* button = new QPushButton(text(kSection, window.textKey, window.caption), central);
        button->setObjectName(QStringLiteral("?") + QString::fromLatin1(window.textKey));
        button->setMinimumSize(140, 60);
        connect(button, &QPushButton::clicked, this, [this, &window] { openWindow(window); });
        grid->addWidget(button, 0, column++);
    }
    // The window takes ownership and disposes of the central widget of an earlier build, with its
    // buttons.
    setCentralWidget(central);
    // Has to follow setCentralWidget(), because showStatus() measures the central widget.
    showStatus();
}

void MainWindow::showStatus() {
    // The text is set before the label is measured, so the minimum width fits the new user; a
    // shorter name can lower it again.
    status_->setText(statusText());
    // The window is never narrower than the user and his level need (a size grip and the
    // status bar's margins beside them).
    setMinimumWidth(std::max(centralWidget()->minimumSizeHint().width(),
                             status_->sizeHint().width() + kStatusBarRoom));
}

QString MainWindow::statusText() const {
    // Asks Warden at each call, so the text follows a change of user or level without a copy kept
    // here.
    return text(kSection, "User", "User:") + u' ' + fromCp1252(WD_CURRENTNAME(app_)).trimmed() +
           QStringLiteral("   ") + text(kSection, "Level", "Level:") + u' ' +
           levelName(WD_CURRENTLEVEL(app_));
}

void MainWindow::refused(const QString& message, bool showIt) {
    if (showIt) {
        QMessageBox::information(this, windowTitle(), message);
    }
}

QString MainWindow::openWindow(const ApplicationWindow& window, bool showIt) {
    // Asked at each opening, so rights changed in the access grid count from the next opening on.
    const std::int32_t rights = WD_ALLOWED(window.procedure, app_, 0);
    const QString name = text(kSection, window.textKey, window.caption);
    // The may-use bit decides alone: rights of 30 hold all four button bits but not bit 0, and the
    // window is still refused.
    if ((rights & WD_MAY_USE) == 0) {
        const QString message =
            text(kSection, "Refused", "You may not use this window:") + u' ' + name;
        refused(message, showIt);
        return message;
    }
    ProcedureWindow opened(this, window, rights);
    saveSnapshot(opened);
    // Taken before exec(), so the tour gets the same line whether or not the dialog is shown.
    const QString states = name + QStringLiteral(": ") + opened.buttonStates();
    if (showIt) {
        opened.exec();
    }
    return states;
}

QString MainWindow::users() {
    WD_OPERATORBROWSE(app_);
    // The user's own entry may have been edited in the browse, so the label is filled anew.
    showStatus();
    return statusText();
}

QString MainWindow::rights(const ApplicationWindow& window) {
    // The position of a code in kRightCodes is the bit that openWindow() later gets back from
    // WD_ALLOWED.
    WD_SETACCESS(app_, window.procedure, kRightCodes);
    return text(kSection, window.textKey, window.caption);
}

QString MainWindow::policy() {
    WD_SECURITYPOLICY(app_);
    showStatus();
    return statusText();
}

QString MainWindow::lockScreen() {
    WD_LOCKSCREEN(app_);
    return statusText();
}

QString MainWindow::changePassword() {
    WD_CHANGEPASSWORD(app_);
    return statusText();
}

QString MainWindow::changeUser() {
    WD_CHANGELOGIN(app_);
    // Another user may be logged in now, with a longer name, so both the label and the minimum
    // width are renewed.
    showStatus();
    return statusText();
}

QString MainWindow::setAudit(int option) {
    WD_SECURITY(app_, option);
    switch (option) {
        case WD_SECURITY_EVENTS_ON:
        case WD_SECURITY_EVENTS_OFF:
            // Remembered so that build() can restore the check mark when it makes the menu again.
            securityEvents_ = option == WD_SECURITY_EVENTS_ON;
            return withoutMarks(text(kSection, "AuditEvents", "Audit Refused &Access")) +
                   (securityEvents_ ? QStringLiteral(": on") : QStringLiteral(": off"));
        // Takes both activity options; whatever is not WD_ACTIVITY_ON counts as off.
        default:
            activity_ = option == WD_ACTIVITY_ON;
            return withoutMarks(text(kSection, "AuditActivity", "Audit Every &Window")) +
                   (activity_ ? QStringLiteral(": on") : QStringLiteral(": off"));
    }
}

QString MainWindow::auditTrail(bool showIt) {
    AuditTrailWindow window(this, tableSet_);
    saveSnapshot(window);
    if (showIt) {
        window.exec();
    }
    return window.summary();
}

QString MainWindow::chooseLanguage(const LanguageChoice& language) {
    // Comes before build(), which looks up its texts and the language to mark in the file chosen
    // here.
    WD_SETLANGUAGE(language.file);
    if (regional_ != nullptr) {
        // The button captions of Warden's windows follow the regional settings' language.
        regional_->setLanguage(QString::fromLatin1(language.code));
        regional_->rememberLanguage(QString::fromLatin1(language.file));
    }
    // The menu that led here is rebuilt during the call; `language` stays valid because it refers
    // to the static list and not to the menu.
    build();
    return windowTitle();
}

}  // namespace demo
