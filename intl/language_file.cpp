// The settings file, the language code and `CurrentLanguage`; see language_file.h.
#include "intl/language_file.h"

#include <algorithm>

#include "intl/charset.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/regional_locale.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"

namespace warden::lingo {
namespace {

// One value for the whole library, empty until setCurrentLanguage first runs; nothing in this
// namespace locks it.
std::string currentLanguageCode;

// The chain read last on this thread, and what it was read for.
struct RememberedChain {
    bool valid = false;
    std::string file;
    int32_t userCode = 0;
    std::uint64_t generation = 0;  // runtime::profile::generation() before it was read
    std::string chain;
};
thread_local RememberedChain rememberedChain;

// Entry `entry` of section "Intl" of `file` for `userCode`: the plain entry for user code 0 (named
// without making a text, as most look-ups have none), else the user's numbered one.
std::optional<std::string> userEntryIn(const std::string& file, int32_t userCode,
                                       std::string_view entry) {
    if (userCode == 0) {
        return runtime::profile::find(file, kIntlSection, entry);
    }
    return runtime::profile::find(file, kIntlSection,
                                  std::to_string(userCode) + std::string(entry));
}

}  // namespace

const std::string& languageIniFile(uint32_t options) {
    static const std::string winIni("WIN.INI");
    return option::has(options, option::kProjectLanguage) ? projectIni() : winIni;
}

std::string intlSetting(uint32_t options, std::string_view entry, std::string_view defaultValue) {
    const std::string file = languageIniFile(options);
    if (auto value = runtime::profile::find(file, kIntlSection, entry)) {
        return std::move(*value);
    }
    if (isLocaleEntry(entry) &&
        runtime::profile::getInt(file, kIntlSection, kRegionalFromLocaleEntry, 0) != 0) {
        if (auto value = localeSetting(entry)) {
            return std::move(*value);
        }
    }
    return std::string(defaultValue);
}

// User code 0 means the plain entry; user code 7 puts "7" in front of its name.
std::string languageEntryOf(int32_t userCode) {
    if (userCode == 0) {
        return std::string(kLanguageEntry);
    }
    return std::to_string(userCode) + std::string(kLanguageEntry);
}

std::string languageFallbackEntryOf(int32_t userCode) {
    if (userCode == 0) {
        return std::string(kLanguageFallbackEntry);
    }
    return std::to_string(userCode) + std::string(kLanguageFallbackEntry);
}

std::string languageCodeOf(std::string_view setting) {
    return lowerCase(runtime::trimRight(setting.substr(0, 3)));
}

std::string languageCodeIn(const std::string& file, int32_t userCode) {
    const auto value = userEntryIn(file, userCode, kLanguageEntry);
    return value ? languageCodeOf(runtime::trimRight(*value)) : std::string();
}

std::string fallbackChainIn(const std::string& file, int32_t userCode) {
    auto value = userEntryIn(file, userCode, kLanguageFallbackEntry);
    return value ? std::move(*value) : std::string();
}

const std::string& fallbackChainAfterLanguage(const std::string& file, int32_t userCode) {
    RememberedChain& remembered = rememberedChain;
    const std::uint64_t generation = runtime::profile::generation();
    if (!remembered.valid || remembered.generation != generation ||
        remembered.userCode != userCode || remembered.file != file) {
        remembered.chain = fallbackChainIn(file, userCode);
        remembered.file = file;
        remembered.userCode = userCode;
        remembered.generation = generation;
        remembered.valid = true;
    }
    return remembered.chain;
}

std::vector<std::string> fallbackLanguages(std::string_view chain, std::string_view inForce) {
    std::vector<std::string> languages;
    while (languages.size() < kMostFallbackLanguages && !chain.empty()) {
        const std::size_t comma = std::min(chain.find(','), chain.size());
        std::string code = languageCodeOf(runtime::trim(chain.substr(0, comma)));
        chain.remove_prefix(std::min(comma + 1, chain.size()));
        if (!code.empty() && code != inForce &&
            std::find(languages.begin(), languages.end(), code) == languages.end()) {
            languages.push_back(std::move(code));
        }
    }
    return languages;
}

// Returns a reference, so a later setCurrentLanguage shows through it.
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
