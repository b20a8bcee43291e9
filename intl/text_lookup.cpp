// GETTEXT, GETSUBSTRING and PUTIRF over both forms of the language resource file; see
// text_lookup.h. The table form's file handling, key check and rebuild live in
// resource_table.h; this module holds the language choice, the fall-backs and the error numbers.
#include "intl/text_lookup.h"

#include <algorithm>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/library.h"
#include "intl/options.h"
#include "intl/resource_table.h"
#include "runtime/settings/profile.h"
#include "runtime/text/text.h"
#include "runtime/text/text_log.h"

namespace warden::lingo {
namespace {

using runtime::trimRight;

std::string cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, width));
}

// Removes the trailing blanks and cuts to the longest text handed back, in place.
void trimAndCut(std::string& text) {
    text.resize(std::min(trimRight(text).size(), kMaxTextLength));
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
void noteUnreadableFile() {
    if (!projectIni().empty() && runtime::profile::readProblem(projectIni())) {
        setLingoError(kResourceFileOpenError);
    }
}

// The INI form's text into `result`, which holds the default text and keeps it when there is
// none. The text found is read into a buffer of this thread's that keeps its storage, and copied
// into `result`'s, so that a look-up repeated for ever makes no new text.
void iniText(std::string_view key, std::string_view section, uint32_t options, int32_t userCode,
             std::string& result) {
    setCurrentLanguage(iniLanguage(options, userCode));
    if (currentLanguage().empty()) {
        noteUnreadableFile();
        return;
    }
    const std::string& file = projectIni();
    const std::string iniSection = currentLanguage() + std::string(trimRight(section));
    thread_local std::string value;
    bool found = false;
    if (userCode != 0) {
        found = runtime::profile::findInto(file, iniSection, withUserCode(userCode, key), value) &&
                !isBlank(value);
    }
    if (!found) {
        found =
            runtime::profile::findInto(file, iniSection, trimRight(key), value) && !isBlank(value);
    }
    if (!found) {
        noteUnreadableFile();
        return;
    }
    const std::string_view text = std::string_view(value).substr(0, kMaxTextLength);
    if (option::has(options, option::kOemText)) {
        result = oemToAnsi(text);
    } else {
        result.assign(text);
    }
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

// The store of storeText, without its error.
bool storeInFile(std::string_view language, std::string_view section, std::string_view key,
                 std::string_view text, int32_t userCode, uint32_t options) {
    if (!option::has(options, option::kTableFile)) {
        std::string iniSection = std::string(trimRight(language)) + std::string(section);
        iniSection.erase(0, iniSection.find_first_not_of(' '));
        const std::string entry =
            userCode != 0 ? withUserCode(userCode, key) : std::string(trimRight(key));
        return runtime::profile::writeString(projectIni(), iniSection, entry, text);
    }
    ResourceTable& table = resourceTable();
    if (table.open(projectIni()) != OpenResult::kOpen) {
        return false;
    }
    // Look-ups search the language in lower case and the key compares letter case, so the
    // language is stored in lower case: a text stored under "ENU" is found under "enu".
    const ResourceKey where{lowerCase(trimRight(language).substr(0, kLanguageWidth)),
                            cut(section, kSectionWidth), userCode, cut(key, kVariableWidth)};
    return table.store(where, trimRight(text));
}

}  // namespace

void lookUpTextInto(std::string& result, std::string_view key, std::string_view defaultText,
                    std::string_view section, uint32_t options, int32_t itemNo, int32_t userCode) {
    runtime::logTextLookUp(section, key);
    setLingoError(0);
    result.assign(defaultText.substr(0, kMaxTextLength));
    setCurrentLanguage({});
    const runtime::profile::ReadScope checkFilesOnce;
    if (option::has(options, option::kTableFile)) {
        if (!tableText(key, section, options, userCode, result)) {
            trimAndCut(result);
            return;
        }
    } else {
        iniText(key, section, options, userCode, result);
    }
    if (itemNo != 0 && !isBlank(result)) {
        result = itemOf(result, itemNo);
    }
    trimAndCut(result);
}

std::string lookUpText(std::string_view key, std::string_view defaultText, std::string_view section,
                       uint32_t options, int32_t itemNo, int32_t userCode) {
    std::string result;
    lookUpTextInto(result, key, defaultText, section, options, itemNo, userCode);
    return result;
}

std::string itemOf(std::string_view text, int32_t n) {
    if (isBlank(text)) {
        return std::string(text);
    }
    std::string_view rest = text;
    for (int32_t item = 1; item < n; ++item) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) {
            break;
        }
        rest = trimRight(rest.substr(comma + 1));
    }
    return std::string(rest.substr(0, rest.find(',')));
}

bool storeText(std::string_view language, std::string_view section, std::string_view key,
               std::string_view text, int32_t userCode, uint32_t options) {
    setLingoError(0);
    const bool stored = storeInFile(language, section, key, text, userCode, options);
    if (!stored) {
        setLingoError(kTextNotStored);
    }
    return stored;
}
}  // namespace warden::lingo
