// The demo's tour; see tour.h.
#include "tour.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include <warden.h>

#include "host_text.h"
#include "main_window.h"

namespace demo {
namespace {

// A record line ("kind name=\"value\" ...") as its kind and details.
struct Shown {
    std::string kind;
    // Values by detail name, already unescaped; a name that occurs twice in a line keeps its last
    // value.
    std::map<std::string, std::string> details;
};

// Walks the line from one blank to the next detail. For window event="open" title="Users", i
// starts at 6 and equals at 12, which gives the name "event"; the value ends at the quote at 18,
// and i moves to 19, the blank before title.
Shown parseShown(const std::string& line) {
    Shown shown;
    std::size_t i = line.find(' ');
    // A line without a blank is all kind: i is npos, substr takes the whole line and the loop is
    // skipped.
    shown.kind = line.substr(0, i);
    while (i != std::string::npos && i < line.size()) {
        const std::size_t equals = line.find("=\"", i);
        if (equals == std::string::npos) {
            break;
        }
        const std::string name = line.substr(i + 1, equals - i - 1);
        std::string value;
        std::size_t j = equals + 2;
        for (; j < line.size() && line[j] != '"'; ++j) {
            // The character after a backslash is taken here, so an escaped quote does not end the
            // value.
            if (line[j] == '\\' && j + 1 < line.size()) {
                const char next = line[++j];
                if (next == 'n') {
                    // Line breaks and tabs become blanks to keep each entry on one line of the
                    // tour's output.
                    value += ' ';
                } else if (next == 't') {
                    value += ' ';
                } else if (next == 'x' && j + 2 < line.size()) {
                    // Skips the two characters after \x, so the escaped character is left out of
                    // the text.
                    j += 2;
                } else {
                    value += next;
                }
            } else {
                value += line[j];
            }
        }
        shown.details[name] = value;
        i = j + 1;
    }
    return shown;
}

// Splits at white space without any quoting, so an argument cannot contain a blank. A blank line
// gives an empty list.
std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> all;
    std::string word;
    while (in >> word) {
        all.push_back(word);
    }
    return all;
}

// A UI step as the user's action, with what is typed into a password entry hidden.
std::string userAction(const std::string& step) {
    const std::vector<std::string> parts = words(step);
    // Leaving out the first letter matches both "Password" and "password". The mask has a fixed
    // length whatever was typed, and it affects only the printed line: the UI script keeps the
    // real text.
    if (parts.size() >= 3 && parts[0] == "type" && parts[1].find("assword") != std::string::npos) {
        return "type " + parts[1] + " ********";
    }
    return step;
}

// Compares without regard to case. The result points into the list of applicationWindows() and is
// null when nothing matches, as for an empty name.
const ApplicationWindow* windowNamed(const std::string& name) {
    for (const ApplicationWindow& window : applicationWindows()) {
        if (QString::fromStdString(name).compare(QString::fromLatin1(window.textKey),
                                                 Qt::CaseInsensitive) == 0) {
            return &window;
        }
    }
    return nullptr;
}

// A file that lives in memory while this process holds it open.
int memoryFile(const char* name) {
    // The name is only a label. The contents last until the last descriptor is closed, and
    // MFD_CLOEXEC keeps the descriptor from programs started by exec.
    const int descriptor = memfd_create(name, MFD_CLOEXEC);
    if (descriptor < 0) {
        throw std::runtime_error(std::string("cannot make the tour's file ") + name);
    }
    return descriptor;
}

// The path by which this process opens its file `descriptor` again.
std::string pathOf(int descriptor) {
    // Opening this path gives a new read position at the start of the file, although writing has
    // left the descriptor's own position at the end. "self" is the process that opens the path, so
    // the path is of no use to another process.
    return "/proc/self/fd/" + std::to_string(descriptor);
}

}  // namespace

// Sorts the lines into demo actions and UI steps, appending to `tour`, which should therefore
// arrive empty. stepsOf ends up one longer than actions: a step, "demo open orders" and another
// step give one action and two groups of one step each. When it returns false, `tour` may be
// partly filled.
bool readTour(const std::string& path, Tour& tour, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the tour " + path;
        return false;
    }
    std::string line;
    int number = 0;
    // Holds the steps before the first demo line, and makes sure back() below has a group to
    // return.
    tour.stepsOf.emplace_back();
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> parts = words(line);
        if (parts.empty() || parts[0].front() == '#') {
            continue;
        }
        if (parts[0] == "demo") {
            if (parts.size() < 2) {
                error = path + ":" + std::to_string(number) + ": demo needs an action";
                return false;
            }
            // Keeps the line number, with blank and comment lines counted, for runActions'
            // messages.
            tour.actions.push_back(
                {parts[1], std::vector<std::string>(parts.begin() + 2, parts.end()), number});
            tour.stepsOf.emplace_back();
        } else {
            // The line goes unsplit into both lists: uiSteps becomes the script the libraries are
            // given, stepsOf tells printShown what to report after which action.
            tour.uiSteps.push_back(line);
            tour.stepsOf.back().push_back(line);
        }
    }
    return true;
}

// Lays the UI steps down in a script file and names it and the record in the environment. It has
// to run before anything reads these two variables, and the session must outlive their use, since
// its destructor closes the files behind the paths.
TourSession::TourSession(const Tour& tour) : tour_(tour) {
    scriptFile_ = memoryFile("warden-tour-script");
    std::string script;
    for (const std::string& step : tour.uiSteps) {
        script += step + '\n';
    }
    for (std::size_t written = 0; written < script.size();) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped. A
        // result of 0 counts as a failure too, or the loop could run forever.
        const ssize_t now = write(scriptFile_, script.data() + written, script.size() - written);
        if (now <= 0) {
            throw std::runtime_error("cannot write the tour's UI script");
        }
        written += static_cast<std::size_t>(now);
    }
    // A record asked for by the caller (a test) is kept; otherwise the tour keeps its own.
    const char* asked = std::getenv("WARDEN_UI_RECORD");
    if (asked != nullptr && *asked != '\0') {
        record_ = asked;
    } else {
        recordFile_ = memoryFile("warden-tour-record");
        record_ = pathOf(recordFile_);
    }
    setenv("WARDEN_UI_SCRIPT", pathOf(scriptFile_).c_str(), 1);
    setenv("WARDEN_UI_RECORD", record_.c_str(), 1);
}

