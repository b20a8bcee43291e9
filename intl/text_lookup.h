// Texts by language from the language resource file: the look-up behind GETTEXT, the item
// selection behind GETSUBSTRING and the store behind PUTIRF.
//
// The file named by PROJECTINI is either an INI file (section = language code + section, entry =
// [user code] + key) or, with the option `TableFile`, a keyed table of `_IR` records
// (intl/resource_table.h). When the language in force lacks a text, the languages of the user's
// fall-back chain (entry "sLanguageFallback" beside "sLanguage", intl/language_file.h) are tried
// in turn, with the same user-code preference, before the default. A look-up of the table form
// reads its records (the language, the fall-backs, the chain) in one read transaction of the
// file, so that they come from one commit and take the file's locks once; only the key check
// that a commit since the last check brings on reads a newer one, and the rest of the look-up
// with it. The next look-up sees every commit before it. The chain is read where the language
// is read (a settings file, or the table form's own record), and only once the
// language in force lacks the text, so a look-up that finds its text costs nothing more. Without a
// language (a blank one in the INI form) no chain is used; `CurrentLanguage` stays the language in
// force whichever language held the text. A look-up never fails: whatever is missing, the caller's
// default text comes back, and the reason is left in `LingoError` (1 no resource file, 2 resource
// file cannot be opened, 3 the exact record was missing, whether or not a fall-back or the chain
// then found one, 4 no record at all or another table error; the INI form sets only 2, for a file
// that is there but cannot be read: a directory, a named pipe, a device, a link loop, a file larger
// than runtime::profile::kLargestProfile). Every text handed back has its trailing blanks removed
// and is at most kMaxTextLength bytes long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lingo.h"

namespace warden::lingo {

// The longest text a look-up hands back.
inline constexpr std::size_t kMaxTextLength = 254;

// The `LingoError` numbers that a look-up leaves.
inline constexpr int32_t kNoResourceFile = LINGO_ERR_NO_RESOURCE_FILE;
inline constexpr int32_t kResourceFileOpenError = LINGO_ERR_RESOURCE_FILE_OPEN;
inline constexpr int32_t kRecordNotFound = LINGO_ERR_RECORD_NOT_FOUND;
inline constexpr int32_t kOtherRecordError = LINGO_ERR_OTHER_RECORD_ERROR;
inline constexpr int32_t kTextNotStored = LINGO_ERR_TEXT_NOT_STORED;

// GETTEXT: the text stored for the user's language under `section` and `key`, or `defaultText`.
// `itemNo` other than 0 picks one item of the comma-separated result (itemOf); `userCode` other
// than 0 selects the user's own language setting and prefers texts stored for that user.
std::string lookUpText(std::string_view key, std::string_view defaultText, std::string_view section,
                       uint32_t options, int32_t itemNo = 0, int32_t userCode = 0);
// The same into `result`, whose storage is reused: a text found in the INI form then costs no
// new text (the GETTEXT export hands in its own buffer).
void lookUpTextInto(std::string& result, std::string_view key, std::string_view defaultText,
                    std::string_view section, uint32_t options, int32_t itemNo = 0,
                    int32_t userCode = 0);

// GETSUBSTRING: item `n` of the comma-separated `text`. Blanks around items belong to the items;
// n of 1 or less gives the first item and n past the last item gives the last one; a blank text
// comes back unchanged.
std::string itemOf(std::string_view text, int32_t n);

// PUTIRF: stores `text` under `language`, `section`, `key` and `userCode` (0: for all users) in
// the resource file, in the form that `options` names. `LingoError` is 0 when the text was
// stored and kTextNotStored when it was not (the file is held by another program past the wait,
// may only be read, is full, is missing in the table form, or cannot be written): a text is
// never lost in silence. A file that cannot be written is left unchanged. The table form never
// creates the file, and stores the language code in lower case, the form in which look-ups
// search it. Answers whether the text was stored.
bool storeText(std::string_view language, std::string_view section, std::string_view key,
               std::string_view text, int32_t userCode, uint32_t options);

}  // namespace warden::lingo
