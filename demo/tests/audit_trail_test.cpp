// The demo's audit trail and text conversions, against the installed libraries: a table set
// made by the installed wardmk2, entries written by the library itself, read back read-only.
#include <lingo.h>
#include <unistd.h>
#include <warden.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "audit_trail.h"
#include "host_text.h"

// Checks the demo's audit-trail reader and its text, date and location helpers against fixed
// values, then against entries the installed library writes. The cases that need files each make
// their own temporary directory and put a Warden.Ini there through write(). The last case builds a
// real table set, makes its directory the current one and reads the trail back. That change of
// directory holds for the whole process and the directory goes when the case ends, so a case that
// relies on the current directory belongs before it.
class AuditTrailTest : public QObject {
    Q_OBJECT

  private slots:
    void textsComeFromCodePage1252() {
        // 0xFC, 0xDF, 0x80 and 0x9C are ü, ß, € and œ in this code page. 0x81 has no character
        // there and must come out as "?".
        const std::string bytes = "Gr\xFC\xDF\x80 \x9C\x81";
        const QString text = demo::fromCp1252(bytes);
        QCOMPARE(text, QString::fromUtf8("Grüß€ œ?"));
    }

    void datePicturesShowTheirOrderAndSeparator() {
        // Day 5 and month 1 differ, so a picture that swaps them is caught.
        const std::int32_t date = LINGO_DATE(1997, 1, 5);
        QCOMPARE(demo::formatDate("@D2", date), QStringLiteral("1/05/1997"));
        QCOMPARE(demo::formatDate("@D6.", date), QStringLiteral("5.01.1997"));
        QCOMPARE(demo::formatDate("@D10-", date), QStringLiteral("1997-01-05"));
        // An underscore in the picture stands for a blank between the parts.
        QCOMPARE(demo::formatDate("@D5_", date), QStringLiteral("5 01 97"));
        // An empty text is the answer to a picture that is not handled, to date 0 and to a picture
        // that is no date picture.
        QCOMPARE(demo::formatDate("@D4", date), QString());
        QCOMPARE(demo::formatDate("@D6.", 0), QString());
        QCOMPARE(demo::formatDate("n-6", date), QString());
    }

    void theTableSetLiesWhereWardenIniSays() {
        QTemporaryDir dir;
        // Without a Warden.Ini the directory itself is the location.
        QCOMPARE(demo::tableSetLocation(dir.path()), dir.path());
        // Section, entry name and the word HERE count in either case, and blanks round the "=" are
        // dropped; HERE again means the directory itself.
        write(dir.filePath("Warden.Ini"), "[warden]\nPATH = here\n");
        QCOMPARE(demo::tableSetLocation(dir.path()), dir.path());
        // The path under [Other] comes first, so a search that ignores sections would return /x.
        write(dir.filePath("Warden.Ini"), "[Other]\npath=/x\n[Warden]\npath=/srv/sales\n");
        QCOMPARE(demo::tableSetLocation(dir.path()), QStringLiteral("/srv/sales"));
        write(dir.filePath("Warden.Ini"), "[Warden]\npath=postgresql:///sales?host=/run/pg/\n");
        QVERIFY(demo::isPostgresLocation(demo::tableSetLocation(dir.path())));
    }

    void aPostgresTableSetSaysThatItNeedsSqlite() {
        const demo::AuditTrailWindow window(nullptr, QStringLiteral("postgresql:///sales"));
        QVERIFY(window.summary().contains(QStringLiteral("SQLite")));
    }

    void aMissingTableSetIsSaidSo() {
        QTemporaryDir dir;
        QString error;
        QVERIFY(demo::readAuditTrail(dir.path(), error).empty());
        // An empty list alone could also mean a trail without entries; the error text tells the
        // two apart.
        QVERIFY(error.contains(dir.path()));
    }

