// The checks of `lingo-irf check`; see language_check.h.
#include "intl/tool/language_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <tuple>

#include "intl/charset.h"
#include "intl/language_file.h"
#include "intl/text_lookup.h"
#include "intl/tool/library_texts.h"
#include "intl/tool/resource_transfer.h"
#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"

namespace warden::lingo::tool {
namespace {

// A text's place, its names folded to lower case as the INI form compares them.
using Place = std::tuple<std::string, std::string, int32_t>;  // section, key, user code

// The section and key are kept here as the file spells them, because findings quote them to the
// translator, while the Place that leads to this entry holds the folded names used for comparing.
struct Text {
    std::string section;
    std::string key;
    std::string text;
};

// The texts of one file by language; settings sections ("Intl", "Day Names") are left out.
struct FileTexts {
    // The inner map holds one text for each place, so two records whose names differ only in case
    // share an entry. Both maps are ordered, which makes findings come out sorted by language and
    // then by folded section, key and user code, whatever the order in the file.
    std::map<std::string, std::map<Place, Text>> byLanguage;
    std::string ownLanguage;  // the language [Intl] names for everybody; empty when none
    bool unreadable = false;  // not in the code page it was said to be in: no texts read
};

// The user code is part of the place, so a text for one user and the text for all users under the
// same key are two entries. checkAccessLetters builds the same triple by hand for its searches; a
// change to the folding here must be made there too, or its captions are no longer found.
Place placeOf(const ResourceKey& key) {
    return {lowerCase(key.section), lowerCase(key.variable), key.userCode};
}

// Decides the form by the first 16 bytes and not by the file's name. A file that cannot be opened
// or is shorter than 16 bytes counts as INI form, so that the INI branch of readTexts reports why
// it cannot be read.
bool isTableForm(const std::string& path) {
    // The length is given because the signature ends in a zero byte that belongs to it; without
    // the length the view would stop before that byte and hold 15.
    constexpr std::string_view kMagic("SQLite format 3\0", 16);
    std::array<char, kMagic.size()> header{};
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe, and
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return false;
    }
    const ssize_t length = ::read(descriptor, header.data(), header.size());
    ::close(descriptor);
    return length == static_cast<ssize_t>(header.size()) &&
           std::string_view(header.data(), header.size()) == kMagic;
}

void add(CheckReport& report, bool error, std::string text) {
    report.findings.push_back({error, std::move(text)});
}

// The lines of an INI form in the wrong code page, one error each.
void checkCodePage(std::string_view contents, Encoding encoding, CheckReport& report) {
    const std::optional<Encoding> checkedAs =
        encoding == Encoding::kUtf8 ? std::optional<Encoding>(encoding) : std::nullopt;
    const std::string said = encoding == Encoding::kUtf8    ? ""
                             : encoding == Encoding::kCp850 ? ", not code page 850"
                                                            : ", not code page 1252";
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (encoding == Encoding::kUtf8 && contents.starts_with(kByteOrderMark)) {
        contents.remove_prefix(kByteOrderMark.size());
    }
    for (std::size_t line = 1; !contents.empty(); ++line) {
        // Without a further line break, find gives npos and the line runs to the end. For "a\nbc"
        // the first pass takes "a" and removes 2 bytes; the second takes "bc", and the clamp below
        // removes 2 instead of 3, which ends the loop. A final line break therefore adds no empty
        // line to the count.
        const std::size_t end = std::min(contents.find('\n'), contents.size());
        if (const auto why = wrongCodePageOf(contents.substr(0, end), checkedAs)) {
            add(report, true, "line " + std::to_string(line) + " " + *why + said);
        }
        contents.remove_prefix(std::min(end + 1, contents.size()));
    }
}

// Reads `path` in either form; false, with the report's failure, when it cannot be read.
bool readTexts(const std::string& path, Encoding iniEncoding, FileTexts& texts, CheckReport& report,
               bool findings) {
    std::error_code error;
    // The overload with an error code does not throw. A path that is plainly absent leaves the
    // code clear, so a set code means the question itself failed, for instance for lack of
    // permission, and its message is shown instead.
    if (!std::filesystem::exists(path, error)) {
        report.failure = path + ": " + (error ? error.message() : "no such file");
        return false;
    }
    TransferReport transfer;
    std::vector<ResourceRecord> records;
    if (isTableForm(path)) {
        records = readTableForm(path, transfer);
        for (const ResourceRecord& record : records) {
            if (findings && holdsUtf8Sequence(record.text())) {
                add(report, true,
                    "[" + record.key.language + record.key.section + "] " + record.key.variable +
                        ": holds UTF-8 (a multi-byte sequence) read as code page 1252");
            }
        }
    } else {
        std::string problem;
        const std::optional<std::string> contents =
            runtime::readRegularFile(path, runtime::profile::kLargestProfile, problem);
        if (!contents) {
            report.failure = path + ": " + problem;
            return false;
        }
        // The count is taken before the code page check so that only what that check adds decides
        // whether the texts can be read, not findings already in the report.
        const std::size_t before = report.findings.size();
        if (findings) {
            checkCodePage(*contents, iniEncoding, report);
        }
        // A file said to be UTF-8 that is not cannot be read as such: its other checks wait.
        if (iniEncoding == Encoding::kUtf8 && report.findings.size() > before) {
            // The answer is still true because the file itself could be read: the errors are in
            // the findings and `failure` stays empty. checkLanguageFile tests this flag to stop
            // before the other checks, which would otherwise run on a file without texts.
            texts.unreadable = true;
            return true;
        }
        records = readIniForm(path, iniEncoding, transfer);
        if (findings) {
            for (const std::string& skipped : transfer.skipped) {
                add(report, false, "an import leaves out " + skipped);
            }
        }
    }
    if (transfer.failed()) {
        report.failure = transfer.failure;
        return false;
    }
    for (const ResourceRecord& record : records) {
        // A record without a language is a setting and never enters byLanguage, so the empty
        // string is never a language there. Of the settings only the language entry for user code
        // 0 is used; one user's own language says nothing about the file.
        if (record.key.language.empty()) {
            if (runtime::equalsIgnoringAsciiCase(record.key.section, kIntlSection) &&
                runtime::equalsIgnoringAsciiCase(record.key.variable, kLanguageEntry) &&
                record.key.userCode == 0) {
                texts.ownLanguage = languageCodeOf(record.text());
            }
            continue;
        }
        // emplace keeps an entry that is already there, so of several records with the same place
        // the first one read counts.
        texts.byLanguage[record.key.language].emplace(
            placeOf(record.key), Text{record.key.section, record.key.variable, record.text()});
    }
    return true;
}

// The reference: `language` of `texts` when it holds it, else the file's own language, else its
// one language.
std::string referenceLanguageOf(const FileTexts& texts, const std::string& language) {
    // Used only for a separate reference file. A file holding just "deu" serves as the reference
    // even when "enu" was asked for; one holding "deu" and "fra", with no own language among them,
    // gives back "enu", which the caller then fails to find and reports as a warning.
    if (texts.byLanguage.count(language) != 0) {
        return language;
    }
    // An empty own language cannot match, since readTexts stores no texts under an empty language.
    if (texts.byLanguage.count(texts.ownLanguage) != 0) {
        return texts.ownLanguage;
    }
    return texts.byLanguage.size() == 1 ? texts.byLanguage.begin()->first : language;
}

// Compares in one direction: a key that a language has and the reference lacks is not reported
// here. The user code counts, so a text for all users does not make up for a missing text of user
// 12, which is shown as 12 followed by the key, the way the entry is written in the INI form.
void checkMissingKeys(const FileTexts& texts, const std::map<Place, Text>& reference,
                      const std::string& referenceLanguage, bool referenceIsThisFile,
                      CheckReport& report) {
    for (const auto& [language, own] : texts.byLanguage) {
        // The reference is left out only when it comes from this file, where it would be compared
        // with itself. With a separate reference file, this file's texts in the same language are
        // compared like the others.
        if (referenceIsThisFile && language == referenceLanguage) {
            continue;
        }
        for (const auto& [place, text] : reference) {
            if (own.count(place) == 0) {
                const int32_t user = std::get<2>(place);
                add(report, true,
                    language + ": [" + language + text.section + "] " +
                        (user != 0 ? std::to_string(user) : std::string()) + text.key +
                        ": missing, which " + referenceLanguage + " has");
            }
        }
    }
}

void checkUnusedKeys(const FileTexts& texts, CheckReport& report) {
    for (const auto& [language, own] : texts.byLanguage) {
        for (const auto& [place, text] : own) {
            const LibrarySection* section = librarySection(text.section);
            // A section that is not in the list belongs to the host, and one marked hostKeys is
            // the libraries' own but takes keys that the host chooses; in neither case can a key
            // be judged unused.
            if (section == nullptr || section->hostKeys) {
                continue;
            }
            const bool looked =
                std::any_of(section->keys.begin(), section->keys.end(), [&](std::string_view key) {
                    return runtime::equalsIgnoringAsciiCase(key, text.key);
                });
            if (!looked) {
                add(report, false,
                    language + ": [" + language + text.section + "] " + text.key +
                        ": no window of the libraries looks this key up");
            }
        }
    }
}

// The access letter of a caption: the character after a single "&", in upper case.
std::optional<char> accessLetter(std::string_view caption) {
    // The bound leaves out an "&" at the very end, which has no character after it. A doubled "&"
    // stands for a literal one and is stepped over whole: in "Save && E&xit" the pair is skipped
    // and the result is X.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] == '&') {
                ++i;
                continue;
            }
            return upperCase(caption[i + 1]);
        }
    }
    return std::nullopt;
}

