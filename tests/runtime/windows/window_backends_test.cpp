// What only one backend shows: Qt geometry in dialog units, fonts on the widgets, snapshots,
// the mouse wheel and scroll bar of a list; the scripted backend's failures, stacked windows and
// context menus; and a window with no display and no script.
#include <gtest/gtest.h>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/screen_cover.h"
#include "runtime/windows/ui_script.h"
#include "runtime/windows/window.h"
#include "runtime/windows/window_scripted.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

// Builds the window nearly all tests here open, or change before opening. The order of the
// controls matters: tab order follows it, and the validation test reaches ?Login as controls[1].
// The list has two columns, 60 and 40 units wide, the second showing numbers through @n6. The
// image and its click region have the same rectangle on purpose, so that a test can tell which of
// the two gets a click. New controls belong at the end, where the tests push theirs.
WindowDefinition smallWindow(std::string name = "SMALL$WINDOW") {
    WindowDefinition window;
    window.name = std::move(name);
    window.title = "Small";
    window.rect = {0, 0, 160, 100};
    window.controls = {
        prompt("?pLogin", "&Login", {5, 5, 30, 10}),
        entry("?Login", {40, 5, 60, 12}, "@s8"),
        listControl("?List", "Browsing Records", {5, 20, 150, 60}, "60L~Name~@s20@40R~No~@n6@"),
        defaultButton("?Ok", "&OK", {60, 82, 45, 14}),
        image("?Logo", {110, 82, 16, 16}, "~Missing.ico"),
        clickRegion("?LogoRegion", {110, 82, 16, 16}),
        progressBar("?Progress", {5, 84, 50, 10}),
    };
    return window;
}

// Takes events until none waits, as the dialog of a test would.
std::vector<std::string> drain(Window& window) {
    std::vector<std::string> events;
    // hasEvents is asked before nextEvent because nextEvent with an empty queue does more than
    // look: the Qt window then waits for its user, and the scripted one goes on to the next step
    // of its script. Drained this way, a window keeps its remaining steps for later.
    while (window.hasEvents()) {
        events.push_back(describeEvent(*window.nextEvent()));
    }
    return events;
}

TEST(QtWindow, PlacesControlsInDialogUnitsOfTheWindowFont) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    // The font is changed while the window is already open, so the sizes checked below come from
    // laying out again, not from the first layout.
    window.setFontEverywhere(FontSpec{"DejaVu Sans", 12, 0, 0});
    QWidget* top = qtWindowWidget(window);
    ASSERT_NE(top, nullptr);
    const auto scale = dialogUnitScale(top->font());
    EXPECT_GT(scale.horizontal, 1.0);
    EXPECT_GT(scale.vertical, 1.0);
    // Each position and size is scaled and rounded by itself. With a horizontal scale of 1.75, for
    // example, the width of 160 units gives 280 pixels and the button's left edge at 60 gives 105.
    // Scaling a rounded value again would drift from these numbers.
    EXPECT_EQ(top->width(), std::lround(160 * scale.horizontal));
    EXPECT_EQ(top->height(), std::lround(100 * scale.vertical));
    const QWidget* button = qtControlWidget(window, "?Ok");
    EXPECT_EQ(button->geometry(), QRect(static_cast<int>(std::lround(60 * scale.horizontal)),
                                        static_cast<int>(std::lround(82 * scale.vertical)),
                                        static_cast<int>(std::lround(45 * scale.horizontal)),
                                        static_cast<int>(std::lround(14 * scale.vertical))));
    const auto* table = static_cast<QTableWidget*>(qtControlWidget(window, "?List"));
    EXPECT_EQ(table->columnWidth(0), std::lround(60 * scale.horizontal));
    EXPECT_EQ(table->columnWidth(1), std::lround(40 * scale.horizontal));
    EXPECT_GE(window.pageSize("?List"), 2);
    window.close();
}

TEST(QtWindow, TheHorizontalUnitIsAQuarterOfTheAverageLetter) {
    ensureQtApplication();
    const QFont font = toQFont(FontSpec{"Arial", 10, 0, 0});
    const QFontMetricsF metrics(font);
    double letters = 0;
    // One pass adds a capital and its small letter, so 26 passes sum up 52 advances. Divided by 52
    // that is the average letter, and a quarter of it is the horizontal unit: a sum of 364 pixels
    // gives an average of 7 and a unit of 1.75.
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters +=
            metrics.horizontalAdvance(QChar(c)) + metrics.horizontalAdvance(QChar(c - 'A' + 'a'));
    }
    const auto scale = dialogUnitScale(font);
    // The horizontal unit may differ by 0.05 pixels from the average worked out here, while the
    // vertical one has to be an eighth of the font's height exactly.
    EXPECT_NEAR(scale.horizontal, letters / 52.0 / 4.0, 0.05);
    EXPECT_DOUBLE_EQ(scale.vertical, metrics.height() / 8.0);
}

TEST(QtWindow, WidgetsCarryTheirNamesCaptionsAndTheDefinitionsTabOrder) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    // The entry has no caption of its own: its accessible name is the text of the prompt before
    // it, without the ampersand. Changing the prompt after the window opened shows that the name
    // follows along and is not fixed on opening.
    window.setText("?pLogin", "&Benutzer");
    const QWidget* login = qtControlWidget(window, "?Login");
    EXPECT_EQ(login->objectName(), QStringLiteral("?Login"));
    EXPECT_EQ(login->accessibleName(), QStringLiteral("Benutzer"));
    const QWidget* ok = qtControlWidget(window, "?Ok");
    EXPECT_EQ(ok->accessibleName(), QStringLiteral("OK"));
    const QWidget* list = qtControlWidget(window, "?List");
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Browsing Records"));
    std::vector<const QWidget*> tabStops;
    // Qt's focus chain is a ring through all widgets of the window, including those the Tab key
    // passes over. The walk therefore ends when it is back at the entry, and the filter on
    // TabFocus leaves the widgets where Tab really stops.
    for (const QWidget* widget = login->nextInFocusChain(); widget != login;
         widget = widget->nextInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0) {
            tabStops.push_back(widget);
        }
    }
    // The two reads below index the vector, so the test has to stop here when fewer than two stops
    // were found. From ?Login the definition goes on to ?List and then to ?Ok.
    ASSERT_GE(tabStops.size(), 2U);
    EXPECT_EQ(tabStops[0], list);
    EXPECT_EQ(tabStops[1], ok);
    window.close();
}