    // The access grid's entries start with the changed user's login as stored.
    void aScrambledLoginIsMarked() {
        demo::AuditEntry changed;
        changed.action = demo::kAccessChanged;
        // The eight bytes before " 1  No" stand for the login. They give way to the marker, the
        // two blanks inside stay and the padding at the end goes.
        changed.description =
            std::string("\x8F\x01z\xFE\x10\x7F\x80\x81 1  No ") + std::string(22, ' ');
        QCOMPARE(demo::shownDescription(changed), QStringLiteral("(scrambled login) 1  No"));
        demo::AuditEntry opened;
        // Any action other than kAccessChanged has no login in front, so only the padding is
        // dropped.
        opened.action = 5;
        opened.description = "ORDERS" + std::string(34, ' ');
        QCOMPARE(demo::shownDescription(opened), QStringLiteral("ORDERS"));
    }

    // Every action the library writes has a name of its own; an unknown one shows its number.
    void everyActionTheLibraryWritesHasAName() {
        QSet<QString> names;
        for (std::int32_t action = WD_AUDIT_ACCESS_DENIED; action <= WD_AUDIT_POLICY_CHANGED;
             ++action) {
            const QString name = demo::actionName(action);
            // actionName falls back to the number, so a name equal to the number means the action
            // has none.
            QVERIFY2(name != QString::number(action), qPrintable(name));
            names.insert(name);
        }
        // The set drops duplicates, so its size matches the count of codes only if no two actions
        // share a name.
        QCOMPARE(names.size(), WD_AUDIT_POLICY_CHANGED - WD_AUDIT_ACCESS_DENIED + 1);
        QCOMPARE(demo::actionName(99), QStringLiteral("99"));
    }

    // Entries the library writes itself, read back without changing the table set.
    void entriesTheLibraryWroteAreReadBack() {
        QTemporaryDir dir;
        write(dir.filePath("Warden.Ini"), "[Warden]\npath=HERE\n");
        QProcess wardmk2;
        wardmk2.setWorkingDirectory(dir.path());
        wardmk2.setProcessEnvironment(withoutDisplay());
        // With the null device as input, a read from standard input meets end of file instead of
        // waiting for the test's terminal.
        wardmk2.setStandardInputFile(QProcess::nullDevice());
        wardmk2.start(QStringLiteral(WARDMK2), {});
        QVERIFY(wardmk2.waitForFinished(60000));
        QCOMPARE(wardmk2.exitCode(), 0);
        // The library calls below are given no directory, so the current one has to be that of the
        // new table set.
        QVERIFY(chdir(QFile::encodeName(dir.path()).constData()) == 0);
        WD_SETPIN("DEMO", 1);  // reads the configuration and holds the access table
        WD_SECURITY(0, WD_SECURITY_EVENTS_ON);
        WD_SECURITY(0, WD_ACTIVITY_ON);
        QCOMPARE(WD_ALLOWED("ORDERS", 0, 0) & WD_MAY_USE, 0);
        // Both switches go off before the file's time is taken, so that later changes to the file
        // cannot be put down to logging.
        WD_SECURITY(0, WD_SECURITY_EVENTS_OFF);
        WD_SECURITY(0, WD_ACTIVITY_OFF);
        const QDateTime before = QFileInfo(dir.filePath("Wrdn")).lastModified();

        QString error;
        const std::vector<demo::AuditEntry> entries = demo::readAuditTrail(dir.path(), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(entries.size(), std::size_t{2});
        QCOMPARE(entries[0].action, 4);
        QCOMPARE(entries[1].action, 5);
        QCOMPARE(demo::shownDescription(entries[1]), QStringLiteral("ORDERS"));
        QCOMPARE(entries[1].date, LINGO_TODAY());
        const demo::AuditTrailWindow window(nullptr, dir.path());
        // One line break makes two lines, for two entries with different actions.
        QCOMPARE(window.summary().count(u'\n'), 1);
        QVERIFY(window.summary().contains(demo::actionName(4)));
        // A new QFileInfo asks the file system again; the earlier one could answer from its cache.
        QCOMPARE(QFileInfo(dir.filePath("Wrdn")).lastModified(), before);
    }

  private:
    // Replaces the whole file, so a case can write Warden.Ini several times. The file is closed on
    // return, with its contents written out.
    static void write(const QString& path, const char* contents) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }
    // Changes a copy, so the test's own environment keeps its display settings.
    static QProcessEnvironment withoutDisplay() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return environment;
    }
};

QTEST_MAIN(AuditTrailTest)
#include "audit_trail_test.moc"
