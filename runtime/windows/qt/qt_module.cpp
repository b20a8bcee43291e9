// The Qt 6 Widgets backend of the user interface, the module libwarden-qt.so.2 that the runtime
// loads the first time something needs a display (runtime/windows/qt_backend.h): message boxes, the
// font dialog, the progress window, the screen cover, the windows of window_qt.h, and the Qt side
// of the idle watch. Only this module and the programs and tests that drive real widgets link Qt.
//
// Invariants of the screen cover: each covered screen has exactly one cover widget; the first
// cover made is the owner of the windows opened while the cover is up and lives as long as the
// cover (when its screen goes away it moves onto the primary screen), so the windows it owns are
// never destroyed under their dialogs.
//
// Invariants of the idle watch: only spontaneous key, mouse, wheel, touch and tablet events (those
// the window system delivers, not those a program sends) count as input; its timer runs only while
// it watches and never while the idle action runs.
#include "runtime/windows/qt/qt_module.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "runtime/windows/idle_watch.h"
#include "runtime/windows/qt/qt_support.h"
#include "runtime/windows/qt/window_qt.h"
#include "runtime/windows/qt_backend.h"

namespace warden::runtime {
namespace {

struct QtButton {
    std::int32_t bit;
    QMessageBox::StandardButton qt;
};

constexpr std::array<QtButton, 8> kQtButtons{{
    {message_button::Ok, QMessageBox::Ok},
    {message_button::Yes, QMessageBox::Yes},
    {message_button::No, QMessageBox::No},
    {message_button::Abort, QMessageBox::Abort},
    {message_button::Retry, QMessageBox::Retry},
    {message_button::Ignore, QMessageBox::Ignore},
    {message_button::Cancel, QMessageBox::Cancel},
    {message_button::Help, QMessageBox::Help},
}};

QMessageBox::Icon qtIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Exclamation:
            return QMessageBox::Warning;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::Stop:
            return QMessageBox::Critical;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// A message box that takes the keyboard and mouse grab over from the window beneath while a
// window that holds the input is up, and hands it back before it hides.
class GrabbingMessageBox final : public QMessageBox {
  public:
    GrabbingMessageBox(Icon icon, const QString& title, const QString& text, QWidget* owner)
        : QMessageBox(icon, title, text, QMessageBox::NoButton, owner), handover_(*this) {}

    void done(int result) override {
        handover_.end();
        QMessageBox::done(result);
    }

  private:
    QtInputGrabHandover handover_;
};

// Room a title bar gives besides its title: the window manager's buttons, icon and margins.
constexpr int kTitleBarExtra = 160;

// A box at least as wide as its title needs: a message box is as wide as its text, and a short
// text would cut its title. The grid of QMessageBox takes a spacer as wide as the title.
void keepTitleWhole(QMessageBox& box) {
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int needed =
        QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarExtra;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid != nullptr) {
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
}

std::int32_t qtMessageBox(const MessageBoxRequest& request) {
    ensureQtApplication();
    const std::int32_t buttons = messageBoxButtons(request);
    const std::int32_t defaultButton = messageBoxDefault(request);
    // Owned by the topmost window (or the screen cover), so that it shows above them.
    GrabbingMessageBox box(qtIcon(request.icon), fromCp1252(request.caption),
                           fromCp1252(messageBoxShownText(request)), currentQtWindowOwner());
    if (qtWindowsKeptAbove()) {
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }
    // The text is shown as it stands, never as markup.
    box.setTextFormat(Qt::PlainText);
    for (const QtButton& button : kQtButtons) {
        if ((buttons & button.bit) != 0) {
            QPushButton* added = box.addButton(button.qt);
            if (const auto caption = request.buttonCaptions.find(button.bit);
                caption != request.buttonCaptions.end() && !caption->second.empty()) {
                added->setText(fromCp1252(caption->second));
            }
            if (button.bit == defaultButton) {
                box.setDefaultButton(added);
            }
        }
    }
    keepTitleWhole(box);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const QtButton& button : kQtButtons) {
        if (button.qt == clicked && (buttons & button.bit) != 0) {
            return button.bit;
        }
    }
    return defaultButton;
}

void showSwatch(QLabel& swatch, const QColor& colour) {
    swatch.setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid palette(mid);").arg(colour.name()));
}

std::optional<FontSpec> qtChooseFont(const FontSpec& initial, std::string_view title) {
    ensureQtApplication();
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("wardenFontDialog"));
    dialog.setWindowTitle(fromCp1252(title));

