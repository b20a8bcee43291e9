// Loading the PostgreSQL engine's module; see postgresql_module.h.
#include <mutex>
#include <string>

#include "base/module_loading.h"
#include "tables/errors.h"
#include "tables/postgresql/postgresql_module.h"

namespace warden::tables::detail::postgresql {
namespace {

const EngineEntry* loaded = nullptr;

}  // namespace

const EngineEntry& engine() {
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (loaded != nullptr) {
        return *loaded;
    }
    // Beside the driver's own shared object (libwarden-tables.so.2).
    const base::ModuleEntry found =
        base::loadModuleBeside(reinterpret_cast<const void*>(&engine), kModuleName, kModuleEntry);
    if (found.function == nullptr) {
        // WARDEN_POSTGRESQL_MODULE_PACKAGE: the Debian package that installs the module.
        fail(kDriverError, std::string("the PostgreSQL engine cannot be loaded (install ") +
                               WARDEN_POSTGRESQL_MODULE_PACKAGE + "): " + found.problem);
    }
    using Entry = const EngineEntry* (*)();
    loaded = reinterpret_cast<Entry>(found.function)();
    return *loaded;
}

const EngineEntry* loadedEngine() {
    return loaded;
}

}  // namespace warden::tables::detail::postgresql
