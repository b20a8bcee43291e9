// The PostgreSQL engine as a module of its own, libwarden-postgresql.so.2 beside
// libwarden-tables.so.2. The driver loads it the first time a location names a PostgreSQL
// database (openContainer() in engine.h), so that a program whose tables live in SQLite files
// never loads libpq and the many libraries it brings (its start costs several milliseconds
// less). The module stays loaded until the program ends.
#pragma once

#include <memory>
#include <string>

#include "tables/engine.h"

namespace warden::tables::detail::postgresql {

// What the module offers the driver.
struct EngineEntry {
    std::shared_ptr<Container> (*openContainer)(const std::string& location);
    void (*disarmStorageFault)();
};

inline constexpr const char* kModuleName = "libwarden-postgresql.so.2";
// The module's one exported function, returning its EngineEntry.
inline constexpr const char* kModuleEntry = "warden_postgresql_engine";

// The engine, loaded on first use; a module that cannot be loaded is error 90 with the reason.
const EngineEntry& engine();
// The engine when it has been loaded, otherwise nothing (nothing of it can need disarming).
const EngineEntry* loadedEngine();

}  // namespace warden::tables::detail::postgresql
