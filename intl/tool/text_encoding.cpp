// The code pages of lingo-irf; see text_encoding.h. UTF-8 is decoded with ICU's macros, the
// terminal's code set converted with ICU's converters.
#include "intl/tool/text_encoding.h"

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "intl/charset.h"
#include "runtime/text/text.h"

namespace warden::lingo::tool {
namespace {

// Decodes the character at `offset` of `text` and moves `offset` past it; a negative code point
// for bytes that are not UTF-8.
UChar32 nextCodePoint(std::string_view text, int32_t& offset) {
    UChar32 codePoint = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset,
            static_cast<int32_t>(text.size()), codePoint);
    return codePoint;
}

std::string codePointName(UChar32 codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

}  // namespace

std::optional<Encoding> encodingNamed(std::string_view name) {
    for (const Encoding encoding : {Encoding::kCp1252, Encoding::kCp850, Encoding::kUtf8}) {
        if (runtime::equalsIgnoringAsciiCase(name, nameOf(encoding))) {
            return encoding;
        }
    }
    return std::nullopt;
}

std::string_view nameOf(Encoding encoding) {
    switch (encoding) {
        case Encoding::kCp1252:
            return "cp1252";
        case Encoding::kCp850:
            return "cp850";
        case Encoding::kUtf8:
            break;
    }
    return "utf-8";
}

bool holdsUtf8Sequence(std::string_view text) {
    for (int32_t offset = 0; offset < static_cast<int32_t>(text.size());) {
        const int32_t start = offset;
        const UChar32 codePoint = nextCodePoint(text, offset);
        if (codePoint >= 0x80 && offset - start > 1) {
            return true;
        }
    }
    return false;
}

std::optional<std::size_t> firstLineWithUtf8(std::string_view contents) {
    std::size_t line = 1;
    while (!contents.empty()) {
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        if (holdsUtf8Sequence(contents.substr(0, end))) {
            return line;
        }
        contents.remove_prefix(std::min(end + 1, contents.size()));
        ++line;
    }
    return std::nullopt;
}

std::optional<std::string> unfitForAnsi(std::string_view text) {
    for (int32_t offset = 0; offset < static_cast<int32_t>(text.size());) {
        const UChar32 codePoint = nextCodePoint(text, offset);
        if (codePoint < 0) {
            return std::string("bytes that are not UTF-8");
        }
        if (!ansiCharacterOf(codePoint)) {
            return codePointName(codePoint) + ", which code page 1252 lacks";
        }
    }
    return std::nullopt;
}

std::string utf8ToAnsi(std::string_view text) {
    std::string result;
    for (int32_t offset = 0; offset < static_cast<int32_t>(text.size());) {
        const UChar32 codePoint = nextCodePoint(text, offset);
        result += ansiCharacterOf(codePoint).value_or('?');
    }
    return result;
}

std::string ansiToUtf8(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const int32_t codePoint = ansiCodePoint(c);
        uint8_t bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, codePoint >= 0 ? codePoint : 0xFFFD);
        result.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
    return result;
}

std::string lostInOem(std::string_view text) {
    std::string lost;
    for (const char c : text) {
        const std::string one(1, c);
        const bool kept = oemToAnsi(ansiToOem(one + ".")) == one + ".";
        if (!kept && lost.find(c) == std::string::npos) {
            lost += c;
        }
    }
    return lost;
}

std::string codePointsOf(std::string_view text) {
    std::string names;
    for (const char c : text) {
        names += (names.empty() ? "" : " ") + codePointName(ansiCodePoint(c));
    }
    return names;
}

std::string ansiTo(Encoding encoding, std::string_view text) {
    switch (encoding) {
        case Encoding::kCp1252:
            return std::string(text);
        case Encoding::kCp850:
            return ansiToOem(text);
        case Encoding::kUtf8:
            break;
    }
    return ansiToUtf8(text);
}

std::string toAnsi(Encoding encoding, std::string_view text) {
    switch (encoding) {
        case Encoding::kCp1252:
            return std::string(text);
        case Encoding::kCp850:
            return oemToAnsi(text);
        case Encoding::kUtf8:
            break;
    }
    return utf8ToAnsi(text);
}

std::string terminalCodeSet() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string_view name(value);
        const std::size_t dot = name.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        const std::string_view codeSet = name.substr(dot + 1, name.find('@', dot) - dot - 1);
        return codeSet.empty() ? std::string("US-ASCII") : std::string(codeSet);
    }
    return "US-ASCII";
}

std::string ansiToCodeSet(std::string_view text, const std::string& codeSet) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(
        ucnv_open(codeSet.c_str(), &status), &ucnv_close);
    if (U_FAILURE(status) || !converter) {
        return std::string(text);
    }
    ucnv_setSubstChars(converter.get(), "?", 1, &status);
    std::vector<UChar> unicode;
    for (const char c : text) {
        const int32_t codePoint = ansiCodePoint(c);
        unicode.push_back(static_cast<UChar>(codePoint >= 0 ? codePoint : 0xFFFD));
    }
    std::string result(unicode.size() * 4 + 4, '\0');
    status = U_ZERO_ERROR;
    const int32_t length =
        ucnv_fromUChars(converter.get(), result.data(), static_cast<int32_t>(result.size()),
                        unicode.data(), static_cast<int32_t>(unicode.size()), &status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace warden::lingo::tool
