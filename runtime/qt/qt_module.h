// What the Qt backend module offers besides the QtBackend of runtime/qt_backend.h: hooks for the
// tests that drive real widgets (and link the module directly).
#pragma once

#include <functional>
#include <vector>

class QScreen;

namespace warden::runtime {

// For tests on a platform that cannot add screens while a program runs (Qt's offscreen
// platform): the screens a Qt cover opening from now on covers at first come from `screens`
// instead of QGuiApplication::screens(); the cover still follows the screenAdded signal. An
// empty function gives the platform's list back.
void setCoverScreensForTests(std::function<std::vector<QScreen*>()> screens);

}  // namespace warden::runtime
