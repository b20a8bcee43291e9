// The exports that only read; see export_calls.h.
#include "security/export_calls.h"

#include "runtime/program/c_export.h"
#include "store/security_tables.h"

namespace warden::security::exported {

// The reading form runs first when another thread's window is waiting for its user. If that form
// finds it must write, for example an audit entry, the second lambda does the same check in full
// under the library's lock. Both must get the same arguments, or the answer would depend on
// whether a window is open.
std::int32_t allowed(SecurityCore& core, std::string_view procedure, std::int32_t app,
                     std::int32_t flags) {
    return runtime::exportReading(
        exports(), 0, [&] { return core.access().allowedReading(procedure, app, flags); },
        [&] { return core.access().allowed(procedure, app, flags); });
}

// The last argument is a blank login of full width, where currentName passes none.
const char* currentLogin(SecurityCore& core, std::int32_t app, std::string& buffer) {
    return runtime::exportTextReading(
        exports(), buffer, [&] { return core.currentLoginReading(app); },
        [&] { return core.currentLogin(app); }, std::string(store::kLoginWidth, ' '));
}

const char* currentName(SecurityCore& core, std::int32_t app, std::string& buffer) {
    return runtime::exportTextReading(
        exports(), buffer, [&] { return core.currentNameReading(app); },
        [&] { return core.currentName(app); });
}

std::int32_t currentLevel(SecurityCore& core, std::int32_t app) {
    // One lookup serves as both forms. The optional around it is always filled, so the reading
    // form never has to hand over to the full one.
    const auto level = [&] { return core.sessions().find(app).level; };
    return runtime::exportReading(
        exports(), 0, [&] { return std::optional<std::int32_t>(level()); }, level);
}

std::int32_t currentWorkgroup(SecurityCore& core, std::int32_t app) {
    return runtime::exportReading(
        exports(), 0, [&] { return core.access().currentWorkgroupReading(app); },
        [&] { return core.access().currentWorkgroup(app); });
}

}  // namespace warden::security::exported