TEST(QtWindow, AHeadingWiderThanItsColumnIsCutAndWholeInItsTooltip) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    window.setFontEverywhere(FontSpec{"Arial", 10, 0, 0});
    // Both columns are 27 units wide. Six capital M are too wide for that and get cut, while "Add"
    // fits and has to stay as it is, so the pair shows that only a heading that needs it is
    // shortened.
    window.setFormat("?List", "27L~MMMMMM~@s5@27L~Add~@s5@");
    const auto* table = static_cast<QTableWidget*>(qtControlWidget(window, "?List"));
    const QTableWidgetItem* wide = table->horizontalHeaderItem(0);
    // U+2026 is the ellipsis that marks the cut. The next check measures the shortened text with
    // the header's own font, ellipsis included, against the room headingRoom gives for that
    // column.
    EXPECT_TRUE(wide->text().endsWith(QChar(0x2026))) << wide->text().toStdString();
    EXPECT_LE(table->horizontalHeader()->fontMetrics().horizontalAdvance(wide->text()),
              headingRoom(*table, 0));
    EXPECT_EQ(wide->toolTip(), QStringLiteral("MMMMMM"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Add"));
    // Only the text on the widget is cut. The window's own state keeps the whole heading, so a
    // later change of font or width can start from the full text again.
    EXPECT_EQ(window.state(window.indexOf("?List")).columns.columns[0].heading, "MMMMMM");
    window.close();
}

TEST(QtWindow, HeadingsAreSetPerColumnAndAGroupWiderThanItsColumnsWidensTheLast) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    // The first group asks for 70 units, but its columns take only 20 + 20 = 40. The missing 30 go
    // to its last column, which becomes 50 wide while the first stays at 20. The second group
    // names no width of its own.
    window.setFormat("?List", "[20L@s20@20L@s20@](70)|~Names~[27L~Access~@s5@27L~Access~@s5@]");
    // Columns are counted from 1 and straight through the groups, so 4 is the second column of the
    // second group and item 3 in Qt's count from 0. Column 9 does not exist among the four, and
    // setting its heading changes nothing and does not throw.
    window.setColumnHeading("?List", 4, "Edit");
    window.setColumnHeading("?List", 9, "None");
    const auto* table = static_cast<QTableWidget*>(qtControlWidget(window, "?List"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Access"));
    EXPECT_EQ(table->horizontalHeaderItem(3)->text(), QStringLiteral("Edit"));
    // The format reads back as it was set: a heading changed for one column is kept apart from the
    // format text.
    EXPECT_EQ(window.format("?List"),
              "[20L@s20@20L@s20@](70)|~Names~[27L~Access~@s5@27L~Access~@s5@]");
    const auto scale = dialogUnitScale(qtWindowWidget(window)->font());
    EXPECT_EQ(table->columnWidth(0), std::lround(20 * scale.horizontal));
    EXPECT_EQ(table->columnWidth(1), std::lround(50 * scale.horizontal));
    window.close();
}

TEST(QtWindow, AppliesTheFontToEveryControl) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    // The colour is a number with red in its lowest byte, so 0x0000FF is red and has to arrive as
    // QColor(255, 0, 0), not as blue.
    const FontSpec font{"DejaVu Serif", 14, 0x0000FF, font_style::Bold | font_style::Italic};
    window.setFontEverywhere(font);
    for (const auto& control : window.definition().controls) {
        ASSERT_EQ(window.font(control.name), font) << control.name;
        const QWidget* widget = qtControlWidget(window, control.name);
        ASSERT_NE(widget, nullptr) << control.name;
        EXPECT_EQ(widget->font().family(), QStringLiteral("DejaVu Serif")) << control.name;
        EXPECT_EQ(widget->font().pointSize(), 14) << control.name;
        EXPECT_TRUE(widget->font().bold()) << control.name;
        EXPECT_TRUE(widget->font().italic()) << control.name;
    }
    const QWidget* prompt = qtControlWidget(window, "?pLogin");
    EXPECT_EQ(prompt->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    window.close();
}

TEST(QtWindow, DisabledControlsLookDisabledInTheFontsColour) {
    ensureQtApplication();
    WindowDefinition definition = smallWindow();
    // The three controls draw their text in different palette roles: the prompt in WindowText, the
    // button in ButtonText and the entry in Text. Disabling one of each covers the three roles of
    // the table below.
    for (ControlDefinition& control : definition.controls) {
        control.disabled =
            control.name == "?pLogin" || control.name == "?Ok" || control.name == "?Login";
    }
    Window window(definition);
    window.open();
    window.setFontEverywhere(FontSpec{"Arial", 10, 0, 0});
    const struct {
        const char* control;
        QPalette::ColorRole role;
    } texts[] = {{"?pLogin", QPalette::WindowText},
                 {"?Ok", QPalette::ButtonText},
                 {"?Login", QPalette::Text}};
    for (const auto& [control, role] : texts) {
        const QWidget* widget = qtControlWidget(window, control);
        ASSERT_NE(widget, nullptr) << control;
        EXPECT_FALSE(widget->isEnabled()) << control;
        // A palette holds its colours per state. The font's black belongs in the Active group even
        // while the control is disabled, so that it is there when the control is enabled again.
        EXPECT_EQ(widget->palette().color(QPalette::Active, role), QColor(0, 0, 0)) << control;
        // The style's own colour of disabled text, not the font's.
        EXPECT_EQ(widget->palette().color(QPalette::Disabled, role),
                  QApplication::palette(widget).color(QPalette::Disabled, role))
            << control;
        // Without this check the comparison above would prove little: if the style drew disabled
        // text in black too, a font colour wrongly put into the Disabled group would look the
        // same.
        EXPECT_NE(widget->palette().color(QPalette::Disabled, role), QColor(0, 0, 0)) << control;
    }
    window.close();
}

TEST(QtWindow, TextsCrossTheWidgetBoundaryInCodePage1252) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    drain(window);
    // The window's strings are bytes of code page 1252. 0x80 is the telling one: it is the euro
    // sign there but a control character in Latin-1, so a conversion as Latin-1 would get the
    // accented letter right and this one wrong.
    window.setTitle("Caf\xE9 \x80");
    window.setValue("?Login", "M\xFCller");
    EXPECT_EQ(qtWindowWidget(window)->windowTitle(), QString::fromUtf8("Caf\u00e9 \u20ac"));
    auto* line = static_cast<QLineEdit*>(qtControlWidget(window, "?Login"));
    EXPECT_EQ(line->text(), QString::fromUtf8("M\u00fcller"));
    line->setFocus();
    line->clear();
    // The way back: text typed into the widget as Unicode has to come out of value() as one byte,
    // 0xC5 for the ring A, and not as the two bytes of UTF-8.
    QTest::keyClicks(line, QString::fromUtf8("\u00c5sa"));
    EXPECT_EQ(window.value("?Login"), "\xC5sa");
    window.close();
}

TEST(QtWindow, TheWheelAndTheScrollBarGiveScrollEventsAndTheListNeverMovesItself) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    window.setRows("?List", {{"Adams", "1"}, {"Brown", "2"}});
    window.setHighlightedRow("?List", 2);
    window.setScrollBarShown("?List", true);
    window.setThumb("?List", 50);
    // Takes "opened" and whatever else the setup queued, so that the list compared below holds
    // only what the wheel and the bar cause.
    drain(window);
    auto* table = static_cast<QTableWidget*>(qtControlWidget(window, "?List"));
    // An angle of 120 is one notch of an ordinary wheel. The first event turns it upwards and
    // gives "lineup"; the second has its 120 in the sideways direction and must give no event,
    // which is why five actions lead to only four entries below.
    QWheelEvent wheelUp(QPointF(10, 10), table->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                        QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &wheelUp);
    QWheelEvent wheelSideways(QPointF(10, 10), table->viewport()->mapToGlobal(QPointF(10, 10)),
                              QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
    QApplication::sendEvent(table->viewport(), &wheelSideways);
    auto* bar = table->parentWidget()->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(qtWindowWidget(window)));
    // triggerAction does what a click on the bar's parts does, and Qt moves the slider by itself
    // with each of them. The window has to turn the action into an event and put the slider back.
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(drain(window),
              (std::vector<std::string>{"scroll ?List lineup", "scroll ?List pagedown",
                                        "scroll ?List lineup", "scroll ?List bottom"}));
    // The thumb is back at the 50 set above and row 2 is still highlighted, though the actions
    // asked for moves. Moving is left to the dialog that handles the scroll events; a list that
    // also moved itself would move twice.
    EXPECT_EQ(bar->sliderPosition(), 50);
    EXPECT_EQ(window.highlightedRow("?List"), 2);
    // Rows of the window count from 1 and rows of the Qt table from 0, so highlighted row 2 is
    // table row 1.
    EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), 1);
    window.setScrollBarShown("?List", false);
    EXPECT_FALSE(bar->isVisibleTo(qtWindowWidget(window)));
    window.close();
}

