// The text look-up as it was before the fall-back chain of languages, kept as the anchor of the
// chain's figures in text_bench.cpp: the same code over the same reads of the profile layer and
// the table form, so that a figure compares exactly the work a look-up without a chain does.
#include "bench/lingo/lookup_before_chain.h"

#include <algorithm>
#include <optional>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "intl/text_lookup.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"
#include "runtime/text/text_log.h"

namespace warden::bench {
namespace {

namespace lingo = warden::lingo;
using namespace lingo;

// The language code of `file` as it was read then: one entry, named by a text made for it.
std::string languageCodeIn(const std::string& file, int32_t userCode) {
    const auto value = runtime::profile::find(file, kIntlSection, languageEntryOf(userCode));
    if (!value) {
        return {};
    }
    const std::string_view code = runtime::trimRight(*value);
    return lowerCase(code.substr(0, 3));
}

using runtime::trimRight;

std::string cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, width));
}

// Removes the trailing blanks and cuts to the longest text handed back, in place.
std::string trimmedAndCut(std::string text) {
    text.resize(std::min(trimRight(text).size(), kMaxTextLength));
    return text;
}

bool isBlank(std::string_view text) {
    return trimRight(text).empty();
}

std::string withUserCode(int32_t userCode, std::string_view name) {
    return std::to_string(userCode) + std::string(trimRight(name));
}

// The INI form: the language from the settings file, the text from the resource file.
// A resource file that is there but cannot be read (a directory, a named pipe, a device, a link
// loop, a file too large) leaves LingoError 2, as in the table form; only found out when a
// look-up comes back empty, so that a look-up that finds its text costs nothing more.
std::string withoutText(std::string defaultText) {
    if (!projectIni().empty() && runtime::profile::readProblem(projectIni())) {
        setLingoError(kResourceFileOpenError);
    }
    return defaultText;
}

std::string iniText(std::string_view key, std::string_view section, uint32_t options,
                    int32_t userCode, std::string defaultText) {
    setCurrentLanguage(languageCodeIn(languageIniFile(options), userCode));
    if (currentLanguage().empty()) {
        return withoutText(std::move(defaultText));
    }
    const std::string& file = projectIni();
    const std::string iniSection = currentLanguage() + std::string(trimRight(section));
    std::optional<std::string> value;
    if (userCode != 0) {
        value = runtime::profile::find(file, iniSection, withUserCode(userCode, key));
    }
    if (!value || isBlank(*value)) {
        value = runtime::profile::find(file, iniSection, trimRight(key));
    }
    if (!value || isBlank(*value)) {
        return withoutText(std::move(defaultText));
    }
    value->resize(std::min(value->size(), kMaxTextLength));
    return option::has(options, option::kOemText) ? oemToAnsi(*value) : std::move(*value);
}

// The table form's language from WIN.INI: blank gives "enu".
std::string winIniLanguageOrEnglish(int32_t userCode) {
    std::string code = languageCodeIn("WIN.INI", userCode);
    return code.empty() ? std::string("enu") : code;
}

// One look-up in the table form, with its fall-backs. `rebuilt` marks a rebuild that succeeded
// during this look-up.
class TableSearch {
  public:
    TableSearch(ResourceTable& table, int32_t userCode) : table_(table), userCode_(userCode) {}

    // Fetches `key`; when it is missing, applies the fall-backs and fetches again. `missed`
    // tells whether the first fetch found nothing.
    FetchResult fetchWithFallBacks(ResourceKey key, ResourceRecord& record, bool& missed) {
        FetchResult result = table_.fetch(key, record);
        missed = result == FetchResult::kNotFound;
        if (missed) {
            applyFallBacks(key);
            result = table_.fetch(key, record);
        }
        return result;
    }

  private:
    // Leaves in `key` the values of the last fetch: the entry for all users when it exists,
    // else the user's own entry or the entry for all users after the key check.
    void applyFallBacks(ResourceKey& key) {
        const ResourceKey saved = key;
        ResourceRecord ignored;
        if (userCode_ != 0) {
            key.userCode = 0;
            if (table_.fetch(key, ignored) == FetchResult::kFound) {
                return;
            }
        }
        if (!rebuilt_ && table_.keyIsDamaged()) {
            rebuilt_ = table_.rebuild();
        }
        key = saved;
        if (userCode_ != 0 && table_.fetch(key, ignored) != FetchResult::kFound) {
            key.userCode = 0;
        }
    }

    ResourceTable& table_;
    int32_t userCode_;
    bool rebuilt_ = false;
};

std::string tableLanguage(TableSearch& search, uint32_t options, int32_t userCode) {
    if (!option::has(options, option::kProjectLanguage)) {
        return winIniLanguageOrEnglish(userCode);
    }
    ResourceKey key{"", std::string(kIntlSection), userCode, std::string(kLanguageEntry)};
    ResourceRecord record;
    bool missed = false;
    if (search.fetchWithFallBacks(std::move(key), record, missed) != FetchResult::kFound) {
        return "enu";
    }
    if (isBlank(record.shortText)) {
        return winIniLanguageOrEnglish(userCode);
    }
    return lowerCase(std::string_view(record.shortText).substr(0, 3));
}

// The table form. Returns false when the look-up ends at once (no resource file), so that the
// default text comes back without item selection.
bool tableText(std::string_view key, std::string_view section, uint32_t options, int32_t userCode,
               std::string& result) {
    ResourceTable& table = resourceTable();
    switch (table.open(projectIni())) {
        case OpenResult::kMissing:
            setLingoError(kNoResourceFile);
            return false;
        case OpenResult::kFailed:
            setLingoError(kResourceFileOpenError);
            return true;
        case OpenResult::kOpen:
            break;
    }
    TableSearch search(table, userCode);
    setCurrentLanguage(tableLanguage(search, options, userCode));

    ResourceKey textKey{currentLanguage(), cut(section, kSectionWidth), userCode,
                        cut(key, kVariableWidth)};
    ResourceRecord record;
    bool missed = false;
    const FetchResult fetched = search.fetchWithFallBacks(std::move(textKey), record, missed);
    if (missed) {
        setLingoError(kRecordNotFound);
    }
    if (fetched != FetchResult::kFound) {
        setLingoError(kOtherRecordError);
        return true;
    }
    if (!isBlank(record.shortText)) {
        result = std::move(record.shortText);
    } else if (!isBlank(record.longText)) {
        result = std::move(record.longText);
    }
    return true;
}

}  // namespace

std::string lookUpTextBeforeTheChain(std::string_view key, std::string_view defaultText,
                                     std::string_view section, uint32_t options, int32_t itemNo,
                                     int32_t userCode) {
    runtime::logTextLookUp(section, key, "");
    setLingoError(0);
    std::string result = cut(defaultText, kMaxTextLength);
    setCurrentLanguage({});
    const runtime::profile::ReadScope checkFilesOnce;
    if (option::has(options, option::kTableFile)) {
        if (!tableText(key, section, options, userCode, result)) {
            return trimmedAndCut(std::move(result));
        }
    } else {
        result = iniText(key, section, options, userCode, std::move(result));
    }
    if (itemNo != 0 && !isBlank(result)) {
        result = lingo::itemOf(result, itemNo);
    }
    return trimmedAndCut(std::move(result));
}

}  // namespace warden::bench
