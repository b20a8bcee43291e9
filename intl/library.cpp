// The library-wide state of liblingo.so; see library.h. PROJECTINI lives here, in the core, so
// that the core and its tests see the same data item that the shared library exports.
#include "intl/library.h"

#include <array>
#include <cstring>

#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "runtime/settings/project_ini.h"
#include "runtime/text/text.h"

char PROJECTINI[65] = {};

namespace warden::lingo {
namespace {

thread_local int32_t lastError = 0;

}  // namespace

runtime::Exports& exports() {
    static runtime::Exports lingoExports;
    return lingoExports;
}

int32_t lingoError() {
    return lastError;
}
void setLingoError(int32_t number) {
    lastError = number;
}

const std::string& projectIni() {
    struct Copy {
        std::array<char, sizeof PROJECTINI> bytes{};  // PROJECTINI when `text` was made
        std::string text;
    };
    thread_local Copy copy;
    if (std::memcmp(copy.bytes.data(), PROJECTINI, sizeof PROJECTINI) != 0) {
        std::memcpy(copy.bytes.data(), PROJECTINI, sizeof PROJECTINI);
        const std::size_t length = strnlen(copy.bytes.data(), sizeof PROJECTINI - 1);
        copy.text.assign(runtime::trimRight(std::string_view(copy.bytes.data(), length)));
    }
    return copy.text;
}

void setProjectIni(const std::string& path) {
    runtime::setProjectIni(PROJECTINI, path);
}

}  // namespace warden::lingo