void checkAccessLetters(const FileTexts& texts, CheckReport& report) {
    for (const auto& [language, own] : texts.byLanguage) {
        // Looks only at texts for all users (user code 0). An item other than 0 is cut from a
        // comma-separated list; by the rule of itemOf, item 7 of a list with three items is its
        // third.
        const auto textOf = [&](const WindowCaption& caption) -> std::optional<std::string> {
            const auto found =
                own.find(Place{lowerCase(caption.section), lowerCase(caption.key), 0});
            if (found == own.end()) {
                return std::nullopt;
            }
            return caption.item == 0 ? found->second.text
                                     : itemOf(found->second.text, caption.item);
        };
        // A language that holds none of the captions is passed over; otherwise the built-in
        // defaults would be checked against each other and reported under its name.
        const bool holdsCaptions = std::any_of(
            libraryCaptionGroups().begin(), libraryCaptionGroups().end(),
            [&](const CaptionGroup& group) {
                return std::any_of(
                    group.captions.begin(), group.captions.end(),
                    [&](const WindowCaption& caption) { return textOf(caption).has_value(); });
            });
        if (!holdsCaptions) {
            continue;
        }
        for (const CaptionGroup& group : libraryCaptionGroups()) {
            // Started afresh for each group, since the same letter in two different windows is no
            // clash.
            std::map<char, std::pair<std::string, std::string_view>> taken;
            for (const WindowCaption& caption : group.captions) {
                // A caption the language lacks is shown with its default, so translated and
                // default captions can clash: "&Loeschen" for Delete takes L, which the
                // untranslated "C&lose" in the same window also uses.
                const std::string shown =
                    textOf(caption).value_or(std::string(caption.defaultText));
                const std::optional<char> letter = accessLetter(shown);
                if (!letter) {
                    continue;
                }
                // The first caption keeps the letter, so three captions sharing one give two
                // findings, both naming the first.
                const auto [first, added] =
                    taken.emplace(*letter, std::pair{shown, caption.control});
                if (!added) {
                    add(report, true,
                        language + ": " + std::string(group.window) + ": \"" + first->second.first +
                            "\" (" + std::string(first->second.second) + ") and \"" + shown +
                            "\" (" + std::string(caption.control) + ") share the access letter " +
                            std::string(1, *letter));
                }
            }
        }
    }
}

}  // namespace

