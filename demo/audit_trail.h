// The demo's audit-trail window: the entries of the table set's audit table ("log"), read with
// Qt's SQLite driver on a read-only connection, shown as a table that sorts by any column:
// dates and times in the language file's regional form, texts converted from code page 1252,
// and descriptions that begin with a scrambled login (the access grid's entries) marked so.
//
// Only an SQLite table set can be read; for a PostgreSQL one the window says that it needs one.
#pragma once

#include <QDialog>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// One audit entry as stored (texts in code page 1252, blank-padded).
struct AuditEntry {
    std::string operatorCode;
    std::int32_t application = 0;
    std::int32_t windowNumber = 0;
    std::int32_t action = 0;
    std::int32_t date = 0;
    std::int32_t time = 0;
    std::string machine;
    std::string description;
};

// The audit action that the access grid writes, whose description starts with the changed
// user's login as stored (scrambled, 8 bytes).
inline constexpr std::int32_t kAccessChanged = 6;

// An entry of section "Warden" of the Warden.Ini in `directory` (names matched without regard to
// letter case); empty when there is none.
QString wardenSetting(const QString& directory, const QString& entry);

// Where the table set lies, as the "path" of the Warden.Ini in `directory` says: the directory
// itself for "HERE" (or no entry), else the path. A PostgreSQL connection URI comes back as it is.
QString tableSetLocation(const QString& directory);
bool isPostgresLocation(const QString& location);

// Whether the SQLite table set at `location` holds any user yet (false also when it cannot be
// read).
bool tableSetHasUsers(const QString& location);

// Reads every entry of the table set at `location` (a directory holding Wrdn), oldest first.
// On failure `error` says why and the result is empty.
std::vector<AuditEntry> readAuditTrail(const QString& location, QString& error);

// The description as shown: texts from code page 1252, trailing blanks removed; an access-grid
// entry's scrambled login replaced by a mark.
QString shownDescription(const AuditEntry& entry);
// The action's name.
QString actionName(std::int32_t action);

// The window: the entries of the table set at `location`, or why they cannot be shown.
class AuditTrailWindow : public QDialog {
  public:
    AuditTrailWindow(QWidget* parent, const QString& location);
    // What the window shows, one line per entry in the order shown (for the tour).
    QString summary() const;

  private:
    QString summary_;
};

}  // namespace demo
