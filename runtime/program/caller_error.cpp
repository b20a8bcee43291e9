// The caller's errors of the exports; see caller_error.h.
#include "runtime/program/caller_error.h"

namespace warden::runtime {
namespace {

thread_local CallerErrorFrame* innermost = nullptr;

}  // namespace

void noteCallerError(std::int32_t number) {
    if (number != 0 && innermost != nullptr) {
        innermost->note(number);
    }
}

std::int32_t notedCallerError() {
    return innermost != nullptr ? innermost->noted() : 0;
}

CallerErrorFrame::CallerErrorFrame(std::int32_t* lastError) noexcept
    : outer_(innermost), lastError_(lastError) {
    innermost = this;
}

CallerErrorFrame::~CallerErrorFrame() {
    innermost = outer_;
    if (lastError_ != nullptr) {
        *lastError_ = number_;
    }
}

}  // namespace warden::runtime
