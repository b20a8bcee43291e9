// C exports of the language resource file: a thin shim over text_lookup.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include <cstring>
#include <functional>

#include "intl/library.h"
#include "intl/text_lookup.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::exportCall;
using warden::runtime::readingCall;
using warden::runtime::readingText;
using warden::runtime::readingTextInto;
using warden::runtime::readingValue;
namespace lingo = warden::lingo;

extern "C" {

const char* GETTEXT(const char* key, const char* defaultText, const char* section, uint32_t options,
                    int32_t itemNo, int32_t userCode) {
    thread_local std::string buffer;
    std::string& result = buffer;
    // The text is written into this export's buffer itself, reusing its storage, unless an
    // argument is (part of) the buffer, a text this export handed back before: then the look-up
    // reads its arguments whole before the buffer is written.
    const char* const first = result.data();
    const char* const last = first + result.capacity();
    const auto inResult = [first, last](const char* text) {
        const std::less<const char*> before;
        return text != nullptr && !before(text, first) && !before(last, text);
    };
    if (inResult(key) || inResult(defaultText) || inResult(section)) {
        return readingText(exports(), result, [&] {
            return lingo::lookUpText(cText(key), cText(defaultText), cText(section), options,
                                     itemNo, userCode);
        });
    }
    return readingTextInto(exports(), result, [&](std::string& into) {
        lingo::lookUpTextInto(into, cText(key), cText(defaultText), cText(section), options, itemNo,
                              userCode);
    });
}

void GETSUBSTRING(char* text, int32_t n) {
    if (text == nullptr) {
        return;
    }
    readingCall(exports(), [&] {
        const std::string item = lingo::itemOf(text, n);
        // The item is a part of the text, so it always fits where the text was.
        std::memcpy(text, item.c_str(), item.size() + 1);
    });
}

void PUTIRF(const char* language, const char* section, const char* key, const char* text,
            int32_t userCode, uint32_t options) {
    exportCall(exports(), [&] {
        lingo::storeText(cText(language), cText(section), cText(key), cText(text), userCode,
                         options);
    });
}

int32_t LINGO_LASTERROR(void) {
    return readingValue(exports(), int32_t{0}, [] { return lingo::lingoError(); });
}

}  // extern "C"
