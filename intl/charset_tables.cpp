// Making the character tables from ICU; see charset_tables.h.
#include "intl/charset_tables.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>
#include <unicode/utf16.h>

#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace warden::lingo {
namespace {

// One converter for a single-byte code page, with each byte's Unicode code point, or -1 where the
// code page leaves the byte undefined.
class CodePage {
  public:
    // Converts each of the 256 bytes on its own and stores the code point, so the converter is
    // needed only during construction and is closed at its end. An unknown code page name throws
    // before there is a converter to close.
    explicit CodePage(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("ICU has no converter for ") + name);
        }
        for (int byte = 0; byte < 256; ++byte) {
            const char in = static_cast<char>(byte);
            UChar out[4];
            // ICU functions return at once when the status already holds a failure. Without
            // clearing it, the first byte that fails would turn all later ones into -1.
            status = U_ZERO_ERROR;
            ucnv_reset(converter);
            // Makes an unmapped byte an error. ICU's default callback would substitute U+FFFD,
            // which would then be stored as if the byte had a real code point.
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
        // Undefined bytes are stored as -1, so a search for -1 would find the first of them
        // instead of reporting that there is no byte.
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

// A best fit for a character that the target set lacks: its base letter when the character
// decomposes into one that the target has (so "Š" becomes "S"), otherwise "?".
int bestFit(int32_t codePoint, const CodePage& target) {
    // The direct match comes first, so an accented letter that the target has keeps its accent;
    // only a missing one is reduced to its base.
    const int direct = target.byteFor(codePoint);
    if (direct >= 0) {
        return direct;
    }
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    UChar decomposed[8];
    const int32_t length =
        U_SUCCESS(status) ? unorm2_getDecomposition(nfd, codePoint, decomposed, 8, &status) : -1;
    // ICU gives a negative length, without an error status, for a character that has no
    // decomposition; such a character ends as "?".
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

}  // namespace

// Fills all tables one byte at a time: case and letter classes from the windows-1252 page, and the
// two conversions through bestFit, once in each direction. A byte without a code point maps to
// itself in the case and conversion tables. Conversions need not be reversible, because several
// characters can share one best fit.
CharsetTables buildCharsetTables() {
    const CodePage ansi("windows-1252");
    const CodePage oem("ibm-850");
    CharsetTables t;
    for (std::size_t byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<unsigned char>(byte);
        // Starting from the identity covers both undefined bytes and case mappings that leave the
        // code page. The micro sign, byte 0xB5, has U+039C as its upper case; byteFor finds no
        // byte for it and gives -1, so the entry stays 0xB5.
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
        // This also runs for a code point of -1, but the next line then drops the result and keeps
        // the byte, so "?" does not replace an undefined byte. The other direction works the same
        // way.
        const int toOem = bestFit(cp, oem);
        t.ansiToOem[byte] = cp < 0 ? b : static_cast<unsigned char>(toOem);
        const int32_t oemCp = oem.codePoint(b);
        const int toAnsi = bestFit(oemCp, ansi);
        t.oemToAnsi[byte] = oemCp < 0 ? b : static_cast<unsigned char>(toAnsi);
    }
    return t;
}

namespace {

// Writes one table as a designated initialiser, 16 values to a line. The outer brace is for
// std::array and the inner one for the array inside it.
template <typename Entry>
void appendTable(std::string& out, std::string_view name, const std::array<Entry, 256>& table) {
    out += "    .";
    out += name;
    out += " = {{";
    for (std::size_t byte = 0; byte < table.size(); ++byte) {
        out += byte % 16 == 0 ? "\n        " : " ";
        if constexpr (std::is_same_v<Entry, bool>) {
            out += table[byte] ? "true" : "false";
        } else {
            out += std::to_string(static_cast<long>(table[byte]));
        }
        out += ",";
    }
    out += "\n    }},\n";
}

}  // namespace

// The result is C++ source that charset.cpp includes as charset_tables.inc and uses under the name
// kCharsetTables, so a renamed constant or member must change in both places.
std::string charsetTablesSource(const CharsetTables& tables) {
    std::string out =
        "// Made by lingo-charset-tables from ICU at build time (see intl/charset_tables.h).\n"
        "constexpr CharsetTables kCharsetTables{\n";
    // C++ requires designated initialisers in the order in which the members are declared, so
    // these calls must follow the field order of CharsetTables, or the generated source will not
    // compile.
    appendTable(out, "ansiCodePoint", tables.ansiCodePoint);
    appendTable(out, "upper", tables.upper);
    appendTable(out, "lower", tables.lower);
    appendTable(out, "ansiToOem", tables.ansiToOem);
    appendTable(out, "oemToAnsi", tables.oemToAnsi);
    appendTable(out, "letter", tables.letter);
    appendTable(out, "digit", tables.digit);
    appendTable(out, "upperLetter", tables.upperLetter);
    appendTable(out, "lowerLetter", tables.lowerLetter);
    out += "};\n";
    return out;
}

}  // namespace warden::lingo
