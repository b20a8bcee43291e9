// C exports of the calendar and the clock that a host needs around liblingo's date texts: a thin
// shim over runtime/text/calendar.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "intl/library.h"
#include "runtime/program/c_export.h"
#include "runtime/text/calendar.h"

using warden::lingo::exports;
using warden::runtime::readingValue;
namespace runtime = warden::runtime;

extern "C" {

int32_t LINGO_DATE(int32_t year, int32_t month, int32_t day) {
    return readingValue(exports(), int32_t{0},
                        [&] { return runtime::dateNumber(year, month, day); });
}

int32_t LINGO_TODAY(void) {
    return readingValue(exports(), int32_t{0}, [] { return runtime::today(); });
}

int32_t LINGO_CLOCK(void) {
    return readingValue(exports(), int32_t{0}, [] { return runtime::clockTime(); });
}

}  // extern "C"
