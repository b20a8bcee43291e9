// The demo's windows on a small screen with a large scale factor (QT_SCALE_FACTOR=2 on a
// 1280x800 screen, set by the test's environment): the audit trail, the application windows and
// the main window open with their frames within the screen's available area, so that their title
// bars and buttons are in reach.
#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "audit_trail.h"
#include "main_window.h"

class SmallScreenTest : public QObject {
    Q_OBJECT

  private slots:
    void everyWindowOpensWithinTheScreen() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(area.size(), QSize(640, 400));
        QTemporaryDir dir;
        demo::MainWindow main(0, dir.path());
        demo::fitToScreen(main, main.sizeHint());
        main.show();
        QVERIFY2(area.contains(main.frameGeometry()), "the main window");
        demo::AuditTrailWindow trail(&main, dir.path());
        trail.show();
        QVERIFY2(area.contains(trail.frameGeometry()), "the audit trail");
        for (const demo::ApplicationWindow& window : demo::applicationWindows()) {
            demo::ProcedureWindow opened(&main, window, 0x1F);
            opened.show();
            QVERIFY2(area.contains(opened.frameGeometry()), window.procedure);
        }
    }
};

QTEST_MAIN(SmallScreenTest)
#include "small_screen_test.moc"
