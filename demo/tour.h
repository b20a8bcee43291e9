// The demo's tour: a walk through everything the demo does, for a machine without a display
// and for tests. A tour file holds two kinds of lines, in the order they happen:
//   demo <action> [argument]   what the user does in the demo's own window (below);
//   any other line             a step of the UI script that drives the library's windows and
//                              message boxes (docs/ui-script.md), consumed by the dialogs the
//                              demo's actions open.
// Actions: open <Orders|Customers|Reports>, users, rights <window>, policy, lock, password, user,
// audit <events|activity> <on|off>, trail, language <English|German|French>.
//
// The tour prints, step by step, what a user would have seen: every window and message box of
// the library as the UI script's record says (WARDEN_UI_RECORD; a record the caller names is
// kept), the steps that answered them (typed passwords hidden), and what each of the demo's own
// actions showed.
#pragma once

#include <QString>
#include <cstdio>
#include <string>
#include <vector>

namespace demo {

class MainWindow;

struct TourAction {
    std::string verb;
    std::vector<std::string> arguments;
    int line = 0;
};

struct Tour {
    std::vector<std::string> uiSteps;  // the UI script's lines, blank lines and comments left out
    std::vector<TourAction> actions;
    // The UI steps that answer the start (the login) and then each action, in order.
    std::vector<std::vector<std::string>> stepsOf;
};

// Reads a tour file; false (and `error`) when it cannot be read.
bool readTour(const std::string& path, Tour& tour, std::string& error);

// Points WARDEN_UI_SCRIPT and WARDEN_UI_RECORD at files held in memory (/proc/self/fd/N), the
// script holding the tour's UI steps: nothing is left behind however the program ends, also
// when a step that does not fit ends it at once. Must run before the first call into the
// libraries.
class TourSession {
  public:
    explicit TourSession(const Tour& tour);
    ~TourSession();
    TourSession(const TourSession&) = delete;
    TourSession& operator=(const TourSession&) = delete;

    // Prints what the record gained since the last call, then what the user did meanwhile: the
    // UI steps of part `part` of the tour (0 the start, n the n-th action).
    void printShown(std::size_t part);
    // Prints one of the demo's own lines.
    void say(const QString& line);
    // Runs the tour's actions on `window`; false when one is unknown (after saying so).
    bool runActions(MainWindow& window);

  private:
    const Tour& tour_;
    int scriptFile_ = -1;
    int recordFile_ = -1;
    std::string record_;
    long printed_ = 0;  // bytes of the record printed
};

}  // namespace demo