TEST(QtWindow, TheRegionLiesOverTheImageAndTakesTheClick) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    drain(window);
    QWidget* top = qtWindowWidget(window);
    const QWidget* region = qtControlWidget(window, "?LogoRegion");
    // childAt gives the uppermost child at a point. Image and region share their rectangle, so
    // this finds the region only if it was stacked above the image. The assertion comes before the
    // click because childAt may also give null.
    QWidget* hit = top->childAt(region->geometry().center());
    ASSERT_EQ(hit, region);
    QTest::mouseClick(hit, Qt::LeftButton);
    EXPECT_EQ(drain(window), std::vector<std::string>{"accepted ?LogoRegion"});
    window.close();
}

TEST(QtWindow, ShowsPicturesProgressAndItsPlace) {
    ensureQtApplication();
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    // Registered as "~Red.png" and asked for below as "~RED.PNG": built-in pictures are found in
    // any letter case.
    registerBuiltInImage("~Red.png", png.toStdString());
    auto definition = smallWindow();
    definition.placement = WindowPlacement::AtPosition;
    definition.rect.x = 20;
    definition.rect.y = 10;
    Window window(definition);
    window.open();
    drain(window);
    const auto scale = dialogUnitScale(qtWindowWidget(window)->font());
    // Positions count from the corner of the screen's available area, which is not (0, 0) where a
    // panel takes up the top or left edge. Without adding this origin the test would pass only on
    // screens that have no such panel.
    const QPoint origin = qtWindowWidget(window)->screen()->availableGeometry().topLeft();
    EXPECT_EQ(qtWindowWidget(window)->pos(),
              origin + QPoint(static_cast<int>(std::lround(20 * scale.horizontal)),
                              static_cast<int>(std::lround(10 * scale.vertical))));
    window.setPosition(40, 30);
    EXPECT_EQ(qtWindowWidget(window)->pos(),
              origin + QPoint(static_cast<int>(std::lround(40 * scale.horizontal)),
                              static_cast<int>(std::lround(30 * scale.vertical))));
    const auto* logo = static_cast<QLabel*>(qtControlWidget(window, "?Logo"));
    // The definition names "~Missing.ico", which has no picture. The label is then simply empty,
    // and the window opens all the same.
    EXPECT_TRUE(logo->pixmap().isNull());
    window.setValue("?Logo", "~RED.PNG");
    EXPECT_FALSE(logo->pixmap().isNull());
    // 140 is beyond the end of the bar and is cut to 100, both in the value the window reports and
    // in the Qt widget.
    window.setProgress("?Progress", 140);
    EXPECT_EQ(window.value("?Progress"), "100");
    EXPECT_EQ(static_cast<QProgressBar*>(qtControlWidget(window, "?Progress"))->value(), 100);
    window.close();
}

// A logo file that is not what it seems shows no picture at once; a real one shows.
TEST(QtWindow, APictureFileIsReadOnlyWhenItIsARegularFile) {
    const test::TempDir directory;
    QImage red(8, 8, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(directory.file("logo.png")), "PNG"));
    for (const test::HostileFile kind : test::hostileFilesOfAnySize()) {
        const std::string path = directory.file("hostile-" + test::hostileFileName(kind));
        test::makeHostileFile(kind, path);
        // The body reports its result as a bool instead of using EXPECT, and runBounded turns it
        // into Passed or something else. A read that hangs on one of these files thus shows up as
        // a failure of that kind of file.
        EXPECT_EQ(test::runBounded([&] {
                      ensureQtApplication();
                      Window window(smallWindow());
                      window.open();
                      drain(window);
                      window.setValue("?Logo", path);
                      const auto* logo = static_cast<QLabel*>(qtControlWidget(window, "?Logo"));
                      const bool empty = logo->pixmap().isNull();
                      // The same window then gets a real picture. Without this half, a control
                      // that shows no picture at all would pass for one that refuses the hostile
                      // file.
                      window.setValue("?Logo", directory.file("logo.png"));
                      const bool shown = !logo->pixmap().isNull();
                      window.close();
                      return empty && shown;
                  }),
                  test::BoundedRun::Passed)
            << test::hostileFileName(kind);
    }
}

