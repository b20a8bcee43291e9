// Compares the record of a run in another language (WARDEN_UI_RECORD) with the record of the
// same tour in English: every window title, caption, prompt and heading, every list cell, menu
// item, message text, box caption and button caption the other run shows must differ from what
// the English run showed in its place, unless it is one of the names and codes that stay as they
// are in every language (user names, logins, the area's name, the rights' codes, "OK", ...).
//
//   demo_language_check ENGLISH-RECORD OTHER-RECORD NAMES-AND-CODES
//
// NAMES-AND-CODES holds one such text a line (blank lines and lines starting with "#" aside).
// Texts without a letter (numbers, blanks) are never counted. Exit status 0 when nothing English
// remains; 1 (listing each text and where it was shown) when something does, or when the two
// runs did not show the same windows and boxes in the same order; 2 for wrong arguments.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// A record line: its kind and its details, unescaped as far as the comparison needs.
struct Entry {
    std::string kind;
    std::map<std::string, std::string> details;
};

Entry parse(const std::string& line) {
    Entry entry;
    std::size_t i = line.find(' ');
    entry.kind = line.substr(0, i);
    while (i != std::string::npos && i < line.size()) {
        const auto equals = line.find("=\"", i);
        if (equals == std::string::npos) {
            break;
        }
        std::string value;
        std::size_t j = equals + 2;
        for (; j < line.size() && line[j] != '"'; ++j) {
            if (line[j] == '\\' && j + 1 < line.size()) {
                ++j;
                value += line[j] == 'n' ? '\n' : line[j];
            } else {
                value += line[j];
            }
        }
        entry.details[line.substr(i + 1, equals - i - 1)] = value;
        i = j + 1;
    }
    return entry;
}

std::vector<Entry> readRecord(const char* path) {
    std::vector<Entry> entries;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            entries.push_back(parse(line));
        }
    }
    return entries;
}

std::set<std::string> readNames(const char* path) {
    std::set<std::string> names;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty() && line.front() != '#') {
            names.insert(line);
        }
    }
    return names;
}

// The pieces of a detail: split at `separator`, access marks and the "~" of a disabled menu
// item left out, blanks round each piece dropped.
std::vector<std::string> pieces(const std::string& value, char separator) {
    std::vector<std::string> all;
    std::string piece;
    const auto finish = [&] {
        const auto first = piece.find_first_not_of(' ');
        const auto last = piece.find_last_not_of(' ');
        all.push_back(first == std::string::npos ? std::string()
                                                 : piece.substr(first, last - first + 1));
        piece.clear();
    };
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == separator) {
            finish();
        } else if (c == '&' && i + 1 < value.size() && value[i + 1] == '&') {
            piece += '&';
            ++i;
        } else if (c != '&' && !(c == '~' && piece.empty())) {
            piece += c;
        }
    }
    finish();
    return all;
}

bool hasLetter(const std::string& text) {
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0 ||
            static_cast<unsigned char>(c) >= 0xC0) {
            return true;
        }
    }
    return false;
}

// What one entry shows, piece by piece, with where each piece stands.
std::vector<std::pair<std::string, std::string>> shown(const Entry& entry) {
    struct Detail {
        const char* name;
        char separator;  // 0: the detail is one text
    };
    static const Detail kShown[] = {{"title", 0}, {"texts", '|'}, {"cells", '|'},   {"items", '|'},
                                    {"text", 0},  {"caption", 0}, {"captions", '+'}};
    std::vector<std::pair<std::string, std::string>> all;
    for (const Detail& detail : kShown) {
        const auto found = entry.details.find(detail.name);
        if (found == entry.details.end()) {
            continue;
        }
        const std::vector<std::string> parts = detail.separator == 0
                                                   ? pieces(found->second, '\0')
                                                   : pieces(found->second, detail.separator);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            all.emplace_back(std::string(detail.name) + " " + std::to_string(i + 1), parts[i]);
        }
    }
    return all;
}

// Where an entry stands, for the listing: "window WD_LOGIN$WINDOW", "message", ...
std::string placeOf(const Entry& entry) {
    const auto name = entry.details.find("name");
    const auto window = entry.details.find("window");
    return entry.kind + (name != entry.details.end()     ? " " + name->second
                         : window != entry.details.end() ? " of " + window->second
                                                         : std::string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: demo_language_check ENGLISH-RECORD OTHER-RECORD NAMES-AND-CODES\n");
        return 2;
    }
    const std::vector<Entry> english = readRecord(argv[1]);
    const std::vector<Entry> other = readRecord(argv[2]);
    const std::set<std::string> namesAndCodes = readNames(argv[3]);
    if (english.empty() || english.size() != other.size()) {
        std::printf("demo_language_check: the runs recorded %zu and %zu entries\n", english.size(),
                    other.size());
        return 1;
    }
    std::set<std::string> found;
    std::size_t compared = 0;
    for (std::size_t i = 0; i < english.size(); ++i) {
        const Entry& inEnglish = english[i];
        const Entry& inOther = other[i];
        if (inEnglish.kind != inOther.kind || placeOf(inEnglish) != placeOf(inOther)) {
            std::printf("demo_language_check: entry %zu is %s in English, %s in the other run\n",
                        i + 1, placeOf(inEnglish).c_str(), placeOf(inOther).c_str());
            return 1;
        }
        const auto englishTexts = shown(inEnglish);
        const auto otherTexts = shown(inOther);
        for (const auto& [where, text] : otherTexts) {
            for (const auto& [englishWhere, englishText] : englishTexts) {
                if (englishWhere != where) {
                    continue;
                }
                ++compared;
                if (text == englishText && hasLetter(text) && namesAndCodes.count(text) == 0) {
                    found.insert("\"" + text + "\" (" + placeOf(inOther) + ", " + where + ")");
                }
            }
        }
    }
    for (const std::string& text : found) {
        std::printf("shown in English: %s\n", text.c_str());
    }
    std::printf("%zu record entries, %zu texts compared, %zu shown in English\n", english.size(),
                compared, found.size());
    return found.empty() ? 0 : 1;
}
