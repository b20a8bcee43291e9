// The screen cover; see screen_cover.h.
//
// Invariants (Qt): each covered screen has exactly one cover widget; the first cover made is
// the owner of the windows opened while the cover is up and lives as long as the cover (when
// its screen goes away it moves onto the primary screen), so the windows it owns are never
// destroyed under their dialogs.
#include "runtime/screen_cover.h"

#include <QApplication>
#include <QGuiApplication>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <string>
#include <utility>

#include "runtime/qt_support.h"
#include "runtime/ui_backend.h"
#include "runtime/ui_script.h"
#include "runtime/window_qt.h"

namespace warden::runtime {

class ScreenCover::Backend {
  public:
    virtual ~Backend() = default;
};

namespace {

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
    explicit QtCover(std::string_view name) : title_(fromCp1252(name)) {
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
};

// Shows nothing: the cover's lifetime becomes two records, "open" from the constructor and "close"
// from the destructor, both built by entry().
class ScriptedCover final : public ScreenCover::Backend {
  public:
    explicit ScriptedCover(std::string_view name) : name_(name) { recordUiShown(entry("open")); }
    ~ScriptedCover() override {
        // The script may have ended while the cover was still up; the close is then left
        // unrecorded.
        if (uiScriptActive()) {
            recordUiShown(entry("close"));
        }
    }

  private:
    UiRecordEntry entry(std::string_view event) const {
        UiRecordEntry shown{"cover", {}};
        // A cover without a name gets a record with the event alone, not an empty name.
        if (!name_.empty()) {
            shown.details.emplace_back("name", name_);
        }
        shown.details.emplace_back("event", std::string(event));
        return shown;
    }

    std::string name_;
};

// Adds nothing to the base, so that without a display `backend_` still holds an object.
class AbsentCover final : public ScreenCover::Backend {};

}  // namespace

ScreenCover::ScreenCover(std::string_view name) {
    switch (currentUiBackend()) {
        case UiBackend::Qt:
            backend_ = std::make_unique<QtCover>(name);
            break;
        case UiBackend::Scripted:
            backend_ = std::make_unique<ScriptedCover>(name);
            break;
        case UiBackend::None:
            backend_ = std::make_unique<AbsentCover>();
            break;
    }
}

ScreenCover::~ScreenCover() = default;

void setCoverScreensForTests(std::function<std::vector<QScreen*>()> screens) {
    screensForTests() = std::move(screens);
}

}  // namespace warden::runtime