// Runs `hook` each time a Qt window waits for an event with none queued, while it lives.
class ScopedWaitHook {
  public:
    // The hook is shared by the Qt windows and usually refers to locals of the test, so it has to
    // be gone before they are. Declare the guard after the window it uses: it is then destroyed
    // first. The end of a guard empties the hook and does not bring back an earlier one, so two
    // must not overlap, and a copy would clear the hook too early.
    explicit ScopedWaitHook(std::function<void()> hook) { setQtWaitHook(std::move(hook)); }
    ~ScopedWaitHook() { setQtWaitHook({}); }
    ScopedWaitHook(const ScopedWaitHook&) = delete;
    ScopedWaitHook& operator=(const ScopedWaitHook&) = delete;
};

TEST(QtWindow, AHiddenWindowRunsUnseenUntilShown) {
    const test::TempDir directory;
    // The directory comes from the environment and is set before the window opens. Both the
    // directory and the variable last until the end of the test, longer than the window that may
    // still write its picture.
    const test::ScopedEnv snapshots(kSnapshotDirectoryVariable, directory.path().string());
    ensureQtApplication();
    Window window(smallWindow("HIDDEN$WINDOW"));
    window.open();
    window.setWindowHidden(true);
    window.pressButton("?Ok");
    EXPECT_EQ(drain(window), (std::vector<std::string>{"opened", "accepted ?Ok"}));
    EXPECT_FALSE(qtWindowWidget(window)->isVisible());
    {
        // Waiting unseen takes no picture.
        const ScopedWaitHook pressOk([&] { window.pressButton("?Ok"); });
        // Nothing is queued here, so nextEvent really waits. The hook then presses the button in
        // place of a user, which ends the wait; without it the test would stand still.
        EXPECT_EQ(describeEvent(*window.nextEvent()), "accepted ?Ok");
    }
    // The name of the picture is the window's name with the dollar sign turned into an underscore.
    // The hidden window has waited once by now, and still no file may exist.
    EXPECT_FALSE(std::filesystem::exists(directory.file("HIDDEN_WINDOW.png")));
    window.setWindowHidden(false);
    EXPECT_TRUE(qtWindowWidget(window)->isVisible());
    {
        const ScopedWaitHook pressOk([&] { window.pressButton("?Ok"); });
        EXPECT_EQ(describeEvent(*window.nextEvent()), "accepted ?Ok");
    }
    // The earlier wait while hidden has not used up the window's one picture: the first wait in
    // which the user can see the window takes it.
    EXPECT_TRUE(std::filesystem::exists(directory.file("HIDDEN_WINDOW.png")));
    window.close();
}

TEST(QtWindow, EnterOnAFocusedButtonPressesThatButton) {
    ensureQtApplication();
    auto definition = smallWindow();
    // The window already has ?Ok as its default button, which Enter would press from elsewhere.
    // The second, ordinary button gets the focus so that the test can tell the focused button from
    // the default one.
    definition.controls.push_back(button("?Other", "Other", {5, 82, 40, 14}));
    Window window(definition);
    window.open();
    drain(window);
    window.setFocus("?Other");
    QTest::keyClick(qtControlWidget(window, "?Other"), Qt::Key_Return);
    EXPECT_EQ(drain(window), std::vector<std::string>{"accepted ?Other"});
    window.close();
}

// The picture is what the user first sees: the window as its dialog left it after handling
// the events queued before it first waited (here it filled the list on opening), not as it was
// when shown; one picture in the window's life, and one as it closes for a window that never
// waited.
TEST(QtWindow, SavesASnapshotWhenTheWindowFirstWaitsForItsUser) {
    const test::TempDir directory;
    const test::ScopedEnv snapshots(kSnapshotDirectoryVariable, directory.path().string());
    ensureQtApplication();
    // Both pictures go through the same pixel format, since QImage's comparison would otherwise
    // depend on how the file was stored and not only on what it shows.
    const auto picture = [&](const char* name) {
        return QImage(QString::fromStdString(directory.file(name)))
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto listArea = [](const Window& window) {
        const QWidget* list = qtControlWidget(window, "?List");
        return QRect(list->mapTo(qtWindowWidget(window), QPoint(0, 0)), list->size());
    };
    {
        Window window(smallWindow("SNAP$WINDOW"));
        window.open();
        ASSERT_EQ(describeEvent(*window.nextEvent()), "opened");
        EXPECT_TRUE(qtWindowWidget(window)->isVisible());
        // Handling "opened" is no wait, as that event was queued already. A picture taken now
        // would show the list without the rows set on the next line.
        EXPECT_FALSE(std::filesystem::exists(directory.file("SNAP_WINDOW.png")));
        window.setRows("?List", {{"Adams", "1"}, {"Brown", "2"}});
        const QRect list = listArea(window);
        QImage seen;
        int waits = 0;
        const ScopedWaitHook user([&] {
            // The first wait keeps what the user sees and presses the button; the second asks the
            // window to close. The loop below so gets "accepted ?Ok" and "close posted", and as
            // nobody refuses the close, the following nextEvent gives nothing and the loop ends.
            if (++waits == 1) {
                seen =
                    qtWindowWidget(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
                window.pressButton("?Ok");
            } else {
                window.requestClose();
            }
        });
        std::vector<std::string> events;
        while (const auto event = window.nextEvent()) {
            events.push_back(describeEvent(*event));
        }
        EXPECT_EQ(events, (std::vector<std::string>{"accepted ?Ok", "close posted"}));
        const QImage saved = picture("SNAP_WINDOW.png");
        ASSERT_FALSE(saved.isNull());
        ASSERT_FALSE(seen.isNull());
        EXPECT_EQ(saved.size(), seen.size());
        // The list area (no blinking text cursor there) holds the rows as the user saw them.
        EXPECT_EQ(saved.copy(list), seen.copy(list));
    }
    // The window waited twice, so a picture per wait would have left this second file.
    EXPECT_FALSE(std::filesystem::exists(directory.file("SNAP_WINDOW-2.png")));
    {
        Window window(smallWindow("SNAP$WINDOW"));
        window.open();
        ASSERT_EQ(describeEvent(*window.nextEvent()), "opened");
        // Picture and list area are taken while the window is open, since both are read from its
        // widgets. This window never waits, so its file is written by close().
        const QImage empty =
            qtWindowWidget(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect list = listArea(window);
        window.close();
        const QImage saved = picture("SNAP_WINDOW-2.png");
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.copy(list), empty.copy(list));
        // The second window has the same name, yet its picture got the number 2 and did not
        // replace the first, which still shows the two rows.
        EXPECT_NE(picture("SNAP_WINDOW.png").copy(list), empty.copy(list));
    }
}

TEST(QtWindow, StackedWindowsStayAboveTheScreenCoverAndTheWindowBeneath) {
    ensureQtApplication();
    const ScreenCover cover;
    const auto* coverWidget = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // An application can keep top-level widgets that are no longer shown, so the name
            // alone is not enough to find the cover that is up now.
            if (widget->objectName() == QStringLiteral("ScreenCover") && widget->isVisible()) {
                return widget;
            }
        }
        // The cast gives both returns of the lambda the same type, QWidget*, which the deduction
        // of its return type needs.
        return static_cast<QWidget*>(nullptr);
    }();
    ASSERT_NE(coverWidget, nullptr);
    EXPECT_EQ(coverWidget->palette().color(QPalette::Window), QColor(Qt::black));
    Window lower(smallWindow("LOWER$WINDOW"));
    lower.open();
    // Being above is checked through ownership: the cover owns the lower window and the lower one
    // owns the upper. Qt keeps a dialog above its parent, so this chain fixes the order on the
    // screen.
    EXPECT_EQ(qtWindowWidget(lower)->parentWidget(), coverWidget);
    Window upper(smallWindow("UPPER$WINDOW"));
    upper.open();
    EXPECT_EQ(qtWindowWidget(upper)->parentWidget(), qtWindowWidget(lower));
    upper.close();
    drain(lower);
    lower.close();
}

