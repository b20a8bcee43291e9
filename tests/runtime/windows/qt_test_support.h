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

#include "runtime/windows/qt/qt_support.h"

namespace warden::test {

// Runs one action on each modal widget that becomes the active one, in order: the first action
// on the first modal widget shown, the next on the next one (a nested dialog, or a later box).
// A widget gets one action at most: when it becomes the active one again (a box above it
// closed), nothing runs, so that the next action waits for the next widget (see runWhen for
// acting on a window again). Actions should close their widget through a queued call (see
// clickLater) so that nested dialogs get their turn.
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
        if (next_ == actions_.size() || modal == nullptr || !modal->isVisible()) {
            return;
        }
        for (const QPointer<QWidget>& answered : answered_) {
            if (answered.data() == modal) {
                return;
            }
        }
        answered_.emplace_back(modal);
        actions_[next_++](*modal);
    }

    std::vector<Action> actions_;
    std::size_t next_ = 0;
    std::vector<QPointer<QWidget>> answered_;
    QTimer timer_;
};

// Runs `action` from the event loop once `ready` answers true (asked every few milliseconds):
// for acting on a window again once a dialog has done what it does after a box closed.
inline void runWhen(std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, ready, action] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            action();
        }
    });
    timer->start(5);
}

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
