// Loading the PostgreSQL engine's module; see postgresql_module.h.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "tables/errors.h"
#include "tables/postgresql/postgresql_module.h"

namespace warden::tables::detail::postgresql {
namespace {

// The directory of the shared object that holds this function (libwarden-tables.so.2), in the
// build tree as in an installed tree.
std::string driverDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&driverDirectory), &info) == 0 ||
        info.dli_fname == nullptr) {
        return {};
    }
    const std::string file = info.dli_fname;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

const EngineEntry* loaded = nullptr;

}  // namespace

const EngineEntry& engine() {
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (loaded != nullptr) {
        return *loaded;
    }
    const std::string path = driverDirectory() + kModuleName;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (module == nullptr) {
        // WARDEN_POSTGRESQL_MODULE_PACKAGE: the Debian package that installs the module.
        fail(kDriverError, std::string("the PostgreSQL engine cannot be loaded (install ") +
                               WARDEN_POSTGRESQL_MODULE_PACKAGE + "): " + dlerror());
    }
    using Entry = const EngineEntry* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(module, kModuleEntry));
    if (entry == nullptr) {
        fail(kDriverError, path + " has no " + kModuleEntry);
    }
    loaded = entry();
    return *loaded;
}

const EngineEntry* loadedEngine() {
    return loaded;
}

}  // namespace warden::tables::detail::postgresql
