// The pattern every C export follows: take the library's lock (export_lock.h), run the C++ core,
// and let no exception cross the C boundary; a library that tells its caller why a call failed
// (caller_error.h) gets the number of the failure. While an export is at work the idle action
// waits (idle_watch.h). Text results live in a buffer owned by the export (one per export and
// thread) that stays valid until the export is called again on that thread.
//
// Most exports take the library whole. A call that only reads may go on beside a window that
// waits for its user on another thread (exportReading): it first runs a reading form of its
// work, which leaves alone everything the window may be keeping (the shared record buffers, the
// tables' positions) and answers nothing when the call turns out to need more (a record to add,
// an audit entry to write); the call then waits for the library, as every other call does, and
// runs whole.
#pragma once

#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/program/caller_error.h"
#include "runtime/program/export_lock.h"
#include "runtime/windows/idle_watch.h"

namespace warden::runtime {

// The exports of one library: their lock and, for a library that tells its caller why a call
// failed, its numbers.
class Exports {
  public:
    // This thread's number of its last export (WD_LASTERROR).
    using LastError = std::int32_t& (*)();
    // The number the caller learns of the exception that ended an export, given what the work
    // noted before it; called inside the handler, where it may rethrow to look at the exception.
    using FailureNumber = std::int32_t (*)(std::int32_t noted);

    // A library that keeps no numbers for its caller.
    Exports() = default;
    Exports(LastError lastError, FailureNumber failureNumber)
        : lastError_(lastError), failureNumber_(failureNumber) {}
    Exports(const Exports&) = delete;
    Exports& operator=(const Exports&) = delete;

    ExportLock& lock() { return lock_; }

    // --- for the templates below ---
    std::int32_t* lastErrorSlot() const { return lastError_ ? &lastError_() : nullptr; }
    // Inside a handler: gives `frame` the number of the failure.
    void failed(CallerErrorFrame& frame) const noexcept {
        if (failureNumber_) {
            try {
                frame.note(failureNumber_(frame.noted()));
            } catch (...) {
            }
        }
    }

  private:
    ExportLock lock_;
    LastError lastError_ = nullptr;
    FailureNumber failureNumber_ = nullptr;
};

// A C text argument: NULL counts as an omitted (empty) text.
inline std::string_view cText(const char* text) {
    return text ? std::string_view(text) : std::string_view{};
}

namespace detail {

// Runs `body` (returning nothing, or a value) with the library whole.
template <typename Body>
decltype(auto) whole(Exports& exports, Body&& body) {
    const IdleActionDeferral atWork;
    const std::lock_guard guard(exports.lock());
    return std::forward<Body>(body)();
}

// Runs `read` beside a waiting window of another thread when the lock lets this call in so;
// `whole` otherwise, or when `read` answers nothing.
template <typename Read, typename Whole>
auto reading(Exports& exports, Read&& read, Whole&& whole) -> decltype(whole()) {
    const IdleActionDeferral atWork;
    {
        const ReadingAdmission admitted(exports.lock());
        if (!admitted.besideWait()) {
            return std::forward<Whole>(whole)();
        }
        if (auto answer = std::forward<Read>(read)()) {
            return *std::move(answer);
        }
    }
    const std::lock_guard guard(exports.lock());
    return std::forward<Whole>(whole)();
}

inline void assignFallback(std::string& buffer, std::string_view fallback) noexcept {
    try {
        buffer.assign(fallback);
    } catch (...) {
        buffer.clear();
    }
}

}  // namespace detail

// Runs `body` (returning std::string) with the library whole; the result goes to `buffer`. On
// an exception the result is `fallback` (an empty text unless given: an export whose result has
// a fixed width gives its width's worth of failure bytes, so that a caller copying the width
// reads no further than the buffer).
template <typename Body>
const char* exportText(Exports& exports, std::string& buffer, Body&& body,
                       std::string_view fallback = {}) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        buffer = detail::whole(exports, std::forward<Body>(body));
    } catch (...) {
        exports.failed(frame);
        detail::assignFallback(buffer, fallback);
    }
    return buffer.c_str();
}

// Runs `body` (returning a value) with the library whole; on an exception the result is
// `fallback`.
template <typename Result, typename Body>
Result exportValue(Exports& exports, Result fallback, Body&& body) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        return detail::whole(exports, std::forward<Body>(body));
    } catch (...) {
        exports.failed(frame);
        return fallback;
    }
}

// Runs `body` (returning nothing) with the library whole, swallowing any exception.
template <typename Body>
void exportCall(Exports& exports, Body&& body) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        detail::whole(exports, std::forward<Body>(body));
    } catch (...) {
        exports.failed(frame);
    }
}

// A call that only reads, answering a value: `read` (answering std::optional<Result>) beside a
// waiting window of another thread, `whole` (answering Result) otherwise or when `read` answers
// nothing. On an exception the result is `fallback`.
template <typename Result, typename Read, typename Whole>
Result exportReading(Exports& exports, Result fallback, Read&& read, Whole&& whole) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        return detail::reading(exports, std::forward<Read>(read), std::forward<Whole>(whole));
    } catch (...) {
        exports.failed(frame);
        return fallback;
    }
}

// The same for a text: `read` answers std::optional<std::string>, `whole` std::string.
template <typename Read, typename Whole>
const char* exportTextReading(Exports& exports, std::string& buffer, Read&& read, Whole&& whole,
                              std::string_view fallback = {}) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        buffer = detail::reading(exports, std::forward<Read>(read), std::forward<Whole>(whole));
    } catch (...) {
        exports.failed(frame);
        detail::assignFallback(buffer, fallback);
    }
    return buffer.c_str();
}

// The calls of a library that only read and never need more (liblingo's look-ups): beside a
// waiting window of another thread they run as they are.
template <typename Body>
const char* readingText(Exports& exports, std::string& buffer, Body&& body,
                        std::string_view fallback = {}) noexcept {
    return exportTextReading(
        exports, buffer, [&] { return std::optional<std::string>(body()); }, body, fallback);
}

// As readingText, for a body that writes its result into the buffer it is handed (reusing the
// buffer's storage) instead of returning a new text.
template <typename Body>
const char* readingTextInto(Exports& exports, std::string& buffer, Body&& body,
                            std::string_view fallback = {}) noexcept {
    CallerErrorFrame frame(exports.lastErrorSlot());
    try {
        const auto write = [&] {
            body(buffer);
            return true;
        };
        detail::reading(
            exports, [&] { return std::optional<bool>(write()); }, write);
    } catch (...) {
        exports.failed(frame);
        detail::assignFallback(buffer, fallback);
    }
    return buffer.c_str();
}

template <typename Result, typename Body>
Result readingValue(Exports& exports, Result fallback, Body&& body) noexcept {
    return exportReading(
        exports, fallback, [&] { return std::optional<Result>(body()); }, body);
}

template <typename Body>
void readingCall(Exports& exports, Body&& body) noexcept {
    exportReading(
        exports, false,
        [&] {
            body();
            return std::optional<bool>(true);
        },
        [&] {
            body();
            return true;
        });
}

}  // namespace warden::runtime
