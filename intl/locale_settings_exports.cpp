// C exports of the runtime's locale settings: a thin shim over locale_settings.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include <optional>

#include "intl/library.h"
#include "intl/locale_settings.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::readingText;
namespace lingo = warden::lingo;

extern "C" {

// Gives C callers the runtime's locale settings, one export for each setting function. Each passes
// a lambda to readingText with the shared exports() object and its own string per thread, so the
// texts of different exports do not overwrite one another. The choice of source and the error
// number are left to the functions called.
const char* GETCOLSEQ(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::collatingSequence(options); });
}

const char* GETCASE(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::caseSetting(options); });
}

// The table matters even when the resource file is named: one that is not blank keeps the CLAMONTH
// entry from being looked up.
const char* GETMONTH(const char* monthNames, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result,
                       [&] { return lingo::monthNameList(cText(monthNames), options); });
}

const char* GETMON(const char* monthNames, int32_t length, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        // Turns the C marker for an omitted argument into an empty optional, for which the core
        // takes 3 characters. Other numbers go on unchanged and are held to 0 to 20 there.
        const std::optional<int32_t> given =
            length == LINGO_OMITTED ? std::nullopt : std::optional<int32_t>(length);
        return lingo::abbreviatedMonthNameList(cText(monthNames), given, options);
    });
}

const char* GETAMPM(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::amPmSetting(options); });
}

const char* GETBUTTON(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::buttonCaptions(options); });
}

const char* GETDIGRAPH(uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::digraphSetting(options); });
}

}  // extern "C"