// The same window with holdsInput set, as a window needs that keeps the keyboard and mouse to
// itself.
WindowDefinition holdingWindow(std::string name) {
    WindowDefinition window = smallWindow(std::move(name));
    window.holdsInput = true;
    return window;
}

TEST(QtWindow, WhileAWindowHoldsTheInputTheTopmostWindowOrBoxHasIt) {
    ensureQtApplication();
    EXPECT_EQ(qtInputHolder(), nullptr);
    Window lock(holdingWindow("LOCK$WINDOW"));
    lock.open();
    drain(lock);
    EXPECT_TRUE(qtWindowHoldsInput(lock));
    {
        // The upper window does not ask to hold the input itself. It gets it because a window
        // beneath holds it: otherwise the user could not work in the window on top. Closing it
        // hands the input back.
        Window above(smallWindow("ABOVE$WINDOW"));
        above.open();
        drain(above);
        EXPECT_FALSE(qtWindowHoldsInput(lock));
        EXPECT_TRUE(qtWindowHoldsInput(above));
        above.close();
    }
    EXPECT_TRUE(qtWindowHoldsInput(lock));
    {
        QWidget box(qtWindowWidget(lock), Qt::Dialog);
        // The handover gives the input to the box when it is made and back to the window at end().
        // The check after the block shows that the destructor, running after an explicit end(),
        // takes nothing away again.
        QtInputGrabHandover handover(box);
        EXPECT_EQ(qtInputHolder(), &box);
        EXPECT_FALSE(qtWindowHoldsInput(lock));
        handover.end();
        EXPECT_TRUE(qtWindowHoldsInput(lock));
    }
    EXPECT_TRUE(qtWindowHoldsInput(lock));
    lock.close();
    EXPECT_FALSE(qtWindowHoldsInput(lock));
    EXPECT_EQ(qtInputHolder(), nullptr);
}

TEST(QtWindow, WithoutAWindowThatHoldsTheInputNobodyHasIt) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    drain(window);
    EXPECT_EQ(qtInputHolder(), nullptr);
    {
        QWidget box(qtWindowWidget(window), Qt::Dialog);
        // The same handover as above, but no open window holds the input, so there is nothing to
        // hand over and the box must not start holding it.
        const QtInputGrabHandover handover(box);
        EXPECT_EQ(qtInputHolder(), nullptr);
    }
    window.close();
}

// A context menu draws the separator lines its text asks for, between the items it separates.
TEST(QtWindow, AContextMenuDrawsItsSeparatorLines) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    drain(window);
    QStringList shown;
    // popupMenu does not return until the menu is gone, so the look at it has to be arranged
    // beforehand: the timer fires inside the menu's own event loop. Closing the menu there without
    // a choice makes popupMenu return 0.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (const QAction* action : menu->actions()) {
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        menu->close();
    });
    EXPECT_EQ(window.popupMenu("&Insert|~&Change|&Delete|-|&Select"), 0);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("&Insert"), QStringLiteral("&Change"),
                                  QStringLiteral("&Delete"), QStringLiteral("-"),
                                  QStringLiteral("&Select")}));
    window.close();
}

// With a large scale factor on a small screen a window is larger than the screen: it is made
// smaller and kept within the available area, its list giving up the room and scrolling
// sideways, what lies beyond the list moving along (tests/dialogs/small_screen_qt_test.cpp
// runs every window of the library so). A control at the window's edge keeps a margin there.
TEST(QtWindow, AControlAtTheWindowsEdgeIsMovedInToShowWhole) {
    ensureQtApplication();
    WindowDefinition definition = smallWindow();
    // 144 + 16 = 160 and 84 + 16 = 100, so the picture ends exactly at the window's right and
    // bottom edge.
    definition.controls.push_back(image("?Corner", {144, 84, 16, 16}, "~Missing.ico"));
    Window window(definition);
    window.open();
    drain(window);
    const QWidget* top = qtWindowWidget(window);
    const QWidget* corner = qtControlWidget(window, "?Corner");
    const DialogUnitScale scale = dialogUnitScale(top->font());
    // QRect::right() is the last pixel inside, one less than x plus width, hence the + 1. The
    // control has to end 3 units before the edge, at 157 of 160 across and, in the next check, at
    // 97 of 100 down.
    EXPECT_LE(corner->geometry().right() + 1, top->width() - std::lround(3 * scale.horizontal));
    EXPECT_LE(corner->geometry().bottom() + 1, top->height() - std::lround(3 * scale.vertical));
    window.close();
}