int CheckReport::errors() const {
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(),
                      [](const CheckFinding& finding) { return finding.error; }));
}

// A finding is either an error or a warning, so the warnings are what errors() leaves over.
int CheckReport::warnings() const {
    return static_cast<int>(findings.size()) - errors();
}

CheckReport checkLanguageFile(const CheckRequest& request) {
    CheckReport report;
    FileTexts texts;
    if (!readTexts(request.file, request.iniEncoding, texts, report, true) || texts.unreadable) {
        return report;
    }
    FileTexts referenceTexts;
    const bool referenceIsThisFile = request.referenceFile.empty();
    if (!referenceIsThisFile) {
        // The reference file is read for its texts alone: its findings are not wanted in the
        // report, and only a failure to read it is carried over.
        CheckReport ignored;
        if (!readTexts(request.referenceFile, request.iniEncoding, referenceTexts, ignored,
                       false)) {
            report.failure = ignored.failure;
            return report;
        }
    }
    const FileTexts& source = referenceIsThisFile ? texts : referenceTexts;
    const std::string reference =
        referenceIsThisFile ? request.referenceLanguage
                            : referenceLanguageOf(referenceTexts, request.referenceLanguage);
    // A missing reference is a warning and not a failure, because the two checks after it need no
    // reference and still run. A reference language in this file is looked up exactly as the
    // request spells it, with no substitute.
    const auto found = source.byLanguage.find(reference);
    if (found == source.byLanguage.end()) {
        add(report, false,
            "no texts of the reference language " + reference +
                (referenceIsThisFile ? std::string(" in this file")
                                     : " in " + request.referenceFile) +
                ": no keys compared (name the reference with --against)");
    } else {
        checkMissingKeys(texts, found->second, reference, referenceIsThisFile, report);
    }
    checkUnusedKeys(texts, report);
    checkAccessLetters(texts, report);
    return report;
}

}  // namespace warden::lingo::tool
