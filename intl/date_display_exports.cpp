// C exports of the dates and times in words: a thin shim over date_display.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "intl/date_display.h"
#include "intl/library.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::readingText;
namespace lingo = warden::lingo;

extern "C" {

// Hands the date and time words to C callers: each export wraps one call of the lingo layer in a
// lambda and gives it to readingText, together with the shared exports() object and a string to
// hold the text. That string belongs to one export and one thread, so neither another export nor
// another thread writes over it.
const char* LONGDATE(int32_t date, const char* monthNames, const char* dayNames, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] {
        return lingo::longDate(date, cText(monthNames), cText(dayNames), options);
    });
}

const char* DAYNAME(int32_t date, const char* dayNames, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result,
                       [&] { return lingo::dayName(date, cText(dayNames), options); });
}

const char* MONTHNAME(int32_t date, const char* monthNames, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result,
                       [&] { return lingo::monthName(date, cText(monthNames), options); });
}

// Takes no table of names, so unlike its neighbours it has no C text to pass through cText.
const char* TIMEDISPLAY(int32_t time, uint32_t options) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::timeDisplay(time, options); });
}

}  // extern "C"