TourSession::~TourSession() {
    close(scriptFile_);
    if (recordFile_ >= 0) {
        close(recordFile_);
    }
}

// Flushing each line lets it appear at once even in a pipe, and keeps it if the process ends
// abruptly.
void TourSession::say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Prints what the record gained since the last call, then the user's steps of group `part`: 0 for
// those before the first action, n for those after the n-th. The file is opened anew each time and
// printed_ carries the position across calls.
void TourSession::printShown(std::size_t part) {
    std::ifstream in(record_, std::ios::binary);
    in.seekg(printed_);
    std::string line;
    while (std::getline(in, line)) {
        printed_ = static_cast<long>(in.tellg());
        const Shown shown = parseShown(line);
        const auto detail = [&](const char* name) {
            const auto found = shown.details.find(name);
            // A detail the line lacks reads as empty, so the branches below need no checks of
            // their own.
            return found == shown.details.end() ? std::string() : found->second;
        };
        // The record holds code page 1252; the terminal wants UTF-8.
        const auto show = [this](const std::string& text) { say(fromCp1252(text)); };
        // Entries of other kinds or events print nothing, but printed_ has already moved past
        // them.
        if (shown.kind == "window" && detail("event") == "open") {
            show("  [" + detail("title") + "] opens, showing: " + detail("texts"));
        } else if (shown.kind == "window" && detail("event") == "close") {
            show("  [" + detail("title") + "] closes");
        } else if (shown.kind == "message") {
            show("  message \"" + detail("caption") + "\": " + detail("text") + " [" +
                 detail("pressed") + "]");
        } else if (shown.kind == "menu") {
            show("  menu " + detail("items") + " [" + detail("chosen") + "]");
        } else if (shown.kind == "cover") {
            show(detail("event") == "open" ? "  the screen goes black" : "  the screen comes back");
        } else if (shown.kind == "end") {
            show("  the program ends: " + detail("text"));
        }
    }
    if (part < tour_.stepsOf.size() && !tour_.stepsOf[part].empty()) {
        std::string done;
        for (const std::string& step : tour_.stepsOf[part]) {
            done += (done.empty() ? "" : "; ") + userAction(step);
        }
        say(QStringLiteral("  you: ") + fromCp1252(done));
    }
}

// Runs the actions in order, printing for each its line, then what the record gained, the user's
// steps and the result. Stops with false at the first action it cannot make out; the ones before
// it have been carried out by then.
bool TourSession::runActions(MainWindow& window) {
    std::size_t part = 0;
    for (const TourAction& action : tour_.actions) {
        // Raised before use, because group 0 belongs to the time before the first action.
        ++part;
        const std::string argument = action.arguments.empty() ? "" : action.arguments.front();
        say(QString::fromStdString("> " + action.verb + (argument.empty() ? "" : " " + argument)));
        QString result;
        // Looked up for every verb, though only "open" and "rights" use it. With an unknown window
        // these two fall through to the "unknown action" message.
        const ApplicationWindow* target = windowNamed(argument);
        if (action.verb == "open" && target != nullptr) {
            result = window.openWindow(*target, false);
        } else if (action.verb == "rights" && target != nullptr) {
            result = window.rights(*target);
        } else if (action.verb == "users") {
            result = window.users();
        } else if (action.verb == "policy") {
            result = window.policy();
        } else if (action.verb == "lock") {
            result = window.lockScreen();
        } else if (action.verb == "password") {
            result = window.changePassword();
        } else if (action.verb == "user") {
            result = window.changeUser();
        } else if (action.verb == "trail") {
            result = window.auditTrail(false);
        } else if (action.verb == "audit" && action.arguments.size() == 2) {
            // "audit events on" gives WD_SECURITY_EVENTS_ON. A first word other than "events"
            // selects the activity switch, and a second word other than "on" means off.
            const bool on = action.arguments[1] == "on";
            result = window.setAudit(argument == "events"
                                         ? (on ? WD_SECURITY_EVENTS_ON : WD_SECURITY_EVENTS_OFF)
                                         : (on ? WD_ACTIVITY_ON : WD_ACTIVITY_OFF));
        } else if (action.verb == "language") {
            const LanguageChoice* chosen = nullptr;
            for (const LanguageChoice& choice : languageChoices()) {
                // "language German" looks for the file "German.ini"; unlike window names, the case
                // must match.
                if (std::string(choice.file) == argument + ".ini") {
                    chosen = &choice;
                }
            }
            if (chosen == nullptr) {
                say(QStringLiteral("tour line %1: no language %2")
                        .arg(action.line)
                        .arg(QString::fromStdString(argument)));
                return false;
            }
            result = window.chooseLanguage(*chosen);
        } else {
            say(QStringLiteral("tour line %1: unknown action").arg(action.line));
            return false;
        }
        // Comes after the action has returned, so that the windows and messages it brought up are
        // in the record.
        printShown(part);
        // An empty result still splits into one empty piece and prints a line of two blanks.
        for (const QString& line : result.split(u'\n')) {
            say(QStringLiteral("  ") + line);
        }
    }
    return true;
}

}  // namespace demo
