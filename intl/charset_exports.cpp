// C exports of the character conversions and letter tests: a thin shim over charset.h.
#pragma GCC visibility push(default)
#include "lingo.h"
#pragma GCC visibility pop

#include "intl/charset.h"
#include "intl/library.h"
#include "runtime/program/c_export.h"

using warden::lingo::exports;
using warden::runtime::cText;
using warden::runtime::readingText;
using warden::runtime::readingValue;
namespace lingo = warden::lingo;

namespace {

// Wraps the conversions and tests of charset.h as C functions. Each export hands its work to
// readingText or readingValue as a lambda that also holds the cText call, so reading the argument
// is part of the wrapped work. The tests share this helper, which turns the predicate's answer
// into 1 or 0.
uint8_t test(const char* text, bool (*predicate)(std::string_view)) {
    return readingValue(exports(), uint8_t{0},
                        [&] { return static_cast<uint8_t>(predicate(cText(text)) ? 1 : 0); });
}

}  // namespace

extern "C" {

const char* ANSITOASCII(const char* text) {
    // One string per thread and per export, so a call on another thread or of another export does
    // not overwrite this result.
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::ansiToOem(cText(text)); });
}

const char* ASCIITOANSI(const char* text) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::oemToAnsi(cText(text)); });
}

const char* INTLUPPER(const char* text) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::upperCase(cText(text)); });
}

const char* INTLLOWER(const char* text) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::lowerCase(cText(text)); });
}

const char* INTLPROPER(const char* text) {
    thread_local std::string result;
    return readingText(exports(), result, [&] { return lingo::properCase(cText(text)); });
}

uint8_t ISALLALPHA(const char* text) {
    return test(text, lingo::allLetters);
}
uint8_t ISALPHANUMERIC(const char* text) {
    return test(text, lingo::allLettersOrDigits);
}
// Asks for the absence of capitals, not for lower-case letters throughout: "abc 12" gives 1, and
// so does an empty text.
uint8_t ISALLLOWER(const char* text) {
    return test(text, lingo::noUpperLetter);
}
uint8_t ISALLUPPER(const char* text) {
    return test(text, lingo::noLowerLetter);
}

}  // extern "C"
