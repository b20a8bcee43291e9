// Letter case, letter classes and conversions over the character tables made from ICU at build
// time; see charset.h.
#include "intl/charset.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "intl/charset_tables.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

// Made at build time (see charset_tables.h).
#include "charset_tables.inc"

// Converts, recases and tests one-byte characters by looking them up in kCharsetTables, which is
// constant, so no call depends on an earlier one. Whole-text conversions go through mapBytes,
// while the tests of a whole text go through everyByte with a single-character test as predicate.
// Bytes are made unsigned before they index a table, because a plain char may be signed and 0xE9
// would then be a negative index.
unsigned char byteOf(char c) {
    return static_cast<unsigned char>(c);
}

// One byte in gives one byte out, so the length stays the same up to kConversionLimit: a text of
// 70000 bytes comes back with 65520.
std::string mapBytes(std::string_view text, const ByteMap& map) {
    std::string result(text.substr(0, std::min(text.size(), kConversionLimit)));
    for (char& c : result) {
        c = static_cast<char>(map[byteOf(c)]);
    }
    return result;
}

// Stops at the first byte that fails. An empty or all-blank text has no byte to fail and gives
// true, while a blank inside the text is tested like other bytes.
template <typename Predicate>
bool everyByte(std::string_view text, Predicate predicate) {
    for (const char c : runtime::trimRight(text)) {
        if (!predicate(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string ansiToOem(std::string_view text) {
    // Trimming comes last, so that blanks left at the end by the cut go too.
    return std::string(runtime::trimRight(mapBytes(text, kCharsetTables.ansiToOem)));
}

std::string oemToAnsi(std::string_view text) {
    return std::string(runtime::trimRight(mapBytes(text, kCharsetTables.oemToAnsi)));
}

std::string upperCase(std::string_view text) {
    return mapBytes(text, kCharsetTables.upper);
}
std::string lowerCase(std::string_view text) {
    return mapBytes(text, kCharsetTables.lower);
}

// Works on a full copy, without the cut of mapBytes. In "new YORK" the blank at 3 raises the "Y"
// at 4 and the loop goes on at 5, giving "New York".
std::string properCase(std::string_view text) {
    std::string result(text);
    if (result.empty()) {
        return result;
    }
    result[0] = upperCase(result[0]);
    const std::size_t length = runtime::trimRight(result).size();
    // Positions are 0-based here: a blank capitalises the character after it and skips it.
    for (std::size_t i = 1; i < length;) {
        if (result[i] == ' ') {
            if (i + 1 < result.size()) {
                result[i + 1] = upperCase(result[i + 1]);
            }
            i += 2;
        } else {
            result[i] = lowerCase(result[i]);
            i += 1;
        }
    }
    return result;
}

int32_t ansiCodePoint(char c) {
    return kCharsetTables.ansiCodePoint[byteOf(c)];
}

std::optional<char> ansiCharacterOf(int32_t codePoint) {
    // Below 0x80 and from 0xA0 on, code page 1252 is Unicode's first 256 code points; the
    // characters of 0x80 to 0x9F lie elsewhere in Unicode.
    if (codePoint >= 0 && codePoint <= 0xFF && (codePoint < 0x80 || codePoint >= 0xA0)) {
        return static_cast<char>(codePoint);
    }
    // These characters need a search: 0x20AC, the euro sign, is found at byte 0x80.
    for (int byte = 0x80; byte < 0xA0; ++byte) {
        if (kCharsetTables.ansiCodePoint[static_cast<std::size_t>(byte)] == codePoint) {
            return static_cast<char>(byte);
        }
    }
    return std::nullopt;
}
char upperCase(char c) {
    return static_cast<char>(kCharsetTables.upper[byteOf(c)]);
}
char lowerCase(char c) {
    return static_cast<char>(kCharsetTables.lower[byteOf(c)]);
}
bool isLetter(char c) {
    return kCharsetTables.letter[byteOf(c)];
}
bool isLetterOrDigit(char c) {
    return isLetter(c) || kCharsetTables.digit[byteOf(c)];
}
bool isUpperLetter(char c) {
    return kCharsetTables.upperLetter[byteOf(c)];
}
bool isLowerLetter(char c) {
    return kCharsetTables.lowerLetter[byteOf(c)];
}

bool allLetters(std::string_view text) {
    return everyByte(text, isLetter);
}
bool allLettersOrDigits(std::string_view text) {
    return everyByte(text, isLetterOrDigit);
}
bool noUpperLetter(std::string_view text) {
    return everyByte(text, [](char c) { return !isUpperLetter(c); });
}
bool noLowerLetter(std::string_view text) {
    return everyByte(text, [](char c) { return !isLowerLetter(c); });
}

}  // namespace warden::lingo
