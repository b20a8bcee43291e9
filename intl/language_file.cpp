// The settings file, the language code and `CurrentLanguage`; see language_file.h.
#include "intl/language_file.h"

#include <algorithm>

#include "intl/charset.h"
#include "intl/library.h"
#include "intl/options.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

std::string currentLanguageCode;

}  // namespace

const std::string& languageIniFile(uint32_t options) {
    static const std::string winIni("WIN.INI");
    return option::has(options, option::kProjectLanguage) ? projectIni() : winIni;
}

std::string intlSetting(uint32_t options, std::string_view entry, std::string_view defaultValue) {
    auto value = runtime::profile::find(languageIniFile(options), kIntlSection, entry);
    return value ? std::move(*value) : std::string(defaultValue);
}

std::string languageEntryOf(int32_t userCode) {
    if (userCode == 0) {
        return std::string(kLanguageEntry);
    }
    return std::to_string(userCode) + std::string(kLanguageEntry);
}

std::string languageCodeIn(const std::string& file, int32_t userCode) {
    const auto value = userCode == 0
                           ? runtime::profile::find(file, kIntlSection, kLanguageEntry)
                           : runtime::profile::find(file, kIntlSection, languageEntryOf(userCode));
    if (!value) {
        return {};
    }
    const std::string_view code = runtime::trimRight(*value);
    return lowerCase(code.substr(0, 3));
}

std::string iniLanguage(uint32_t options, int32_t userCode) {
    return languageCodeIn(languageIniFile(options), userCode);
}

const std::string& currentLanguage() {
    return currentLanguageCode;
}

void setCurrentLanguage(std::string_view code) {
    code = code.substr(0, 3);
    const bool lower = std::all_of(code.begin(), code.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    // A code in plain lower-case letters or digits (as languageCodeIn() gives it) is kept as it
    // is; only another one goes through the code page's letter case.
    if (lower) {
        currentLanguageCode.assign(code);
    } else {
        currentLanguageCode = lowerCase(code);
    }
}

}  // namespace warden::lingo