TEST(QtWindow, AMessageBoxIsOwnedByTheTopmostWindow) {
    ensureQtApplication();
    Window window(smallWindow());
    window.open();
    drain(window);
    EXPECT_EQ(currentQtWindowOwner(), qtWindowWidget(window));
    window.close();
    // With no window open there is no owner, and callers have to be ready for null.
    EXPECT_EQ(currentQtWindowOwner(), nullptr);
}

// Quitting the application ends every event loop, and every later one at once; a window
// waiting then must end as if the session ended instead of waiting on forever. Each case runs
// in a process of its own, since nothing waits in a Qt event loop after the quit.
TEST(QtWindowDeathTest, TheApplicationQuittingClosesTheWindowAsTheSessionEnding) {
    // In this style the child process starts the test program anew and runs only this test, so it
    // makes its own Qt application instead of inheriting one from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ensureQtApplication();
            Window window(smallWindow());
            window.open();
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            std::string last;
            int events = 0;
            while (const auto event = window.nextEvent()) {
                last = describeEvent(*event);
                // The dialog refuses each close it is asked for. The end of the session must come
                // through all the same, so the loop has to finish although refuseClose was called.
                if (event->kind == EventKind::CloseRequest) {
                    window.refuseClose();
                }
                // A window that kept giving events after the quit would run forever. The limit
                // turns that into exit code 2, apart from code 1 for a loop that ended with the
                // wrong last event or a window still open.
                if (++events > 100) {
                    std::_Exit(2);
                }
            }
            std::_Exit(last == "close shutdown" && !window.isOpen() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Window, RandomPositionsFillTheRangeWithBothBoundsIncluded) {
    // The seed is fixed, so each run draws the same places. With 185 columns and 140 rows, 20000
    // draws hit each outer column about 108 times and each outer row about 143 times on average; a
    // bound never reached means that it is left out.
    std::mt19937 generator(20240601);
    const PositionRange range{1, 185, 1, 140};
    bool leftmost = false;
    bool rightmost = false;
    bool topmost = false;
    bool bottommost = false;
    for (int draw = 0; draw < 20000; ++draw) {
        const DialogRect place = randomPosition(range, generator);
        ASSERT_GE(place.x, 1);
        ASSERT_LE(place.x, 185);
        ASSERT_GE(place.y, 1);
        ASSERT_LE(place.y, 140);
        leftmost = leftmost || place.x == 1;
        rightmost = rightmost || place.x == 185;
        topmost = topmost || place.y == 1;
        bottommost = bottommost || place.y == 140;
    }
    EXPECT_TRUE(leftmost && rightmost && topmost && bottommost);
}

TEST(Window, MovingToARandomPositionPlacesTheWindowThere) {
    // A script, even an empty one, selects the scripted backend, so the window needs no display.
    const ScopedUiScript script("");
    Window window(smallWindow());
    // Both ranges hold a single value, so the random place can only be 7, 9. The window has not
    // been opened: its position can be set before that.
    window.moveToRandomPosition(PositionRange{7, 7, 9, 9});
    EXPECT_EQ(window.position().x, 7);
    EXPECT_EQ(window.position().y, 9);
}

// --- the scripted backend ---

std::string failureOf(
    const char* steps, const std::function<void(Window&)>& prepare = [](Window&) {}) {
    // The script has to be there before the window opens. `prepare` runs after opening but before
    // the first nextEvent, so the window is in its final state when the first step is tried. If no
    // step fails, the result is an empty string, in which the callers' searches find nothing and
    // so fail.
    const ScopedUiScript script(steps);
    Window window(smallWindow());
    window.open();
    prepare(window);
    try {
        while (window.nextEvent()) {
        }
    } catch (const UiScriptError& error) {
        return error.what();
    }
    return {};
}

// A script, and a part of the message its failure has to contain.
struct FailureCase {
    const char* steps;
    const char* says;
};

class ScriptedWindowFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ScriptedWindowFailure, NamesTheStepAndWhyItDoesNotFit) {
    // One row and a disabled ?Ok are what the cases rely on: "select ?List 2" goes just one past
    // the last row, and "press ?Ok" names the right kind of control but cannot press it. The
    // scroll bar is left off for the "drag" case.
    const auto message = failureOf(GetParam().steps, [](Window& window) {
        window.setRows("?List", {{"Adams", "1"}});
        window.setEnabled("?Ok", false);
    });
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
    EXPECT_NE(message.find("SMALL$WINDOW"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptedWindowFailure,
    ::testing::Values(FailureCase{"press ?Nothing", "has no control ?Nothing"},
                      FailureCase{"press ?Login", "is a entry, not a button or click region"},
                      FailureCase{"press ?Ok", "?Ok is disabled"},
                      FailureCase{"select ?List 2", "has no row 2"},
                      FailureCase{"drag ?List 100", "shows no scroll bar"},
                      FailureCase{"scroll ?List sideways", "is not lineup"},
                      FailureCase{"key Hyper", "not a key"}, FailureCase{"timer", "has no timer"},
                      FailureCase{"expect ?Login value smith", "is \"\", not \"smith\""},
                      FailureCase{"answer OK", "answer"}));

TEST(ScriptedWindow, FailuresShowWhatAMaskedEntryHoldsAsAsterisks) {
    WindowDefinition definition = smallWindow();
    definition.controls.push_back(maskedEntry("?Password", {40, 60, 60, 12}, "@s12"));
    // The first script fails in a comparison, whose message would normally quote both the value
    // held and the one expected. The second has a step with a word too many, whose quoted text
    // contains a blank. In neither may any of the typed or expected text appear.
    for (const char* steps : {"type ?Password hunter2\nexpect ?Password value wrongpw",
                              "type ?Password hunter2\ntype ?Password \"ab cd\" extra\n"
                              "press ?Nothing"}) {
        const ScopedUiScript script(steps);
        Window window(definition);
        window.open();
        std::string message;
        try {
            while (window.nextEvent()) {
            }
        } catch (const UiScriptError& error) {
            message = error.what();
        }
        // The searches below look for what must be absent, and an empty message would pass them
        // all, so a failure must have happened first.
        EXPECT_FALSE(message.empty()) << steps;
        EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
        EXPECT_EQ(message.find("wrongpw"), std::string::npos) << message;
        EXPECT_EQ(message.find("ab cd"), std::string::npos) << message;
    }
    // The counterpart: for an entry that is not masked the message still quotes the value, as
    // whoever mends a script needs it.
    const std::string shown = failureOf("expect ?Login value smith");
    EXPECT_NE(shown.find("not \"smith\""), std::string::npos) << shown;
}

TEST(ScriptedWindow, TheWaitHookRunsBeforeEachStepAndMayActInstead) {
    const ScopedUiScript script("type ?Login smith\nclose");
    int calls = 0;
    setScriptedWaitHook([&calls](Window& window) {
        // "opened" is queued, so it comes without a call. Call 1 lets the "type" step run, which
        // gives no event. Call 2 posts the timer event, which is delivered while the "close" step
        // stays unused. Call 3 lets "close" run. That makes three calls for two steps.
        if (++calls == 2) {
            window.postEvent(WindowEvent{.kind = EventKind::Timer});
        }
    });
    Window window(smallWindow());
    window.open();
    std::vector<std::string> events;
    while (const auto event = window.nextEvent()) {
        events.push_back(describeEvent(*event));
    }
    // The hook refers to the local counter, so it is taken away before the test ends; a later
    // scripted window would otherwise call it.
    setScriptedWaitHook({});
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "timer", "close closebox"}));
    EXPECT_EQ(calls, 3);
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

