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

// The section name and the text an INI-form look-up reads last on this thread; their storage is
// kept from one look-up to the next.
thread_local std::string iniSectionBuffer;
thread_local std::string iniTextBuffer;

// The INI form's reads of the resource file. A resource file that is there but cannot be read (a
// directory, a named pipe, a device, a link loop, a file too large) leaves LingoError 2, as in
// the table form; each read of a text says so beside it, so that finding that out costs a
// look-up nothing more. A text found is read into the thread's buffer, so that a look-up repeated
// for ever makes no new text.
class IniTexts {
  public:
    // The text of `key` in `language`'s section into text(): the user's own entry first when a
    // user code is given, then the entry for all users; false when both are missing or blank.
    bool textIn(std::string_view language, std::string_view key, std::string_view section,
                int32_t userCode) {
        const std::string_view name = trimRight(section);
        section_.assign(language).append(name);
        if (userCode != 0 && read(withUserCode(userCode, key))) {
            return true;
        }
        return read(trimRight(key));
    }
    const std::string& text() const { return value_; }

    // After a look-up that found no text.
    void noteNoText() {
        if (!checked_ && !file_.empty()) {
            unreadable_ = runtime::profile::readProblem(file_).has_value();
        }
        if (unreadable_) {
            setLingoError(kResourceFileOpenError);
        }
    }

  private:
    bool read(std::string_view entry) {
        checked_ = true;
        return runtime::profile::findInto(file_, section_, entry, value_, unreadable_) &&
               !isBlank(value_);
    }

    const std::string& file_ = projectIni();
    bool checked_ = false;     // a read has said whether the file can be read
    bool unreadable_ = false;  // it cannot
    std::string& section_ = iniSectionBuffer;
    std::string& value_ = iniTextBuffer;
};

