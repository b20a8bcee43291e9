// C exports of the picture conversion, the list formats and the option-bit helpers: a thin shim
// over picture_conversion.h. NULL texts count as blank; a NULL flags variable is left alone.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "intl/library.h"
#include "intl/picture_conversion.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::readingCall;
using warden::runtime::readingText;
namespace lingo = warden::lingo;

extern "C" {

const char* CONVERTPIC(const char* picture, uint32_t options) {
    // Kept per thread so that the converted picture outlives the call, and two threads converting
    // at once do not write to the same string.
    thread_local std::string result;
    return readingText(exports(), result,
                       [&] { return lingo::convertPicture(cText(picture), options); });
}

const char* LISTFORMAT(const char* format, const char* section, const char* keyPrefix,
                       uint32_t pictureOptions, uint8_t keepHeadings, uint8_t keepHeadings2,
                       uint32_t textOptions, int32_t userCode) {
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        // The designated initializers must stay in the order in which ListFormatRequest declares
        // its fields. Either flag alone keeps the headings: 0 and 1 give true, only 0 and 0 give
        // false.
        return lingo::listFormat({.format = cText(format),
                                  .section = cText(section),
                                  .keyPrefix = cText(keyPrefix),
                                  .pictureOptions = pictureOptions,
                                  .keepHeadings = keepHeadings != 0 || keepHeadings2 != 0,
                                  .textOptions = textOptions,
                                  .userCode = userCode});
    });
}

// Bits that are already set stay set: flags 5 with bits 2 become 7, and a second call leaves 7.
void ADDFLAGS(int32_t* flags, int32_t bits) {
    readingCall(exports(), [&] {
        if (flags != nullptr) {
            lingo::addFlags(*flags, bits);
        }
    });
}

// Clears just the bits named, whether or not they were set: flags 7 with bits 2 become 5, and
// repeating the call leaves 5. As in ADDFLAGS, the null test runs inside the readingCall wrapper.
void DROPFLAGS(int32_t* flags, int32_t bits) {
    readingCall(exports(), [&] {
        if (flags != nullptr) {
            lingo::dropFlags(*flags, bits);
        }
    });
}

}  // extern "C"
