// Checks the record of a run in another language (WARDEN_UI_RECORD) against the language
// files: no window title, shown text or message of the record is the English text of a key
// that the other language's file gives a text of its own.
//
//   demo_language_check RECORD ENGLISH.ini OTHER.ini
//
// Exit status 0 when none is found; 1 (listing each one) otherwise; 2 for wrong arguments.
#include <lingo.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The sections and keys of an INI file, as "[section] key" pairs.
std::vector<std::pair<std::string, std::string>> keysOf(const char* path) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (const auto equals = line.find('='); equals != std::string::npos) {
            keys.emplace_back(section, line.substr(0, equals));
        }
    }
    return keys;
}

// The text of a key in a language file, as the libraries read it (code page 1252), without
// access marks; empty when the file holds none.
std::string textIn(const char* file, const std::string& section, const std::string& key) {
    std::strncpy(PROJECTINI, file, sizeof PROJECTINI - 1);
    std::string text =
        GETTEXT(key.c_str(), "", section.c_str(), LINGO_PROJECT_LANGUAGE | LINGO_OEM_TEXT, 0, 0);
    std::string plain;
    for (const char c : text) {
        if (c != '&') {
            plain += c;
        }
    }
    return plain;
}

// The values of a record line's details, unescaped as far as the comparison needs.
std::map<std::string, std::string> detailsOf(const std::string& line) {
    std::map<std::string, std::string> details;
    std::size_t i = line.find(' ');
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
        details[line.substr(i + 1, equals - i - 1)] = value;
        i = j + 1;
    }
    return details;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_language_check RECORD ENGLISH.ini OTHER.ini\n");
        return 2;
    }
    // English texts the other file replaces by its own: none of them may be shown.
    std::map<std::string, std::string> replaced;  // English text -> where
    for (const auto& [section, key] : keysOf(argv[3])) {
        const std::string plainSection = section.size() > 3 ? section.substr(3) : section;
        const std::string english = textIn(argv[2], plainSection, key);
        const std::string other = textIn(argv[3], plainSection, key);
        if (!english.empty() && !other.empty() && english != other) {
            replaced.emplace(english, "[" + plainSection + "] " + key);
        }
    }
    std::ifstream record(argv[1], std::ios::binary);
    std::string line;
    std::set<std::string> found;
    int lines = 0;
    while (std::getline(record, line)) {
        ++lines;
        const auto details = detailsOf(line);
        std::vector<std::string> shown;
        for (const char* name : {"title", "text"}) {
            if (const auto it = details.find(name); it != details.end()) {
                shown.push_back(it->second);
            }
        }
        if (const auto it = details.find("texts"); it != details.end()) {
            std::size_t start = 0;
            while (start <= it->second.size()) {
                const auto bar = it->second.find('|', start);
                shown.push_back(it->second.substr(start, bar - start));
                if (bar == std::string::npos) {
                    break;
                }
                start = bar + 1;
            }
        }
        for (const std::string& text : shown) {
            if (const auto it = replaced.find(text); it != replaced.end()) {
                found.insert("\"" + text + "\" (" + it->second + ")");
            }
        }
    }
    if (lines == 0) {
        std::printf("demo_language_check: the record %s is empty\n", argv[1]);
        return 1;
    }
    for (const std::string& text : found) {
        std::printf("shown in English: %s\n", text.c_str());
    }
    std::printf("%d record lines, %zu English texts shown\n", lines, found.size());
    return found.empty() ? 0 : 1;
}