// The INI form into `result`, which holds the default text and keeps it when there is none: the
// language from the settings file, the text from the resource file in the language in force,
// else in each language of the fall-back chain (read from the settings file only then) in turn.
// `foundIn` becomes the language that held the text.
void iniText(std::string_view key, std::string_view section, uint32_t options, int32_t userCode,
             std::string& result, std::string& foundIn) {
    IniTexts texts;
    const std::string& settingsFile = languageIniFile(options);
    setCurrentLanguage(languageCodeIn(settingsFile, userCode));
    if (currentLanguage().empty()) {
        texts.noteNoText();
        return;
    }
    bool found = texts.textIn(currentLanguage(), key, section, userCode);
    if (found) {
        foundIn = currentLanguage();
    } else {
        const std::string& chain = fallbackChainAfterLanguage(settingsFile, userCode);
        for (const std::string& language : fallbackLanguages(chain, currentLanguage())) {
            if (texts.textIn(language, key, section, userCode)) {
                foundIn = language;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        texts.noteNoText();
        return;
    }
    const std::string_view text = std::string_view(texts.text()).substr(0, kMaxTextLength);
    if (option::has(options, option::kOemText)) {
        result = oemToAnsi(text);
    } else {
        result.assign(text);
    }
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
        if (missed && applyFallBacks(key)) {
            result = table_.fetch(key, record);
        }
        return result;
    }

    // Fetches `key`, and when a user's own record is missing, the record for all users. The key
    // check is left out: a look-up makes it at its first missing record, and the later fetches
    // of the same look-up (those of the fall-back chain) rely on it.
    FetchResult fetchWithUserFallBack(ResourceKey key, ResourceRecord& record) {
        FetchResult result = table_.fetch(key, record);
        if (result == FetchResult::kNotFound && key.userCode != 0) {
            key.userCode = 0;
            result = table_.fetch(key, record);
        }
        return result;
    }

  private:
    // Leaves in `key` the values of the last fetch: the entry for all users when it exists,
    // else the user's own entry or the entry for all users after the key check. False when that
    // fetch would be the very one that just missed, on a key found sound: no user code, and
    // no damage found.
    bool applyFallBacks(ResourceKey& key) {
        const ResourceKey saved = key;
        ResourceRecord ignored;
        if (userCode_ != 0) {
            key.userCode = 0;
            if (table_.fetch(key, ignored) == FetchResult::kFound) {
                return true;
            }
        }
        bool damaged = false;
        if (!rebuilt_ && table_.keyIsDamaged()) {
            damaged = true;
            rebuilt_ = table_.rebuild();
        }
        key = saved;
        if (userCode_ != 0 && table_.fetch(key, ignored) != FetchResult::kFound) {
            key.userCode = 0;
        }
        return userCode_ != 0 || damaged;
    }

    ResourceTable& table_;
    int32_t userCode_;
    bool rebuilt_ = false;
};

// The table form's language, and whether its fall-back chain is the file's own record beside
// its language record (otherwise it is WIN.INI's).
struct TableLanguage {
    std::string language;
    bool chainInTable = false;
};

// The table form's language from WIN.INI: blank gives "enu".
TableLanguage winIniLanguageOrEnglish(int32_t userCode) {
    std::string code = languageCodeIn("WIN.INI", userCode);
    return {code.empty() ? std::string("enu") : std::move(code), false};
}

TableLanguage tableLanguage(TableSearch& search, uint32_t options, int32_t userCode) {
    if (!option::has(options, option::kProjectLanguage)) {
        return winIniLanguageOrEnglish(userCode);
    }
    ResourceKey key{"", std::string(kIntlSection), userCode, std::string(kLanguageEntry)};
    ResourceRecord record;
    bool missed = false;
    if (search.fetchWithFallBacks(std::move(key), record, missed) != FetchResult::kFound) {
        return {"enu", false};
    }
    if (isBlank(record.shortText)) {
        return winIniLanguageOrEnglish(userCode);
    }
    return {languageCodeOf(record.shortText), true};
}

// The table form's fall-back chain, read once the language in force lacks the text: the file's
// own record (the user's, else the one for all users; a blank one gives WIN.INI's chain), or
// WIN.INI's.
std::string tableChain(TableSearch& search, const TableLanguage& language, int32_t userCode) {
    if (!language.chainInTable) {
        return fallbackChainAfterLanguage("WIN.INI", userCode);
    }
    ResourceRecord record;
    const ResourceKey key{"", std::string(kIntlSection), userCode,
                          std::string(kLanguageFallbackEntry)};
    if (search.fetchWithUserFallBack(key, record) != FetchResult::kFound) {
        return {};
    }
    if (isBlank(record.text())) {
        return fallbackChainIn("WIN.INI", userCode);
    }
    return record.text();
}

// The table form. Returns false when the look-up ends at once (no resource file), so that the
// default text comes back without item selection. `foundIn` becomes the language that held the
// text.
bool tableText(std::string_view key, std::string_view section, uint32_t options, int32_t userCode,
               std::string& result, std::string& foundIn) {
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
    // Every fetch of this look-up (its language, the fall-backs, the chain) reads one snapshot.
    const ResourceTable::Reading reading(table);
    TableSearch search(table, userCode);
    const TableLanguage language = tableLanguage(search, options, userCode);
    setCurrentLanguage(language.language);

    ResourceKey textKey{currentLanguage(), cut(section, kSectionWidth), userCode,
                        cut(key, kVariableWidth)};
    ResourceRecord record;
    bool missed = false;
    FetchResult fetched = search.fetchWithFallBacks(textKey, record, missed);
    if (missed) {
        setLingoError(kRecordNotFound);
    }
    if (fetched == FetchResult::kFound) {
        foundIn = currentLanguage();
    } else if (fetched == FetchResult::kNotFound) {
        // A record the chain finds leaves LingoError at 3, as the file's own fall-backs do.
        for (const std::string& fallBack :
             fallbackLanguages(tableChain(search, language, userCode), currentLanguage())) {
            textKey.language = fallBack;
            fetched = search.fetchWithUserFallBack(textKey, record);
            if (fetched == FetchResult::kFound) {
                foundIn = fallBack;
            }
            if (fetched != FetchResult::kNotFound) {
                break;
            }
        }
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
    setLingoError(0);
    result.assign(defaultText.substr(0, kMaxTextLength));
    setCurrentLanguage({});
    std::string foundIn;
    const runtime::profile::ReadScope checkFilesOnce;
    if (option::has(options, option::kTableFile)) {
        const bool goesOn = tableText(key, section, options, userCode, result, foundIn);
        runtime::logTextLookUp(section, key, foundIn);
        if (!goesOn) {
            trimAndCut(result);
            return;
        }
    } else {
        iniText(key, section, options, userCode, result, foundIn);
        runtime::logTextLookUp(section, key, foundIn);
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
