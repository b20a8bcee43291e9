// UI scripts and the record of what was shown; see ui_script.h and docs/ui-script.md.
//
// Invariants: `next` never passes the end of `steps`; the in-process script, when installed,
// hides the environment one; the environment script is read at most once per process.
#include "runtime/windows/ui_script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "runtime/settings/regular_file.h"
#include "runtime/windows/ui_backend.h"

namespace warden::runtime {

namespace {

// The largest script file read: far more steps than any test needs.
constexpr std::size_t kLargestScript = 16 * 1024 * 1024;

struct ScriptState {
    bool installed = false;        // an in-process script is in force
    bool environmentRead = false;  // the WARDEN_UI_SCRIPT file has been read
    std::string origin;
    std::vector<UiScriptStep> steps;
    std::size_t next = 0;
    std::vector<UiRecordEntry> record;
    bool failed = false;
};

ScriptState& state() {
    static ScriptState instance;
    return instance;
}

const char* environmentScriptPath() {
    const char* path = std::getenv(kUiScriptVariable);
    return path != nullptr && *path != '\0' ? path : nullptr;
}

bool environmentMode() {
    return !state().installed && environmentScriptPath() != nullptr;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string quoteArgument(const std::string& argument) {
    bool plain = !argument.empty() && argument.front() != '#';
    for (const char c : argument) {
        if (isBlank(c) || c == '"' || c == '\\' || c == '\r') {
            plain = false;
        }
    }
    if (plain) {
        return argument;
    }
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

std::string escapeForLine(std::string_view value) {
    std::string escaped;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The steps of one line, appended to `steps`.
void parseLine(std::string_view line, int lineNumber, std::string_view origin,
               std::vector<UiScriptStep>& steps) {
    const auto fail = [&](const char* why) {
        throw UiScriptError(std::string(origin) + ", line " + std::to_string(lineNumber) + ": " +
                            why);
    };
    std::vector<std::string> words;
    std::size_t at = 0;
    while (true) {
        while (at < line.size() && isBlank(line[at])) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        if (words.empty() && line[at] == '#') {
            return;
        }
        std::string word;
        if (line[at] == '"') {
            ++at;
            bool closed = false;
            while (at < line.size()) {
                const char c = line[at++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\') {
                    if (at == line.size() || (line[at] != '"' && line[at] != '\\')) {
                        fail("only \\\" and \\\\ may follow a backslash");
                    }
                    word += line[at++];
                } else {
                    word += c;
                }
            }
            if (!closed) {
                fail("a quoted argument is not closed");
            }
            if (at < line.size() && !isBlank(line[at])) {
                fail("a closing quote must end its argument");
            }
        } else {
            while (at < line.size() && !isBlank(line[at])) {
                if (line[at] == '"') {
                    fail("a quote may only start an argument");
                }
                word += line[at++];
            }
        }
        words.push_back(std::move(word));
    }
    if (words.empty()) {
        return;
    }
    UiScriptStep step;
    step.verb = std::move(words.front());
    step.arguments.assign(std::make_move_iterator(words.begin() + 1),
                          std::make_move_iterator(words.end()));
    step.line = lineNumber;
    steps.push_back(std::move(step));
}

void reportUnusedEnvironmentSteps() {
    const ScriptState& s = state();
    if (s.installed || !s.environmentRead || s.failed || s.next == s.steps.size()) {
        return;
    }
    const UiScriptStep& first = s.steps[s.next];
    std::fprintf(stderr, "UI script %s: %zu step(s) not used, the first at line %d: %s\n",
                 s.origin.c_str(), s.steps.size() - s.next, first.line, first.toText().c_str());
    std::fflush(nullptr);
    std::_Exit(kUiScriptFailureStatus);
}

// Reads the environment script on first use.
void loadEnvironmentScript() {
    ScriptState& s = state();
    if (s.installed || s.environmentRead) {
        return;
    }
    const char* path = environmentScriptPath();
    if (path == nullptr) {
        return;
    }
    s.environmentRead = true;
    s.origin = path;
    std::string problem;
    const std::optional<std::string> text = readRegularFile(path, kLargestScript, problem);
    if (!text) {
        failUiScript(std::string("cannot read the UI script ") + path + ": " + problem);
    }
    try {
        s.steps = parseUiScript(*text, path);
    } catch (const UiScriptError& error) {
        failUiScript(error.what());
    }
    std::atexit(reportUnusedEnvironmentSteps);
}

std::string describeStep(const UiScriptStep& step) {
    std::string text = "UI script step";
    if (step.line > 0) {
        text += " at line " + std::to_string(step.line);
    }
    return text + " (" + step.toText() + ")";
}

}  // namespace

std::string UiScriptStep::toText() const {
    std::string text = quoteArgument(verb);
    for (const std::string& argument : arguments) {
        text += ' ';
        text += quoteArgument(argument);
    }
    return text;
}

std::string UiRecordEntry::detail(std::string_view name) const {
    for (const auto& [key, value] : details) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::string UiRecordEntry::describe() const {
    std::string line = kind;
    for (const auto& [key, value] : details) {
        line += ' ' + key + "=\"" + escapeForLine(value) + '"';
    }
    return line;
}

std::vector<UiScriptStep> parseUiScript(std::string_view text, std::string_view origin) {
    std::vector<UiScriptStep> steps;
    int lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        parseLine(line, lineNumber, origin, steps);
    }
    return steps;
}

void installUiScript(std::vector<UiScriptStep> steps) {
    ScriptState& s = state();
    s.installed = true;
    s.origin = "script";
    s.steps = std::move(steps);
    s.next = 0;
    s.record.clear();
    s.failed = false;
}

void installUiScript(std::string_view text) {
    installUiScript(parseUiScript(text));
}

void removeUiScript() {
    ScriptState& s = state();
    s.installed = false;
    s.steps.clear();
    s.next = 0;
    s.record.clear();
    s.failed = false;
}

bool uiScriptActive() {
    return state().installed || environmentScriptPath() != nullptr;
}

const std::vector<UiRecordEntry>& uiRecord() {
    return state().record;
}

std::vector<UiScriptStep> remainingUiSteps() {
    loadEnvironmentScript();
    const ScriptState& s = state();
    return {s.steps.begin() + static_cast<std::ptrdiff_t>(s.next), s.steps.end()};
}

void expectUiScriptConsumed() {
    loadEnvironmentScript();
    const ScriptState& s = state();
    if (s.next < s.steps.size()) {
        throw UiScriptError(describeStep(s.steps[s.next]) + " was never used; " +
                            std::to_string(s.steps.size() - s.next) + " step(s) left");
    }
}

ScopedUiScript::ScopedUiScript(std::vector<UiScriptStep> steps) {
    installUiScript(std::move(steps));
}

ScopedUiScript::ScopedUiScript(std::string_view text) {
    installUiScript(text);
}

ScopedUiScript::~ScopedUiScript() {
    removeUiScript();
}

void recordUiShown(UiRecordEntry entry) {
    if (environmentMode()) {
        if (const char* path = std::getenv(kUiRecordVariable); path != nullptr && *path != '\0') {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out << entry.describe() << '\n';
        }
    }
    state().record.push_back(std::move(entry));
}

std::optional<UiScriptStep> peekUiStep() {
    loadEnvironmentScript();
    const ScriptState& s = state();
    if (s.next == s.steps.size()) {
        return std::nullopt;
    }
    return s.steps[s.next];
}

UiScriptStep takeUiStep(std::initializer_list<std::string_view> verbs, const UiRecordEntry& shown) {
    loadEnvironmentScript();
    ScriptState& s = state();
    std::string expected;
    for (const std::string_view verb : verbs) {
        expected += expected.empty() ? "" : " or ";
        expected += '"';
        expected += verb;
        expected += '"';
    }
    if (s.next == s.steps.size()) {
        recordUiShown(shown);
        failUiScript("the UI script is used up, but a step " + expected +
                     " is needed for: " + shown.describe());
    }
    const UiScriptStep& step = s.steps[s.next];
    for (const std::string_view verb : verbs) {
        if (step.verb == verb) {
            ++s.next;
            return step;
        }
    }
    failUiStep(step, "a step " + expected + " is needed", shown);
}

void failUiStep(const UiScriptStep& step, std::string_view why, const UiRecordEntry& shown) {
    recordUiShown(shown);
    failUiScript(describeStep(step) + " does not fit: " + std::string(why) +
                 "; shown: " + shown.describe());
}

void failUiScript(const std::string& message) {
    ScriptState& s = state();
    s.failed = true;
    if (environmentMode()) {
        std::fprintf(stderr, "UI script %s: %s\n", s.origin.c_str(), message.c_str());
        std::fflush(nullptr);
        std::_Exit(kUiScriptFailureStatus);
    }
    throw UiScriptError(message);
}

}  // namespace warden::runtime
