// Loading the Qt backend module; see qt_backend.h.
#include "runtime/qt_backend.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace warden::runtime {
namespace {

// The directory of the shared object that holds this function: libwarden-runtime.so.2, in the
// build tree as in an installed tree.
std::string runtimeDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&runtimeDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

QtBackend* loadModule() {
    const std::string path = runtimeDirectory() + kQtModuleName;
    // The module stays loaded until the process ends: Qt cannot be unloaded safely.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        // WARDEN_QT_MODULE_PACKAGE: the Debian package that installs the module.
        std::fprintf(stderr, "warden: the windows cannot be shown (install %s): %s\n",
                     WARDEN_QT_MODULE_PACKAGE, dlerror());
        return nullptr;
    }
    using Entry = QtBackend* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, kQtModuleEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "warden: the windows cannot be shown: %s has no %s\n", path.c_str(),
                     kQtModuleEntry);
        return nullptr;
    }
    return entry();
}

}  // namespace

QtBackend* qtBackend() {
    static std::once_flag loaded;
    static QtBackend* backend = nullptr;
    std::call_once(loaded, [] { backend = loadModule(); });
    return backend;
}

}  // namespace warden::runtime