TEST(ScriptedWindow, TheRecordOfAnOpenedWindowHoldsWhatItShowsButNoEntryValue) {
    const ScopedUiScript script("close");
    WindowDefinition definition = smallWindow();
    definition.controls.push_back(prompt("?pHidden", "Hidden", {5, 95, 30, 10}));
    Window window(definition);
    // Value, text and hiding are set before open(), because the record is written when the window
    // opens.
    window.setValue("?Login", "smith");
    window.setText("?Ok", "&Anmelden");
    window.setHidden("?pHidden", true);
    window.open();
    while (window.nextEvent()) {
    }
    ASSERT_FALSE(uiRecord().empty());
    EXPECT_EQ(uiRecord().front().detail("event"), "open");
    // Prompt, column headings and button text stand in the order of the definition, without
    // ampersands and with the changed "Anmelden". The value "smith", the hidden prompt and the
    // list's own description are left out.
    EXPECT_EQ(uiRecord().front().detail("texts"), "Login|Name|No|Anmelden");
}

TEST(ScriptedWindow, RunsOutOfStepsWithAClearFailure) {
    // With no step at all, "opened" is still delivered; the wait after it finds nothing to do and
    // fails with the window's name instead of hanging.
    EXPECT_NE(failureOf("").find("SMALL$WINDOW"), std::string::npos);
}

