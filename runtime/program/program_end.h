// Ending the program: the stop prompt (a text with Abort and Ignore; Abort ends the program,
// Ignore returns) and halting with a text (written to standard error, non-zero exit status).
//
// Only the UI thread (runtime/windows/user_wait.h) ends the program: from any other thread
// haltProgram throws NobodyToShow instead, and the stop prompt, a message box, throws it too.
//
// The end goes through a handler so that tests can observe it: installProgramEndHandler puts
// one in place (ScopedProgramEndCapture throws ProgramEnded). A handler must not return; if it
// does, the program ends anyway the default way.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace warden::runtime {

// Exit status of a halted program.
inline constexpr int kHaltStatus = 1;

// Caption of the stop prompt's message box.
inline constexpr std::string_view kStopPromptCaption = "Stop";

struct ProgramEnd {
    std::string haltText;
    int status = kHaltStatus;
};

using ProgramEndHandler = std::function<void(const ProgramEnd&)>;

// Installs `handler` (an empty one restores the default) and returns the one it replaces.
ProgramEndHandler installProgramEndHandler(ProgramEndHandler handler);

// Ends the program: the handler runs; by default the halt text (when not blank) goes to
// standard error followed by a line feed, and the process exits with `status` (kHaltStatus
// when it is 0).
[[noreturn]] void haltProgram(std::string_view haltText, int status = kHaltStatus);

// Shows `text` in a box with the stop icon and the buttons Abort and Ignore (default Abort).
// Abort halts the program with `text` as the halt text; Ignore returns.
void stopPrompt(std::string_view text);

// What ScopedProgramEndCapture throws instead of ending the program.
class ProgramEnded : public std::runtime_error {
  public:
    explicit ProgramEnded(ProgramEnd end);
    const ProgramEnd& end() const { return end_; }

  private:
    ProgramEnd end_;
};

// For tests: while it lives, ending the program throws ProgramEnded.
class ScopedProgramEndCapture {
  public:
    ScopedProgramEndCapture();
    ~ScopedProgramEndCapture();
    ScopedProgramEndCapture(const ScopedProgramEndCapture&) = delete;
    ScopedProgramEndCapture& operator=(const ScopedProgramEndCapture&) = delete;

  private:
    ProgramEndHandler previous_;
};

}  // namespace warden::runtime