    auto* chooser = new QFontDialog(&dialog);
    chooser->setObjectName(QStringLiteral("fontChooser"));
    chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    chooser->setWindowFlags(Qt::Widget);
    chooser->setCurrentFont(toQFont(initial));

    QColor colour = toQColor(initial.colour);
    auto* colourButton = new QPushButton(QObject::tr("&Colour..."), &dialog);
    colourButton->setObjectName(QStringLiteral("colourButton"));
    auto* swatch = new QLabel(&dialog);
    swatch->setObjectName(QStringLiteral("colourSwatch"));
    swatch->setFixedSize(32, 16);
    showSwatch(*swatch, colour);
    QObject::connect(colourButton, &QPushButton::clicked, &dialog, [&] {
        const QColor chosen = QColorDialog::getColor(colour, &dialog);
        if (chosen.isValid()) {
            colour = chosen;
            showSwatch(*swatch, colour);
        }
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(colourButton);
    colourRow->addWidget(swatch);
    colourRow->addStretch();
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(chooser);
    layout->addLayout(colourRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return fromQFont(chooser->currentFont(), colour);
}

class QtProgress final : public ProgressWindow::Backend {
  public:
    explicit QtProgress(std::string_view title)
        : application_(ensureQtApplication()), window_(std::make_unique<QWidget>()) {
        window_->setObjectName(QStringLiteral("wardenProgressWindow"));
        // A title but no close box: the window goes away when the work is done.
        window_->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        window_->setWindowModality(Qt::ApplicationModal);
        window_->setWindowTitle(fromCp1252(title));
        label_ = new QLabel(window_.get());
        label_->setObjectName(QStringLiteral("progressText"));
        label_->setTextFormat(Qt::PlainText);
        bar_ = new QProgressBar(window_.get());
        bar_->setObjectName(QStringLiteral("progressBar"));
        bar_->setRange(0, 100);
        bar_->setMinimumWidth(240);
        auto* layout = new QVBoxLayout(window_.get());
        layout->addWidget(label_);
        layout->addWidget(bar_);
    }
    ~QtProgress() override {
        window_->hide();
        QCoreApplication::processEvents();
    }
    QtProgress(const QtProgress&) = delete;
    QtProgress& operator=(const QtProgress&) = delete;

    void show(const std::string& text, int percent) override {
        label_->setText(fromCp1252(text));
        label_->setVisible(!text.empty());
        bar_->setValue(percent);
        if (!window_->isVisible()) {
            window_->show();
        }
        QCoreApplication::processEvents();
    }

  private:
    QApplication& application_;  // made before the first widget
    std::unique_ptr<QWidget> window_;
    QLabel* label_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

std::function<std::vector<QScreen*>()>& screensForTests() {
    static std::function<std::vector<QScreen*>()> screens;
    return screens;
}

std::vector<QScreen*> initialScreens() {
    if (screensForTests()) {
        return screensForTests()();
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    return {screens.begin(), screens.end()};
}

class QtCover final : public ScreenCover::Backend {
  public:
    explicit QtCover(std::string_view title) : title_(fromCp1252(title)) {
        ensureQtApplication();
        for (QScreen* screen : initialScreens()) {
            cover(screen);
        }
        if (covers_.empty()) {
            // No screen at all: one cover of a common size, so that windows still have their
            // owner.
            covers_.push_back({nullptr, makeCoverWidget(QRect(0, 0, 1024, 768), title_)});
        }
        QObject::connect(qApp, &QGuiApplication::screenAdded, &context_, [this](QScreen* screen) {
            cover(screen);
            raiseQtWindows();
        });
        QObject::connect(qApp, &QGuiApplication::screenRemoved, &context_,
                         [this](QScreen* screen) { uncover(screen); });
        QCoreApplication::processEvents();
        owner_ = covers_.front().widget;
        pushQtWindowOwner(owner_);
    }
    ~QtCover() override {
        QObject::disconnect(&context_, nullptr, nullptr, nullptr);
        withdrawQtWindowOwner(owner_);
        for (const Cover& cover : covers_) {
            delete cover.widget.data();
        }
    }

  private:
    struct Cover {
        QPointer<QScreen> screen;
        QPointer<QWidget> widget;
    };

    static QWidget* makeCoverWidget(const QRect& geometry, const QString& title) {
        auto* widget =
            new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget->setObjectName(QStringLiteral("ScreenCover"));
        widget->setWindowTitle(title);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, Qt::black);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
        widget->setGeometry(geometry);
        widget->show();
        return widget;
    }

    void cover(QScreen* screen) {
        if (screen == nullptr) {
            return;
        }
        for (const Cover& existing : covers_) {
            if (existing.screen == screen) {
                return;
            }
        }
        QWidget* widget = makeCoverWidget(screen->geometry(), title_);
        if (QWindow* handle = widget->windowHandle(); handle != nullptr) {
            handle->setScreen(screen);
        }
        widget->setGeometry(screen->geometry());
        QObject::connect(screen, &QScreen::geometryChanged, widget,
                         [widget](const QRect& geometry) { widget->setGeometry(geometry); });
        covers_.push_back({screen, widget});
    }

    void uncover(QScreen* screen) {
        for (auto it = covers_.begin(); it != covers_.end(); ++it) {
            if (it->screen != screen) {
                continue;
            }
            if (it->widget == owner_) {
                // The owner stays: it moves onto the screen that remains first.
                QObject::disconnect(screen, nullptr, it->widget, nullptr);
                it->screen = nullptr;
                if (QScreen* primary = QGuiApplication::primaryScreen();
                    primary != nullptr && primary != screen) {
                    it->widget->setGeometry(primary->geometry());
                }
            } else {
                delete it->widget.data();
                covers_.erase(it);
            }
            return;
        }
    }

    QString title_;
    std::vector<Cover> covers_;
    QPointer<QWidget> owner_;
    QObject context_;
    const QtWindowsKeptAbove keptAbove_;
};

bool isUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
    }
}

IdleClock& idleClockForTests() {
    static IdleClock clock;
    return clock;
}

std::chrono::steady_clock::time_point idleClockNow() {
    return idleClockForTests() ? idleClockForTests()() : std::chrono::steady_clock::now();
}

// How soon the watch looks again when the period ran out while an export was at work.
constexpr std::chrono::seconds kDeferredLookAgain{1};

// The Qt side of the idle watch: an event filter on the application notes the time of the last
// input, and a single-shot timer runs out when the period would have passed since then.
class QtIdleWatch final : public QObject {
  public:
    // Never destroyed: its filter and timer may outlive the application they serve.
    static QtIdleWatch& instance() {
        static auto* const watch = new QtIdleWatch;
        return *watch;
    }

    void watch(std::chrono::milliseconds period) {
        // Before watching_ is set: Qt runs the routine at once for an application that exists,
        // whose timer is started below.
        startWithEveryApplicationMade();
        period_ = period;
        watching_ = true;
        lastInput_ = idleClockNow();
        if (QCoreApplication::instance() != nullptr) {
            attach();
            schedule(period_);
        }
    }

    void stop() {
        watching_ = false;
        if (timer_ != nullptr) {
            timer_->stop();
        }
        if (attachedTo_ != nullptr) {
            attachedTo_->removeEventFilter(this);
            attachedTo_ = nullptr;
        }
    }

    // The timer ran out (or a test looks now): the idle action when the period has passed.
    void check() {
        if (!watching_ || acting_) {
            return;
        }
        const auto idle = idleClockNow() - lastInput_;
        if (idle < period_) {
            schedule(period_ - idle);
            return;
        }
        acting_ = true;
        IdleOutcome outcome = IdleOutcome::Ran;
        try {
            outcome = idlePeriodPassed();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "warden: the idle action failed: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "warden: the idle action failed\n");
        }
        acting_ = false;
        if (!watching_) {
            return;
        }
        if (outcome == IdleOutcome::Unarmed) {
            stop();  // the action was dropped (dropIdleAction)
            return;
        }
        if (outcome == IdleOutcome::Deferred) {
            schedule(kDeferredLookAgain);
            return;
        }
        lastInput_ = idleClockNow();
        schedule(period_);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->spontaneous() && isUserInput(event->type())) {
            lastInput_ = idleClockNow();
        }
        return false;
    }

  private:
    QtIdleWatch() = default;

    void attach() {
        QCoreApplication* application = QCoreApplication::instance();
        if (attachedTo_ != application) {
            application->installEventFilter(this);
            attachedTo_ = application;
        }
        if (timer_ == nullptr) {
            timer_ = new QTimer(this);
            timer_->setSingleShot(true);
            QObject::connect(timer_, &QTimer::timeout, this, [this] { check(); });
        }
    }

    // The host may make its application after the arming, or end it and make another: each
    // one made from now on is watched.
    static void startWithEveryApplicationMade() {
        static bool registered = false;
        if (!registered) {
            registered = true;
            qAddPreRoutine(&QtIdleWatch::applicationMade);
        }
    }

    // Called at the end of the constructor of every QCoreApplication made from now on.
    static void applicationMade() {
        QtIdleWatch& watch = instance();
        if (!watch.watching_) {
            return;
        }
        watch.attach();
        watch.lastInput_ = idleClockNow();
        // The timer starts afresh from the event loop, once the application is wholly made: one
        // started under an earlier application ended with it, whatever it says of itself.
        QMetaObject::invokeMethod(
            &watch,
            [&watch] {
                if (watch.watching_ && !watch.acting_) {
                    watch.schedule(watch.period_);
                }
            },
            Qt::QueuedConnection);
    }

    void schedule(std::chrono::steady_clock::duration wait) {
        if (timer_ == nullptr) {
            return;  // not attached to an application yet
        }
        const long long milliseconds = std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(wait).count(), 1, INT_MAX);
        timer_->start(static_cast<int>(milliseconds));
    }

