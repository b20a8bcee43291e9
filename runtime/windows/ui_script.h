// The UI script: an ordered list of steps that answer message boxes and drive dialogs and
// windows in place of a user, and the record of everything that was shown meanwhile.
//
// A script is installed either in-process by a test (installUiScript, ScopedUiScript) or, for a
// host application's own tests, through the file named by WARDEN_UI_SCRIPT, read on first use.
// Steps are consumed strictly in order; the UI piece that is showing something takes the next
// step and checks that it fits. A step that does not fit, or a missing step, is a script
// failure: UiScriptError is thrown with a description of what was shown; in the environment
// mode the failure is also written to standard error and the program ends with status
// kUiScriptFailureStatus. The text form is documented in docs/ui-script.md.
//
// The script state belongs to the one UI thread; it is not locked.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace warden::runtime {

// Exit status of a program whose environment-named script failed.
inline constexpr int kUiScriptFailureStatus = 3;

// The environment setting that names a file to which every recorded entry is appended, one line
// each, when the script comes from WARDEN_UI_SCRIPT.
inline constexpr const char* kUiRecordVariable = "WARDEN_UI_RECORD";

// One step: a verb and its arguments. `line` is the line of the script text (0 when the step
// was built in code).
struct UiScriptStep {
    std::string verb;
    std::vector<std::string> arguments;
    int line = 0;

    // The step in the text form (arguments quoted where needed).
    std::string toText() const;
    bool operator==(const UiScriptStep& other) const {
        return verb == other.verb && arguments == other.arguments;
    }
};

// One thing that was shown: its kind ("message", "font", "progress", ...) and its details as
// ordered name/value pairs.
struct UiRecordEntry {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> details;

    // The value of a detail, or an empty text when the entry has none of that name.
    std::string detail(std::string_view name) const;
    // One line: the kind followed by name="value" pairs, with control characters escaped.
    std::string describe() const;
};

class UiScriptError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses the text form. `origin` names the text in error messages (a file name, say). Throws
// UiScriptError on a malformed line (an unclosed quote, an unknown escape).
std::vector<UiScriptStep> parseUiScript(std::string_view text, std::string_view origin = "script");

// Installs a script in-process (replacing any installed one) and clears the record.
void installUiScript(std::vector<UiScriptStep> steps);
void installUiScript(std::string_view text);
// Removes the in-process script and clears the record.
void removeUiScript();

// True when a script is in force: installed in-process, or named by WARDEN_UI_SCRIPT.
bool uiScriptActive();

// Everything shown since the script was installed, in order.
const std::vector<UiRecordEntry>& uiRecord();
// The steps not consumed yet.
std::vector<UiScriptStep> remainingUiSteps();
// Throws UiScriptError naming the first unconsumed step when any is left.
void expectUiScriptConsumed();

// Installs a script for the life of the object; the destructor removes it. Tests call
// expectUiScriptConsumed() themselves where it matters.
class ScopedUiScript {
  public:
    explicit ScopedUiScript(std::vector<UiScriptStep> steps);
    explicit ScopedUiScript(std::string_view text);
    ~ScopedUiScript();
    ScopedUiScript(const ScopedUiScript&) = delete;
    ScopedUiScript& operator=(const ScopedUiScript&) = delete;
};

// --- for the scripted backends of message boxes, dialogs and windows ---

// Appends an entry to the record (and, in the environment mode, to the record file).
void recordUiShown(UiRecordEntry entry);

// The next step without consuming it, or nothing when the script is used up.
std::optional<UiScriptStep> peekUiStep();

// Consumes and returns the next step, which must have one of `verbs`. `shown` describes what is
// on screen; the caller records it once the step has been carried out. A missing step or another
// verb is a script failure (failUiStep).
UiScriptStep takeUiStep(std::initializer_list<std::string_view> verbs, const UiRecordEntry& shown);

// A step that does not fit what is shown: records `shown`, then fails with a message that names
// the step (its line and text), says `why`, and describes `shown`.
[[noreturn]] void failUiStep(const UiScriptStep& step, std::string_view why,
                             const UiRecordEntry& shown);

// Reports a script failure: throws UiScriptError with `message`; in the environment mode writes
// it to standard error first and ends the program with kUiScriptFailureStatus.
[[noreturn]] void failUiScript(const std::string& message);

}  // namespace warden::runtime
