// The audit-trail window; see audit_trail.h.
#include "audit_trail.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextStream>
#include <QVBoxLayout>
#include <utility>

#include <warden.h>

#include "host_text.h"
#include "main_window.h"

namespace demo {
namespace {

// Shows the audit log of an SQLite table set in a sortable dialog. Helpers find the set's location
// in the path entry of Warden.Ini; the window is given a location, turns PostgreSQL ones away and
// otherwise copies the log out through a short-lived read-only connection. Each entry becomes a
// row of cells that carry both the text shown and a raw value to sort by, and the same texts are
// joined into summary_. The window is a snapshot: entries written later do not appear in it.
constexpr const char* kSection = "demo_AuditTrail";
// The scrambled login at the start of an access-grid entry.
constexpr std::size_t kLoginWidth = 8;
// The role by which a column sorts: the stored value, not the text shown.
constexpr int kSortRole = Qt::UserRole + 1;

// Fixed-width fields are padded at the end, so just trailing blanks and NULs go, in any mix;
// leading ones stay. The bytes are cut before decoding.
QString trimmed(std::string_view bytes) {
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
        bytes.remove_suffix(1);
    }
    return fromCp1252(bytes);
}

std::string bytesOf(const QVariant& value) {
    const QByteArray bytes = value.toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Returns a cell without an owner; appendRow later hands it to the model, which deletes it.
QStandardItem* item(const QString& shown, const QVariant& sortValue) {
    auto* cell = new QStandardItem(shown);
    cell->setData(sortValue, kSortRole);
    cell->setEditable(false);
    return cell;
}

}  // namespace

// Returns the first match in a [Warden] section. A file that cannot be opened, a missing entry and
// an empty value all give an empty string, so callers cannot tell them apart.
QString wardenSetting(const QString& directory, const QString& entry) {
    QFile file(QDir(directory).filePath(QStringLiteral("Warden.Ini")));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QTextStream in(&file);
    bool inWarden = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            inWarden = line.compare(QStringLiteral("[Warden]"), Qt::CaseInsensitive) == 0;
        } else if (inWarden &&
                   line.section(u'=', 0, 0).trimmed().compare(entry, Qt::CaseInsensitive) == 0) {
            // Takes everything after the first equals sign, so a value may contain more of them:
            // path=a=b gives a=b.
            return line.section(u'=', 1).trimmed();
        }
    }
    return {};
}

QString tableSetLocation(const QString& directory) {
    const QString path = wardenSetting(directory, QStringLiteral("path"));
    if (path.isEmpty() || path.compare(QStringLiteral("HERE"), Qt::CaseInsensitive) == 0) {
        return directory;
    }
    return path;
}

bool isPostgresLocation(const QString& location) {
    return location.startsWith(QStringLiteral("postgresql://")) ||
           location.startsWith(QStringLiteral("postgres://"));
}

// Runs `read` on a read-only connection to the table set at `location`; false when there is no
// table set there or it cannot be opened (`error` says why).
template <typename Read>
bool withTableSet(const QString& location, QString& error, Read&& read) {
    bool opened = false;
    const QString connectionName = QStringLiteral("warden-demo-tables");
    {
        // The connection name is fixed, so read must not call withTableSet again. The block around
        // this handle destroys it before removeDatabase, as Qt requires; a query kept by read
        // beyond its own run would break that.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(QDir(location).filePath(QStringLiteral("Wrdn")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!QFile::exists(db.databaseName())) {
            error = text(kSection, "NoTableSet", "There is no table set in") + u' ' + location;
        } else if (!db.open()) {
            error = db.lastError().text();
        } else {
            // Set before read runs, so true means that the connection opened, not that the queries
            // in read succeeded; those report through error.
            opened = true;
            read(db);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    return opened;
}

// A missing set, a failed open and a failed query all count as no users, and the reason is
// dropped.
bool tableSetHasUsers(const QString& location) {
    bool any = false;
    QString error;
    withTableSet(location, error, [&any](QSqlDatabase& db) {
        QSqlQuery query(db);
        any = query.exec(QStringLiteral("SELECT 1 FROM ope LIMIT 1")) && query.next();
    });
    return any;
}

// On success error is left as it was, so the caller must pass it in empty to tell success from
// failure. Entries of the same date and time keep the order of their record numbers.
std::vector<AuditEntry> readAuditTrail(const QString& location, QString& error) {
    std::vector<AuditEntry> entries;
    withTableSet(location, error, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral(
                "SELECT OPERATORCODE, APPLICATION, WINDOWNUMBER, ACTION, DATE, TIME, "
                "MACHINENAME, DESCRIPTION FROM log ORDER BY DATE, TIME, _recno"))) {
            // No return is needed: next is false on a query that failed, so the loop adds nothing.
            error = query.lastError().text();
        }
        while (query.next()) {
            // The columns are read by position, so the SELECT list, the indexes and the field
            // order of AuditEntry have to change together.
            entries.push_back({bytesOf(query.value(0)), query.value(1).toInt(),
                               query.value(2).toInt(), query.value(3).toInt(),
                               query.value(4).toInt(), query.value(5).toInt(),
                               bytesOf(query.value(6)), bytesOf(query.value(7))});
        }
    });
    return entries;
}

