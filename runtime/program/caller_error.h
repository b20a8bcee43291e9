// Why an export failed, for its caller: a library that tells its caller (libwarden.so's
// WD_LASTERROR) keeps, per thread, the number of the last export of that thread that ended.
//
// Each export runs inside a CallerErrorFrame of its library; what the work inside notes
// (noteCallerError) goes to the innermost frame of the thread, and when the frame ends its number
// becomes the thread's last error. An export called again from inside another (a host's timer
// while a window waits) has a frame of its own, so the outer export's number is not lost. Work
// that must end its export with a number throws ErrorForCaller: the export answers its failure
// value and the caller learns the number.
//
// Invariants: a frame's number starts at 0; the last noted number wins; frames end in the
// reverse order of their start, on the thread that started them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace warden::runtime {

// Ends an export: it answers its failure value, and its caller learns `number`.
class ErrorForCaller : public std::runtime_error {
  public:
    ErrorForCaller(std::int32_t number, const std::string& what)
        : std::runtime_error(what), number_(number) {}
    std::int32_t number() const { return number_; }

  private:
    std::int32_t number_;
};

// Gives `number` to the innermost export frame of the calling thread; without one, nothing. 0
// notes nothing.
void noteCallerError(std::int32_t number);

// The number the innermost frame of the calling thread holds so far (0 without one).
std::int32_t notedCallerError();

class CallerErrorFrame {
  public:
    // `lastError` is the library's number of this thread's last export, which the frame sets
    // when it ends (null for a library that keeps none: what is noted inside is dropped).
    explicit CallerErrorFrame(std::int32_t* lastError) noexcept;
    ~CallerErrorFrame();
    CallerErrorFrame(const CallerErrorFrame&) = delete;
    CallerErrorFrame& operator=(const CallerErrorFrame&) = delete;

    void note(std::int32_t number) noexcept { number_ = number; }
    std::int32_t noted() const noexcept { return number_; }

  private:
    CallerErrorFrame* outer_;
    std::int32_t* lastError_;
    std::int32_t number_ = 0;
};

}  // namespace warden::runtime
