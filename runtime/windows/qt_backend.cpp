// Loading the Qt backend module; see qt_backend.h.
#include "runtime/windows/qt_backend.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "base/module_loading.h"

namespace warden::runtime {
namespace {

QtBackend* loadModule() {
    // Beside the runtime's own shared object (libwarden-runtime.so.2).
    const base::ModuleEntry found = base::loadModuleBeside(
        reinterpret_cast<const void*>(&loadModule), kQtModuleName, kQtModuleEntry);
    if (found.function == nullptr) {
        // WARDEN_QT_MODULE_PACKAGE: the Debian package that installs the module.
        std::fprintf(stderr, "warden: the windows cannot be shown (install %s): %s\n",
                     WARDEN_QT_MODULE_PACKAGE, found.problem.c_str());
        return nullptr;
    }
    using Entry = QtBackend* (*)();
    return reinterpret_cast<Entry>(found.function)();
}

}  // namespace

QtBackend* qtBackend() {
    static std::once_flag loaded;
    static QtBackend* backend = nullptr;
    std::call_once(loaded, [] { backend = loadModule(); });
    return backend;
}

}  // namespace warden::runtime
