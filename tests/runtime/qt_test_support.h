// Helpers for tests that drive real Qt widgets on the offscreen platform: answering modal
// dialogs from inside their own event loop.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/qt_support.h"

namespace warden::test {

// Runs one action on each modal widget that becomes the active one, in order: the first action
// on the first modal widget shown, the next on the next one (a nested dialog, or a later box).
// Actions should close their widget through a queued call (see clickLater) so that nested
// dialogs get their turn.
class ModalAnswerer {
  public:
    using Action = std::function<void(QWidget&)>;

    explicit ModalAnswerer(std::vector<Action> actions) : actions_(std::move(actions)) {
        runtime::ensureQtApplication();
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(5);
    }

    // True when every action has run.
    bool done() const { return next_ == actions_.size(); }

  private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (next_ == actions_.size() || modal == nullptr || !modal->isVisible() ||
            modal == answered_.data()) {
            return;
        }
        answered_ = modal;
        actions_[next_++](*modal);
    }

    std::vector<Action> actions_;
    std::size_t next_ = 0;
    QPointer<QWidget> answered_;
    QTimer timer_;
};

// Clicks `button` once control is back in the event loop.
template <typename Button>
void clickLater(Button* button) {
    QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
}

// Sends a key press and release to `widget`.
inline void pressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

}  // namespace warden::test
