// C exports of the messages and errors: a thin shim over messages.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "intl/library.h"
#include "intl/messages.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::exportCall;
using warden::runtime::exportValue;
using warden::runtime::readingText;
namespace lingo = warden::lingo;

extern "C" {

// The four texts pass through cText before showMessage gets them; the button numbers and the style
// go on exactly as the caller gave them.
int32_t IMESSAGE(const char* text, const char* moreText, const char* caption, const char* icon,
                 int32_t buttons, int32_t defaultButton, int32_t style) {
    return exportValue(exports(), int32_t{0}, [&] {
        return lingo::showMessage(cText(text), cText(moreText), cText(caption), cText(icon),
                                  buttons, defaultButton, style);
    });
}

const char* GETWRNTEXT(const char* key, const char* defaultText, uint32_t options,
                       int32_t userCode) {
    // The string belongs to the thread, not to the call, so text kept in it is still there after
    // GETWRNTEXT returns. An automatic variable would be gone by then.
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        return lingo::warningText(cText(key), cText(defaultText), options, userCode);
    });
}

const char* MERGE(const char* templ, const char* text1, const char* text2, const char* text3,
                  const char* text4) {
    // MERGE has its own string, separate from the one in GETWRNTEXT, so a merge does not overwrite
    // a warning text obtained earlier on the same thread.
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        return lingo::mergeTexts(cText(templ), cText(text1), cText(text2), cText(text3),
                                 cText(text4));
    });
}

void SHOWLINGOERROR(const char* text) {
    exportCall(exports(), [&] { lingo::showLingoError(cText(text)); });
}

}  // extern "C"
