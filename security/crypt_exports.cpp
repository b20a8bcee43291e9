// C export of the host applications' scrambler: a thin shim over SecurityCore::crypt. The
// result is always 256 bytes (they may include NUL bytes) followed by a NUL; when the text
// cannot be scrambled (its key setting is unusable) the 256 bytes are NUL bytes.
#pragma GCC visibility push(default)
#include "warden.h"
#pragma GCC visibility pop

#include <string>

#include "runtime/program/c_export.h"
#include "security/scrambler.h"
#include "security/security_core.h"

extern "C" {

const char* WD_CRYPT(const char* text, int32_t length) {
    thread_local std::string result;
    static const std::string failed(warden::security::kScrambledWidth, '\0');
    return warden::runtime::exportText(
        warden::security::exports(), result,
        [&] {
            std::string_view argument;
            if (text) {
                argument = length < 0 ? std::string_view(text)
                                      : std::string_view(text, static_cast<std::size_t>(length));
            }
            return warden::security::core().crypt(argument);
        },
        failed);
}

}  // extern "C"
