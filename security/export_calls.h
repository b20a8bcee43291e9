// The exports of libwarden.so that only read, as they run from any thread (the C exports are
// these, called with core()): beside a window that waits for its user on another thread each
// goes on in its reading form (runtime/program/c_export.h, exportReading), and waits for the
// library, as every other export does, when that form finds that the call needs more than a
// read (a record to make, an audit entry to write). Otherwise they run as the other exports do.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "security/security_core.h"

namespace warden::security::exported {

// WD_ALLOWED.
std::int32_t allowed(SecurityCore& core, std::string_view procedure, std::int32_t app,
                     std::int32_t flags);
// WD_CURRENTLOGIN and WD_CURRENTNAME, their results in `buffer`.
const char* currentLogin(SecurityCore& core, std::int32_t app, std::string& buffer);
const char* currentName(SecurityCore& core, std::int32_t app, std::string& buffer);
// WD_CURRENTLEVEL.
std::int32_t currentLevel(SecurityCore& core, std::int32_t app);
// WD_CURRENTWORKGROUP.
std::int32_t currentWorkgroup(SecurityCore& core, std::int32_t app);

}  // namespace warden::security::exported
