// The pattern every C export follows: take the library's lock, run the C++ core, and let no
// exception cross the C boundary. While an export is at work the idle action waits
// (idle_watch.h). Text results live in a buffer owned by the export (one per
// export and thread) that stays valid until the export is called again on that thread.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/windows/idle_watch.h"

namespace warden::runtime {

// A C text argument: NULL counts as an omitted (empty) text.
inline std::string_view cText(const char* text) {
    return text ? std::string_view(text) : std::string_view{};
}

// Runs `body` (returning std::string) under `lock`; the result goes to `buffer`. On an exception
// the result is `fallback` (an empty text unless given: an export whose result has a fixed
// width gives its width's worth of failure bytes, so that a caller copying the width reads no
// further than the buffer).
template <typename Body>
const char* exportText(std::recursive_mutex& lock, std::string& buffer, Body&& body,
                       std::string_view fallback = {}) noexcept {
    try {
        const IdleActionDeferral atWork;
        const std::lock_guard guard(lock);
        buffer = std::forward<Body>(body)();
    } catch (...) {
        try {
            buffer.assign(fallback);
        } catch (...) {
            buffer.clear();
        }
    }
    return buffer.c_str();
}

// As exportText, for a body that writes its result into the buffer it is handed, reusing the
// buffer's storage, instead of returning a new text.
template <typename Body>
const char* exportTextInto(std::recursive_mutex& lock, std::string& buffer, Body&& body,
                           std::string_view fallback = {}) noexcept {
    try {
        const IdleActionDeferral atWork;
        const std::lock_guard guard(lock);
        std::forward<Body>(body)(buffer);
    } catch (...) {
        try {
            buffer.assign(fallback);
        } catch (...) {
            buffer.clear();
        }
    }
    return buffer.c_str();
}

// Runs `body` (returning a value) under `lock`; on an exception the result is `fallback`.
template <typename Result, typename Body>
Result exportValue(std::recursive_mutex& lock, Result fallback, Body&& body) noexcept {
    try {
        const IdleActionDeferral atWork;
        const std::lock_guard guard(lock);
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// Runs `body` (returning nothing) under `lock`, swallowing any exception.
template <typename Body>
void exportCall(std::recursive_mutex& lock, Body&& body) noexcept {
    try {
        const IdleActionDeferral atWork;
        const std::lock_guard guard(lock);
        std::forward<Body>(body)();
    } catch (...) {
    }
}

}  // namespace warden::runtime
