// Helpers for the tests of the dates in words, messages and locale settings: code page 1252
// texts written readably in UTF-8, and the regional settings of WIN.INI and of a language file.
#pragma once

#include <unicode/ucnv.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "intl/library.h"
#include "runtime/settings/directories.h"

namespace warden::test {

// The code page 1252 bytes of a UTF-8 text.
inline std::string cp1252(std::string_view utf8) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 2 + 1, '\0');
    const int32_t length =
        ucnv_convert("windows-1252", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
                     utf8.data(), static_cast<int32_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("not convertible to code page 1252");
    }
    out.resize(static_cast<std::size_t>(length));
    return out;
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

// Writes WIN.INI in the system directory with `intlLines` ("key=value" lines) in section
// "Intl", followed by `moreSections` as they stand.
inline void writeWinIni(const std::string& intlLines, const std::string& moreSections = {}) {
    writeFile(runtime::joinPath(runtime::systemDirectory(), "WIN.INI"),
              "[Intl]\n" + intlLines + "\n" + moreSections);
}

inline void removeWinIni() {
    std::remove(runtime::joinPath(runtime::systemDirectory(), "WIN.INI").c_str());
}

}  // namespace warden::test
