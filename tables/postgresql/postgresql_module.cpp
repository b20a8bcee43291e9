// The module's entry; see postgresql_module.h.
#include "tables/postgresql/postgresql_module.h"

#include "tables/postgresql/connection.h"
#include "tables/postgresql/postgresql_engine.h"

// Returns the engine's two functions in a static table that outlives the call, under an unmangled
// C name that dlsym() can look up.
extern "C" __attribute__((visibility("default")))
const warden::tables::detail::postgresql::EngineEntry*
warden_postgresql_engine() {
    namespace engine = warden::tables::detail::postgresql;
    static const engine::EngineEntry entry{&engine::openContainer, &engine::disarmStorageFault};
    return &entry;
}
