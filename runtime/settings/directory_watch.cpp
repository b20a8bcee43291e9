// The inotify watches behind the profile cache; see directory_watch.h.
//
// Invariants: `watches_` and `paths_` name the same watches, all of them on `inotify_`, which
// this process made itself (forkGeneration_ is the fork count it was made under). `epoll_`,
// when open, holds `inotify_` level-triggered, so it reports ready while any event is queued. A
// watch that ended (its directory removed, moved or unmounted) is forgotten as soon as a drain sees
// it end.
#include "runtime/settings/directory_watch.h"

#include <linux/magic.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace warden::runtime {
namespace {

constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR;

// The events after which a watch no longer stands for its path.
constexpr std::uint32_t kWatchEnded = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// Raised in every child process right after fork().
std::atomic<std::uint64_t> forks{0};

std::uint64_t forkCount() {
    static const bool registered = [] {
        pthread_atfork(nullptr, nullptr, [] { forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    static_cast<void>(registered);
    return forks.load(std::memory_order_relaxed);
}

// File systems on which every change passes through the local kernel and so raises an event.
bool isLocalFileSystem(const std::string& directory) {
    struct statfs info {};
    if (statfs(directory.c_str(), &info) != 0) {
        return false;
    }
    constexpr std::array<std::int64_t, 12> kLocal = {
        EXT4_SUPER_MAGIC,      XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
        OVERLAYFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,  RAMFS_MAGIC,       REISERFS_SUPER_MAGIC,
        0x3153464a /* JFS */,  MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, 0x2fc12fc1 /* ZFS */};
    const auto type = static_cast<std::int64_t>(info.f_type);
    for (const std::int64_t local : kLocal) {
        if (type == local) {
            return true;
        }
    }
    return false;
}

}  // namespace

DirectoryWatch::DirectoryWatch() : forkGeneration_(forkCount()) {}

DirectoryWatch::~DirectoryWatch() {
    reset();
}

void DirectoryWatch::start() {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unavailable_ = inotify_ < 0;
    if (inotify_ < 0) {
        return;
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    epoll_event interest{};
    interest.events = EPOLLIN;
    if (epoll_ >= 0 && epoll_ctl(epoll_, EPOLL_CTL_ADD, inotify_, &interest) != 0) {
        ::close(epoll_);
        epoll_ = -1;  // every drain reads the queue instead
    }
}

int DirectoryWatch::watch(const std::string& directory) {
    if (directory.empty() || directory.front() != '/') {
        return -1;
    }
    if (forkGeneration_ != forkCount()) {
        return -1;  // the next drain starts this process's own instance
    }
    if (const auto found = watches_.find(directory); found != watches_.end()) {
        return found->second;
    }
    if (inotify_ < 0 && !unavailable_) {
        start();
    }
    if (inotify_ < 0 || !isLocalFileSystem(directory)) {
        return -1;
    }
    const int watch = inotify_add_watch(inotify_, directory.c_str(), kWatchMask);
    if (watch < 0) {
        return -1;
    }
    watches_.emplace(directory, watch);
    paths_.emplace(watch, directory);
    return watch;
}

bool DirectoryWatch::drain(const ChangeHandler& onChange) {
    if (forkGeneration_ != forkCount()) {
        // The instances are the parent's: this process's copies of the descriptors are closed,
        // which leaves the parent's queue alone.
        reset();
        unavailable_ = false;
        forkGeneration_ = forkCount();
        return false;
    }
    if (inotify_ < 0) {
        return true;
    }
    // Almost every drain finds no event. Asking the epoll instance, whose ready list the
    // queueing of an event fills at once, is the cheapest system call that can tell.
    epoll_event ready{};
    if (epoll_ >= 0 && ::epoll_wait(epoll_, &ready, 1, 0) == 0) {
        return true;
    }
    bool complete = true;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
        if (length < 0 && errno == EINTR) {
            continue;
        }
        if (length <= 0) {
            break;
        }
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
            inotify_event event{};
            std::memcpy(&event, buffer.data() + offset, sizeof event);
            const char* name = buffer.data() + offset + sizeof(inotify_event);
            offset += sizeof(inotify_event) + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                complete = false;
                continue;
            }
            if (!paths_.contains(event.wd)) {
                continue;  // a watch forgotten earlier in this drain
            }
            const bool ended = (event.mask & kWatchEnded) != 0;
            // The name is padded with NULs to its length.
            const std::string_view entry =
                ended ? std::string_view{} : std::string_view(name, ::strnlen(name, event.len));
            onChange(Change{event.wd, entry});
            if (ended) {
                forget(event.wd);
            }
        }
    }
    if (!complete) {
        reset();
    }
    return complete;
}

void DirectoryWatch::reset() {
    if (epoll_ >= 0) {
        ::close(epoll_);
        epoll_ = -1;
    }
    if (inotify_ >= 0) {
        ::close(inotify_);
        inotify_ = -1;
    }
    watches_.clear();
    paths_.clear();
}

void DirectoryWatch::forget(int watch) {
    if (inotify_ >= 0) {
        inotify_rm_watch(inotify_, watch);  // fails harmlessly when the kernel ended it already
    }
    const auto [begin, end] = paths_.equal_range(watch);
    for (auto path = begin; path != end; ++path) {
        watches_.erase(path->second);
    }
    paths_.erase(watch);
}

}  // namespace warden::runtime
