// What the Qt backend module offers besides the QtBackend of runtime/windows/qt_backend.h: hooks for the
// tests that drive real widgets (and link the module directly).
#pragma once

#include <chrono>
#include <functional>
#include <vector>

class QScreen;

namespace warden::runtime {

// For tests on a platform that cannot add screens while a program runs (Qt's offscreen
// platform): the screens a Qt cover opening from now on covers at first come from `screens`
// instead of QGuiApplication::screens(); the cover still follows the screenAdded signal. An
// empty function gives the platform's list back.
void setCoverScreensForTests(std::function<std::vector<QScreen*>()> screens);

// For tests of the idle watch: the clock by which it measures the time without input (an empty
// function gives the steady clock back), and a look at the time now, as when its timer runs out
// (the idle action runs when the period has passed since the last input).
using IdleClock = std::function<std::chrono::steady_clock::time_point()>;
void setIdleClockForTests(IdleClock clock);
void checkIdleNowForTests();

}  // namespace warden::runtime
