// The demo's main window: an order-entry application whose three windows ("Orders",
// "Customers", "Reports") open only when Warden grants the right to use them (bit 0 of
// WD_ALLOWED), with their Add, Change, Delete and Print buttons enabled by bits 1 to 4; a
// Security menu with every dialog of the library, the audit switches and the audit trail; a
// Language menu; and the user and his level in the status bar.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace demo {

class RegionalSettings;

// One window of the application: its name for WD_ALLOWED and WD_SETACCESS, its key among the
// demo's texts, and the rights its buttons need.
struct ApplicationWindow {
    const char* procedure;  // "ORDERS"
    const char* textKey;    // "Orders"
    const char* caption;    // "Orders", the default text
};
const std::vector<ApplicationWindow>& applicationWindows();

// The codes of the rights for the access grid: the first is bit 0, the may-use bit.
inline constexpr const char* kRightCodes = "Use|Add|Change|Delete|Print";

// One of the application's windows as opened: its buttons and whether each is enabled.
class ProcedureWindow : public QDialog {
  public:
    ProcedureWindow(QWidget* parent, const ApplicationWindow& window, std::int32_t rights);
    // "Add: yes, Change: no, ..." for the tour.
    QString buttonStates() const;
};

// With WARDEN_SNAPSHOT_DIR set (as for the library's windows), saves a picture of `widget` there
// as <object name>.png, laid out as it would be shown.
void saveSnapshot(QWidget& widget);

// The language files the Language menu offers: the name passed to WD_SETLANGUAGE, the
// language's own name, the regional language its file names (GETLANGUAGE), by which the menu
// marks the language in force, and its code for the regional settings (regional_settings.h).
struct LanguageChoice {
    const char* file;      // "German.ini"
    const char* name;      // "Deutsch"
    const char* regional;  // "German"
    const char* code;      // "deu"
};
const std::vector<LanguageChoice>& languageChoices();
// The choice of that file name ("German.ini", any letter case), or nullptr.
const LanguageChoice* languageChoiceOfFile(const QString& file);
// The choice of the language in force (GETLANGUAGE), or nullptr.
const LanguageChoice* languageInForce();

// Gives `window` its size, `wanted` or less, so that its frame fits the screen's available area
// (a large scale factor on a small screen), and places it there.
void fitToScreen(QWidget& window, QSize wanted);

class MainWindow : public QMainWindow {
  public:
    // `app`: the application number the login returned; `tableSet`: where the table set lies
    // (for the audit trail); `regional`: the demo's regional settings, which a language chosen
    // follows and remembers (none: the language file alone changes).
    MainWindow(std::int32_t app, QString tableSet, RegionalSettings* regional = nullptr);

    // What the user does, also driven by the tour. Each returns a line saying what came of it.
    QString openWindow(const ApplicationWindow& window, bool showIt = true);
    QString users();
    QString rights(const ApplicationWindow& window);
    QString policy();
    QString lockScreen();
    QString changePassword();
    QString changeUser();
    QString setAudit(int option);
    QString auditTrail(bool showIt = true);
    QString chooseLanguage(const LanguageChoice& language);

    // The status bar's text: user and level.
    QString statusText() const;

  private:
    void build();  // menus, buttons and status bar in the current language
    void refused(const QString& message, bool showIt);
    void showStatus();

    std::int32_t app_;
    QString tableSet_;
    RegionalSettings* regional_;
    // The user and his level: a widget of the status bar, not a message, which the status tip
    // of every menu item hovered would replace.
    QLabel* status_;
    bool securityEvents_ = false;
    bool activity_ = false;
};

}  // namespace demo