TEST(ScriptedWindow, ExpectReadsTheStateOfControls) {
    const ScopedUiScript script(
        "type ?Login smith\nexpect ?Login value smith\nexpect ?Login focus yes\n"
        "expect ?Ok enabled yes\nexpect window title Small\nexpect ?List rows 0\nclose");
    Window window(smallWindow());
    window.open();
    // The "expect" steps give no event: they run inside nextEvent on the way to "close". One that
    // did not fit would throw from here, and the check after the loop makes sure that none was
    // left over.
    while (window.nextEvent()) {
    }
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

TEST(ScriptedWindow, StepsNameControlsInAnyLetterCase) {
    const ScopedUiScript script("type ?LOGIN smith\nexpect ?login value smith\npress ?OK");
    Window window(smallWindow());
    window.open();
    std::vector<std::string> events;
    while (const auto event = window.nextEvent()) {
        events.push_back(describeEvent(*event));
        // The script ends with the press, so the dialog must close the window here; a further wait
        // would find no step and throw. The event carries the spelling of the definition, ?Ok,
        // though the step said ?OK.
        if (event->kind == EventKind::Accepted && event->control == "?Ok") {
            window.close();
        }
    }
    EXPECT_EQ(events.back(), "accepted ?Ok");
    EXPECT_EQ(window.value("?lOgIn"), "smith");
    EXPECT_NO_THROW(expectUiScriptConsumed());
}

TEST(ScriptedWindow, ExpectReadsHeadingsAndCellsAsTheListShowsThem) {
    // A cell is named by row, then column. The number 1234 is shown through @n6 in six places as "
    // 1,234"; the step that expects 1,234 fits without the leading blank, while 12 does not fit as
    // a mere part of it. The message quotes the cell with its blank.
    const ScopedUiScript script(
        "expect ?List heading 1 Name\nexpect ?List heading 2 No\n"
        "expect ?List cell 2 1 Brown\nexpect ?List cell 2 2 1,234\nexpect ?List cell 1 2 7\n"
        "expect ?List cell 2 2 12\n");
    Window window(smallWindow());
    window.open();
    window.setRows("?List", {{"Adams", "7"}, {"Brown", "1234"}});
    try {
        while (window.nextEvent()) {
        }
        FAIL() << "the last step fits";
    } catch (const UiScriptError& error) {
        EXPECT_NE(std::string(error.what()).find("row 2 column 2 shows \" 1,234\", not \"12\""),
                  std::string::npos)
            << error.what();
    }
}

TEST(ScriptedWindow, AClosedWindowGivesTheFocusBackToTheOneBeneath) {
    // The windows share one script, and the window that waits takes the next step: the first
    // "close" goes to the upper window, the second to the lower one.
    const ScopedUiScript script("close\nclose");
    Window lower(smallWindow("LOWER$WINDOW"));
    lower.open();
    EXPECT_EQ(describeEvent(*lower.nextEvent()), "opened");
    {
        Window upper(smallWindow("UPPER$WINDOW"));
        upper.open();
        EXPECT_EQ(describeEvent(*upper.nextEvent()), "opened");
        EXPECT_EQ(describeEvent(*upper.nextEvent()), "close closebox");
        EXPECT_FALSE(upper.nextEvent());
        // A closed window leaves the list of open windows at once, although its object lives on
        // until the end of the block.
        EXPECT_EQ(Window::openWindows().size(), 1U);
    }
    // The upper window's end queued this event for the lower one, so it comes before the script's
    // next step.
    EXPECT_EQ(describeEvent(*lower.nextEvent()), "focus-regained");
    EXPECT_EQ(describeEvent(*lower.nextEvent()), "close closebox");
    EXPECT_FALSE(lower.nextEvent());
    EXPECT_TRUE(Window::openWindows().empty());
}

TEST(ScriptedWindow, TheDialogMayForgetTheFocusComingBackFromItsOwnWindow) {
    const ScopedUiScript script("close\nclose");
    Window lower(smallWindow("LOWER$WINDOW"));
    lower.open();
    lower.postNewSelection("?List");
    {
        Window upper(smallWindow("UPPER$WINDOW"));
        upper.open();
        while (upper.nextEvent()) {
        }
    }
    // Only the returned focus is dropped from the queue. "opened" and the new selection were
    // queued earlier and not yet taken, and both must still come, in their old order.
    lower.forgetFocusRegained();
    EXPECT_EQ(drain(lower), (std::vector<std::string>{"opened", "new-selection ?List"}));
    EXPECT_EQ(describeEvent(*lower.nextEvent()), "close closebox");
}

TEST(ScriptedWindow, TheDialogQueuesItsOwnEvents) {
    const ScopedUiScript script("");
    Window window(smallWindow());
    window.open();
    window.postNewSelection("?List");
    window.pressButton("?Ok");
    window.requestClose();
    EXPECT_EQ(drain(window), (std::vector<std::string>{"opened", "new-selection ?List",
                                                       "accepted ?Ok", "close posted"}));
    // The posted close was not refused, so the window is closed and nextEvent gives nothing. It
    // must not ask the empty script for a step, which would throw.
    EXPECT_FALSE(window.nextEvent());
}

TEST(ScriptedWindow, ADropDownValueShowsItsFirstRowOrNone) {
    WindowDefinition definition = smallWindow();
    definition.controls.push_back(dropList("?Access", {5, 60, 60, 40}, "48L@s12@"));
    const ScopedUiScript script("");
    Window window(definition);
    window.open();
    // "All" is there twice, so that the value "All" shows which row wins: the first. Blanks at the
    // end do not count in the search, so "All  " finds row 1 as well; a value not in the list, or
    // an empty one, highlights row 0, which is none. In each case the value itself stays as it was
    // set.
    window.setRows("?Access", {{"All"}, {"None"}, {"All"}});
    const struct {
        const char* value;
        int row;
    } cases[] = {{"None", 2}, {"All", 1}, {"All  ", 1}, {"Smith", 0}, {"", 0}};
    for (const auto& c : cases) {
        window.setValue("?Access", c.value);
        EXPECT_EQ(window.highlightedRow("?Access"), c.row) << c.value;
        EXPECT_EQ(window.value("?Access"), c.value);
    }
    window.close();
}

TEST(ScriptedWindow, ContextMenusCountItemsWithoutSeparators) {
    const ScopedUiScript script("menu 3\nmenu &Select\nmenu none\nmenu 2");
    Window window(smallWindow());
    window.open();
    // The separator has no number: Insert is 1, Change 2, Delete 3 and Select 4. The tilde does
    // not shift the count either, but the item it marks cannot be chosen, which is why the last
    // step, "menu 2", throws.
    EXPECT_EQ(window.popupMenu("&Insert|~&Change|&Delete|-|&Select"), 3);
    EXPECT_EQ(window.popupMenu("&Insert|~&Change|&Delete|-|&Select"), 4);
    EXPECT_EQ(window.popupMenu("&Insert|&Change"), 0);
    EXPECT_EQ(uiRecord().back().detail("items"), "&Insert|&Change");
    EXPECT_THROW(window.popupMenu("&Insert|~&Change"), UiScriptError);
    window.close();
}

TEST(ScriptedWindow, ValidationChecksRequiredEntriesAndNumberPictures) {
    WindowDefinition definition = smallWindow();
    // Index 1 is ?Login in the list of smallWindow.
    definition.controls[1].required = true;
    definition.controls.push_back(entry("?Group", {5, 60, 30, 12}, "@n-6"));
    const ScopedUiScript script("");
    Window window(definition);
    window.open();
    // validate names a control that fails, or nothing when all is well. The empty required entry
    // comes first; then "12x" fails as no number, while "-12" fits, since the picture @n-6 allows
    // a sign.
    EXPECT_EQ(window.validate(), "?Login");
    window.setValue("?Login", "smith");
    window.setValue("?Group", "12x");
    EXPECT_EQ(window.validate(), "?Group");
    window.setValue("?Group", "-12");
    EXPECT_EQ(window.validate(), std::nullopt);
    // A hidden control is not checked: the user could not reach it to put "bad" right, and the
    // window could never be accepted.
    window.setHidden("?Group", true);
    window.setValue("?Group", "bad");
    EXPECT_EQ(window.validate(), std::nullopt);
    window.close();
}

TEST(ScriptedWindow, TheScreenCoverIsRecorded) {
    const ScopedUiScript script("");
    { const ScreenCover cover; }
    ASSERT_EQ(uiRecord().size(), 2U);
    EXPECT_EQ(uiRecord()[0].describe(), "cover event=\"open\"");
    EXPECT_EQ(uiRecord()[1].describe(), "cover event=\"close\"");
}

TEST(AbsentWindow, EndsAtOnceAsIfTheSessionEnded) {
    // With the three variables empty there is no display to use, and removeUiScript takes away a
    // script that may still be installed, so neither the Qt nor the scripted backend can serve the
    // window.
    const test::ScopedEnv platform("QT_QPA_PLATFORM", "");
    const test::ScopedEnv display("DISPLAY", "");
    const test::ScopedEnv wayland("WAYLAND_DISPLAY", "");
    removeUiScript();
    Window window(smallWindow());
    ::testing::internal::CaptureStderr();
    window.open();
    const auto event = window.nextEvent();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(event);
    // The close is the first event, with no "opened" before it. Refusing it changes nothing: the
    // next call gives no event and the window is closed, so a dialog's loop ends here too.
    EXPECT_EQ(describeEvent(*event), "close shutdown");
    window.refuseClose();
    EXPECT_FALSE(window.nextEvent());
    EXPECT_FALSE(window.isOpen());
    EXPECT_NE(said.find("SMALL$WINDOW"), std::string::npos);
    EXPECT_NE(said.find("no display and no UI script"), std::string::npos);

    // A hidden window ends the same way; nobody misses it, so nothing is said.
    Window hidden(smallWindow());
    // Hiding comes before open(), so that the window is already hidden when it finds no display.
    hidden.setWindowHidden(true);
    ::testing::internal::CaptureStderr();
    hidden.open();
    const auto hiddenEvent = hidden.nextEvent();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(hiddenEvent);
    EXPECT_EQ(describeEvent(*hiddenEvent), "close shutdown");
}

}  // namespace
}  // namespace warden::runtime
