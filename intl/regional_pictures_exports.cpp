// C exports of the regional pictures: a thin shim over regional_pictures.h. LINGO_OMITTED stands
// for an omitted digit count or number of decimal places, NULL for an omitted fill character.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include <optional>

#include "intl/library.h"
#include "intl/regional_pictures.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::readingText;
namespace lingo = warden::lingo;

namespace {

std::optional<int32_t> givenNumber(int32_t value) {
    return value == LINGO_OMITTED ? std::nullopt : std::optional<int32_t>(value);
}

// The fill is the first character of the text; an empty text is a blank fill.
std::optional<char> givenFill(const char* fill) {
    if (fill == nullptr) {
        return std::nullopt;
    }
    return fill[0] == '\0' ? ' ' : fill[0];
}

}  // namespace

extern "C" {

const char* SHORTDATEPIC(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::shortDatePicture(options); });
}

const char* LONGDATEPIC(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::longDatePicture(options); });
}

const char* TIMEPIC(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::timePicture(options); });
}

const char* NUMBERPIC(int32_t digits, int32_t decimals, const char* fill, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        return lingo::numberPicture(
            {givenNumber(digits), givenNumber(decimals), givenFill(fill), options});
    });
}

const char* GETCOUNTRY(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::countryName(options); });
}

const char* GETCURRSYMBOL(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::currencySymbol(options); });
}

const char* GETLANGUAGE(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::languageName(options); });
}

const char* LINGOVERSION(void) {
    return lingo::kLingoVersion.data();
}

}  // extern "C"