    std::chrono::milliseconds period_{0};
    std::chrono::steady_clock::time_point lastInput_{};
    bool watching_ = false;
    bool acting_ = false;
    QPointer<QCoreApplication> attachedTo_;
    QTimer* timer_ = nullptr;
};

class QtWidgetsBackend final : public QtBackend {
  public:
    std::int32_t showMessageBox(const MessageBoxRequest& request) override {
        return qtMessageBox(request);
    }
    std::optional<FontSpec> chooseFont(const FontSpec& initial, std::string_view title) override {
        return qtChooseFont(initial, title);
    }
    std::unique_ptr<ProgressWindow::Backend> makeProgressWindow(std::string_view title) override {
        return std::make_unique<QtProgress>(title);
    }
    std::unique_ptr<ScreenCover::Backend> makeScreenCover(std::string_view title) override {
        return std::make_unique<QtCover>(title);
    }
    std::unique_ptr<WindowView> makeWindowView(Window& window) override {
        return makeQtWindowView(window);
    }
    void watchIdle(std::chrono::milliseconds period) override {
        QtIdleWatch::instance().watch(period);
    }
    void stopWatchingIdle() override { QtIdleWatch::instance().stop(); }
};

}  // namespace

void setCoverScreensForTests(std::function<std::vector<QScreen*>()> screens) {
    screensForTests() = std::move(screens);
}

void setIdleClockForTests(IdleClock clock) {
    idleClockForTests() = std::move(clock);
}

void checkIdleNowForTests() {
    QtIdleWatch::instance().check();
}

}  // namespace warden::runtime

// The module's entry point (kQtModuleEntry).
extern "C" __attribute__((visibility("default"))) warden::runtime::QtBackend* warden_qt_backend() {
    static warden::runtime::QtWidgetsBackend backend;
    return &backend;
}