// The first 8 bytes of an access change are replaced by a placeholder; with the default text, 8
// bytes and then PROC1 become (scrambled login)PROC1. The size check matters because substr throws
// when its start lies past the end.
QString shownDescription(const AuditEntry& entry) {
    if (entry.action == kAccessChanged && entry.description.size() >= kLoginWidth) {
        return text(kSection, "ScrambledLogin", "(scrambled login)") +
               trimmed(std::string_view(entry.description).substr(kLoginWidth));
    }
    return trimmed(entry.description);
}

QString actionName(std::int32_t action) {
    switch (action) {
        case WD_AUDIT_ACCESS_DENIED:
            return text(kSection, "AccessDenied", "Access denied");
        case WD_AUDIT_WINDOW_OPENED:
            return text(kSection, "WindowOpened", "Window opened");
        case kAccessChanged:
            return text(kSection, "AccessChanged", "Access changed");
        case WD_AUDIT_TICKETS_BLOCKED:
            return text(kSection, "TicketsBlocked", "Tokens refused");
        case WD_AUDIT_LOGIN_SUCCEEDED:
            return text(kSection, "LoginSucceeded", "Login");
        case WD_AUDIT_LOGIN_FAILED:
            return text(kSection, "LoginFailed", "Login failed");
        case WD_AUDIT_ACCOUNT_LOCKED:
            return text(kSection, "AccountLocked", "Login locked");
        case WD_AUDIT_ACCOUNT_UNLOCKED:
            return text(kSection, "AccountUnlocked", "Login unlocked");
        case WD_AUDIT_PASSWORD_CHANGED:
            return text(kSection, "PasswordChanged", "Password changed");
        case WD_AUDIT_PASSWORD_RESET:
            return text(kSection, "PasswordReset", "Password reset");
        case WD_AUDIT_USER_ADDED:
            return text(kSection, "UserAdded", "User added");
        case WD_AUDIT_USER_CHANGED:
            return text(kSection, "UserChanged", "User changed");
        case WD_AUDIT_USER_DELETED:
            return text(kSection, "UserDeleted", "User deleted");
        case WD_AUDIT_POLICY_CHANGED:
            return text(kSection, "PolicyChanged", "Policy changed");
        default:
            // A code without a name here is shown as its number, so the entry still appears.
            return QString::number(action);
    }
}

AuditTrailWindow::AuditTrailWindow(QWidget* parent, const QString& location) : QDialog(parent) {
    setObjectName(QStringLiteral("DEMO_AUDITTRAIL"));
    setWindowTitle(text(kSection, "window", "Audit Trail"));
    auto* layout = new QVBoxLayout(this);
    if (isPostgresLocation(location)) {
        summary_ = text(kSection, "NeedsSqlite",
                        "The audit trail can be shown for an SQLite table set only; this one is "
                        "kept by PostgreSQL.");
        layout->addWidget(new QLabel(summary_));
    } else {
        QString error;
        const std::vector<AuditEntry> entries = readAuditTrail(location, error);
        // The failure does not end the construction: an empty table follows below the message, and
        // summary_ holds just the message.
        if (!error.isEmpty()) {
            summary_ = error;
            layout->addWidget(new QLabel(error));
        }
        auto* model = new QStandardItemModel(0, 7, this);
        // Without this role the model would compare the shown texts, putting 10 before 9 in the
        // window number column.
        model->setSortRole(kSortRole);
        model->setHorizontalHeaderLabels(
            {text(kSection, "Date", "Date"), text(kSection, "Time", "Time"),
             text(kSection, "User", "User"), text(kSection, "Action", "Action"),
             text(kSection, "WindowNumber", "Window no."), text(kSection, "Machine", "Machine"),
             text(kSection, "Description", "Description")});
        for (const AuditEntry& entry : entries) {
            // A day has 8,640,000 hundredths of a second, so the date column sorts by full moment,
            // not by day alone. Day 80000 gives 691,200,000,000, past 32 bits, hence the cast
            // before multiplying.
            const qint64 when = static_cast<qint64>(entry.date) * 8640000 + entry.time;
            const QString user = trimmed(entry.operatorCode);
            const QString machine = trimmed(entry.machine);
            const QString description = shownDescription(entry);
            const QList<QStandardItem*> row{
                item(shortDate(entry.date), when),
                item(timeOfDay(entry.time), entry.time),
                item(user, user),
                item(actionName(entry.action), entry.action),
                item(QString::number(entry.windowNumber), entry.windowNumber),
                item(machine, machine),
                item(description, description)};
            QStringList cells;
            for (const QStandardItem* cell : row) {
                cells << cell->text();
            }
            summary_ += (summary_.isEmpty() ? QString() : QStringLiteral("\n")) +
                        cells.join(QStringLiteral(" | "));
            model->appendRow(row);
        }
        auto* view = new QTableView(this);
        view->setObjectName(QStringLiteral("?AuditList"));
        view->setModel(model);
        view->setSortingEnabled(true);
        // Enabling sorting applies the header's current column and order at once; this call then
        // settles on oldest first.
        view->sortByColumn(0, Qt::AscendingOrder);
        view->horizontalHeader()->setStretchLastSection(true);
        view->verticalHeader()->hide();
        view->resizeColumnsToContents();
        layout->addWidget(view);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Qt's own caption would stay English: the program loads no Qt translations.
    buttons->button(QDialogButtonBox::Close)->setText(text(kSection, "Close", "&Close"));
    // Close has the reject role in Qt, so its click arrives as rejected rather than accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    fitToScreen(*this, QSize(760, 360));
}

QString AuditTrailWindow::summary() const {
    return summary_;
}

}  // namespace demo
