// C exports of the language resource file: a thin shim over text_lookup.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include <cstring>

#include "intl/library.h"
#include "intl/text_lookup.h"
#include "runtime/program/c_export.h"

using warden::lingo::libraryLock;
using warden::runtime::cText;
using warden::runtime::exportCall;
using warden::runtime::exportText;
using warden::runtime::exportValue;
namespace lingo = warden::lingo;

extern "C" {

const char* GETTEXT(const char* key, const char* defaultText, const char* section, uint32_t options,
                    int32_t itemNo, int32_t userCode) {
    thread_local std::string result;
    return exportText(libraryLock(), result, [&] {
        return lingo::lookUpText(cText(key), cText(defaultText), cText(section), options, itemNo,
                                 userCode);
    });
}

void GETSUBSTRING(char* text, int32_t n) {
    if (text == nullptr) {
        return;
    }
    exportCall(libraryLock(), [&] {
        const std::string item = lingo::itemOf(text, n);
        // The item is a part of the text, so it always fits where the text was.
        std::memcpy(text, item.c_str(), item.size() + 1);
    });
}

void PUTIRF(const char* language, const char* section, const char* key, const char* text,
            int32_t userCode, uint32_t options) {
    exportCall(libraryLock(), [&] {
        lingo::storeText(cText(language), cText(section), cText(key), cText(text), userCode,
                         options);
    });
}

int32_t LINGO_LASTERROR(void) {
    return exportValue(libraryLock(), int32_t{0}, [] { return lingo::lingoError(); });
}

}  // extern "C"
