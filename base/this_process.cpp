// The number of this process; see this_process.h.
#include "base/this_process.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace warden::base {
namespace {

std::atomic<pid_t> known{0};

void learn() {
    known.store(::getpid(), std::memory_order_relaxed);
}

}  // namespace

pid_t thisProcess() {
    static const bool watching = [] {
        learn();
        pthread_atfork(nullptr, nullptr, learn);
        return true;
    }();
    static_cast<void>(watching);
    return known.load(std::memory_order_relaxed);
}

}  // namespace warden::base
