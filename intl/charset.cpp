// Character tables for code page 1252 and 850, built once from ICU; see charset.h.
#include "intl/charset.h"

#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "runtime/text.h"

namespace warden::lingo {
namespace {

using ByteMap = std::array<unsigned char, 256>;

// One converter for a single-byte code page, with each byte's Unicode code point, or -1 where the
// code page leaves the byte undefined.
class CodePage {
public:
    explicit CodePage(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("ICU has no converter for ") + name);
        }
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            UChar out[4];
            status = U_ZERO_ERROR;
            ucnv_reset(converter);
            ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                                &status);
            const int32_t length = ucnv_toUChars(converter, out, 4, &in, 1, &status);
            codePoints_[static_cast<std::size_t>(byte)] =
                (U_SUCCESS(status) && length == 1) ? out[0] : -1;
        }
        ucnv_close(converter);
    }

    int32_t codePoint(unsigned char byte) const { return codePoints_[byte]; }

    // The byte for a code point, or -1 when the code page has none.
    int byteFor(int32_t codePoint) const {
        if (codePoint < 0) {
            return -1;
        }
        for (std::size_t byte = 0; byte < 256; ++byte) {
            if (codePoints_[byte] == codePoint) {
                return static_cast<int>(byte);
            }
        }
        return -1;
    }

private:
    std::array<int32_t, 256> codePoints_{};
};

struct Tables {
    std::array<int32_t, 256> ansiCodePoint{};
    ByteMap upper{};
    ByteMap lower{};
    ByteMap ansiToOem{};
    ByteMap oemToAnsi{};
    std::array<bool, 256> letter{};
    std::array<bool, 256> digit{};
    std::array<bool, 256> upperLetter{};
    std::array<bool, 256> lowerLetter{};
};

// A best fit for a character that the target set lacks: its base letter when the character
// decomposes into one that the target has (so "Š" becomes "S"), otherwise "?".
int bestFit(int32_t codePoint, const CodePage& target) {
    const int direct = target.byteFor(codePoint);
    if (direct >= 0) {
        return direct;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    UChar decomposed[8];
    const int32_t length = U_SUCCESS(status) ? unorm2_getDecomposition(nfd, codePoint, decomposed,
                                                                        8, &status)
                                             : -1;
    if (U_SUCCESS(status) && length > 0) {
        UChar32 base = 0;
        U16_GET(decomposed, 0, 0, length, base);
        const int baseByte = target.byteFor(base);
        if (baseByte >= 0) {
            return baseByte;
        }
    }
    return '?';
}

Tables buildTables() {
    const CodePage ansi("windows-1252");
    const CodePage oem("ibm-850");
    Tables t;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        t.upper[byte] = b;
        t.lower[byte] = b;
        const int32_t cp = ansi.codePoint(b);
        t.ansiCodePoint[byte] = cp;
        if (cp >= 0) {
            t.letter[byte] = u_isalpha(cp);
            t.digit[byte] = u_isdigit(cp);
            t.upperLetter[byte] = t.letter[byte] && u_isupper(cp);
            t.lowerLetter[byte] = t.letter[byte] && u_islower(cp);
            const int up = ansi.byteFor(u_toupper(cp));
            const int low = ansi.byteFor(u_tolower(cp));
            if (up >= 0) {
                t.upper[byte] = static_cast<unsigned char>(up);
            }
            if (low >= 0) {
                t.lower[byte] = static_cast<unsigned char>(low);
            }
        }
        const int toOem = bestFit(cp, oem);
        t.ansiToOem[byte] = cp < 0 ? b : static_cast<unsigned char>(toOem);
        const int32_t oemCp = oem.codePoint(b);
        const int toAnsi = bestFit(oemCp, ansi);
        t.oemToAnsi[byte] = oemCp < 0 ? b : static_cast<unsigned char>(toAnsi);
    }
    return t;
}

const Tables& tables() {
    static const Tables built = buildTables();
    return built;
}

unsigned char byteOf(char c) { return static_cast<unsigned char>(c); }

std::string mapBytes(std::string_view text, const ByteMap& map) {
    std::string result(text.substr(0, std::min(text.size(), kConversionLimit)));
    for (char& c : result) {
        c = static_cast<char>(map[byteOf(c)]);
    }
    return result;
}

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
    return std::string(runtime::trimRight(mapBytes(text, tables().ansiToOem)));
}

std::string oemToAnsi(std::string_view text) {
    return std::string(runtime::trimRight(mapBytes(text, tables().oemToAnsi)));
}

std::string upperCase(std::string_view text) { return mapBytes(text, tables().upper); }
std::string lowerCase(std::string_view text) { return mapBytes(text, tables().lower); }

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

int32_t ansiCodePoint(char c) { return tables().ansiCodePoint[byteOf(c)]; }
char upperCase(char c) { return static_cast<char>(tables().upper[byteOf(c)]); }
char lowerCase(char c) { return static_cast<char>(tables().lower[byteOf(c)]); }
bool isLetter(char c) { return tables().letter[byteOf(c)]; }
bool isLetterOrDigit(char c) { return isLetter(c) || tables().digit[byteOf(c)]; }
bool isUpperLetter(char c) { return tables().upperLetter[byteOf(c)]; }
bool isLowerLetter(char c) { return tables().lowerLetter[byteOf(c)]; }

bool allLetters(std::string_view text) { return everyByte(text, isLetter); }
bool allLettersOrDigits(std::string_view text) { return everyByte(text, isLetterOrDigit); }
bool noUpperLetter(std::string_view text) {
    return everyByte(text, [](char c) { return !isUpperLetter(c); });
}
bool noLowerLetter(std::string_view text) {
    return everyByte(text, [](char c) { return !isLowerLetter(c); });
}

}  // namespace warden::lingo
