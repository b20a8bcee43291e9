// The screen cover; see screen_cover.h.
#include "runtime/screen_cover.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QWidget>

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

class QtCover final : public ScreenCover::Backend {
  public:
    QtCover() {
        ensureQtApplication();
        widget_ =
            new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        widget_->setObjectName(QStringLiteral("ScreenCover"));
        QPalette palette = widget_->palette();
        palette.setColor(QPalette::Window, Qt::black);
        widget_->setPalette(palette);
        widget_->setAutoFillBackground(true);
        QRect everything;
        for (QScreen* screen : QGuiApplication::screens()) {
            everything = everything.united(screen->geometry());
        }
        widget_->setGeometry(everything.isEmpty() ? QRect(0, 0, 1024, 768) : everything);
        widget_->show();
        QCoreApplication::processEvents();
        pushQtWindowOwner(widget_);
    }
    ~QtCover() override {
        withdrawQtWindowOwner(widget_);
        delete widget_.data();
    }

  private:
    QPointer<QWidget> widget_;
};

class ScriptedCover final : public ScreenCover::Backend {
  public:
    ScriptedCover() { recordUiShown(UiRecordEntry{"cover", {{"event", "open"}}}); }
    ~ScriptedCover() override {
        if (uiScriptActive()) {
            recordUiShown(UiRecordEntry{"cover", {{"event", "close"}}});
        }
    }
};

class AbsentCover final : public ScreenCover::Backend {};

}  // namespace

ScreenCover::ScreenCover() {
    switch (currentUiBackend()) {
        case UiBackend::Qt:
            backend_ = std::make_unique<QtCover>();
            break;
        case UiBackend::Scripted:
            backend_ = std::make_unique<ScriptedCover>();
            break;
        case UiBackend::None:
            backend_ = std::make_unique<AbsentCover>();
            break;
    }
}

ScreenCover::~ScreenCover() = default;

}  // namespace warden::runtime
