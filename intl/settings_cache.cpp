// Cached profile reads kept fresh by inotify; see settings_cache.h.
//
// Invariants: a value is in the cache only if the directory of its file was being watched on a
// local file system before the value was read from the file, and no event of that directory has
// been drained since. Any drained event empties the whole cache. While the change signal works,
// eventsSignalled is set whenever an event may have been queued since the last drain.
#include "intl/settings_cache.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "runtime/directories.h"
#include "runtime/profile.h"
#include "runtime/text.h"

namespace warden::lingo {
namespace {

// A value that no profile read can produce (values never hold a line end).
constexpr std::string_view kMissing = "\r\n";
// The cache is emptied when it grows past this many values.
constexpr std::size_t kMaxCachedValues = 4096;

constexpr uint32_t kWatchMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

// Without a change signal for this long, the events are drained anyway: a host that blocks
// SIGIO in every thread or replaces the handler then sees a change this late at the most.
constexpr int64_t kLongestQuietNanoseconds = 50'000'000;

// The change signal. The inotify descriptor is set to raise SIGIO from within the system call
// that queues an event, that is, from within the call that changed a watched directory; the
// handler only marks the events as pending. The thread that made the change receives the signal
// before that call returns to it (and a process-directed signal reaches a running thread of
// this program at once), so a read that finds no mark has no event to drain and needs no
// system call of its own.
std::atomic<bool> eventsSignalled{true};
std::atomic<int> signallingDescriptor{-1};
struct sigaction previousSigio {};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// Signals of other descriptors (the host's own) go on to the handler that was there before.
void onSigio(int signal, siginfo_t* info, void* context) {
    eventsSignalled.store(true, std::memory_order_release);
    if (info != nullptr && info->si_fd == signallingDescriptor.load(std::memory_order_relaxed)) {
        return;
    }
    if ((previousSigio.sa_flags & SA_SIGINFO) != 0) {
        if (previousSigio.sa_sigaction != nullptr) {
            previousSigio.sa_sigaction(signal, info, context);
        }
    } else if (previousSigio.sa_handler != SIG_DFL && previousSigio.sa_handler != SIG_IGN) {
        previousSigio.sa_handler(signal);
    }
}

// A forked child shares the descriptor, but its signals still go to the parent.
void afterForkInChild() {
    signallingDescriptor.store(-1, std::memory_order_relaxed);
}

int64_t coarseNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// File systems on which every change passes through the local kernel and so raises an event.
bool isLocalFileSystem(const std::string& directory) {
    struct statfs info {};
    if (statfs(directory.c_str(), &info) != 0) {
        return false;
    }
    constexpr std::array<int64_t, 12> kLocal = {
        EXT4_SUPER_MAGIC,      XFS_SUPER_MAGIC,   BTRFS_SUPER_MAGIC, TMPFS_MAGIC,
        OVERLAYFS_SUPER_MAGIC, F2FS_SUPER_MAGIC,  RAMFS_MAGIC,       REISERFS_SUPER_MAGIC,
        0x3153464a /* JFS */,  MSDOS_SUPER_MAGIC, EXFAT_SUPER_MAGIC, 0x2fc12fc1 /* ZFS */};
    const auto type = static_cast<int64_t>(info.f_type);
    for (const int64_t local : kLocal) {
        if (type == local) {
            return true;
        }
    }
    return false;
}

class SettingsCache {
  public:
    ~SettingsCache() {
        if (inotify_ >= 0) {
            signallingDescriptor.store(-1, std::memory_order_relaxed);
            close(inotify_);
        }
    }

    std::optional<std::string> value(std::string_view file, std::string_view section,
                                     std::string_view entry) {
        const std::lock_guard guard(mutex_);
        if (scopeDepth_ == 0 || !drainedInScope_) {
            if (eventsMayBePending()) {
                drainEvents();
            }
            drainedInScope_ = scopeDepth_ > 0;
        }
        const std::string path = absolutePath(file);
        const bool cacheable = !path.empty() && watchDirectoryOf(path);
        if (cacheable) {
            composeKey(path, section, entry);
            if (const auto found = values_.find(key_); found != values_.end()) {
                return found->second;
            }
        }
        std::string read = runtime::profile::getString(file, section, entry, kMissing);
        std::optional<std::string> result;
        if (read != kMissing) {
            result = std::move(read);
        }
        if (cacheable) {
            if (values_.size() >= kMaxCachedValues) {
                values_.clear();
            }
            values_.emplace(key_, result);
        }
        return result;
    }

    void forget() {
        const std::lock_guard guard(mutex_);
        values_.clear();
    }

    void enterScope() {
        const std::lock_guard guard(mutex_);
        if (scopeDepth_++ == 0) {
            drainedInScope_ = false;
        }
    }

    void leaveScope() {
        const std::lock_guard guard(mutex_);
        --scopeDepth_;
    }

  private:
    // The absolute path of `file` as the profile layer resolves it, or empty when the file is
    // not named absolutely (a relative path depends on the working directory).
    static std::string absolutePath(std::string_view file) {
        if (file.empty()) {
            return {};
        }
        if (file.find('/') == std::string_view::npos) {
            const std::string directory = runtime::systemDirectory();
            if (directory.empty() || directory.front() != '/') {
                return {};
            }
            return runtime::joinPath(directory, file);
        }
        return file.front() == '/' ? std::string(file) : std::string{};
    }

    // Makes sure the directory of `path` is watched; false when it cannot be.
    bool watchDirectoryOf(const std::string& path) {
        if (!startInotify()) {
            return false;
        }
        const std::size_t slash = path.rfind('/');
        std::string directory = slash == 0 ? std::string("/") : path.substr(0, slash);
        if (watched_.contains(directory)) {
            return true;
        }
        if (!isLocalFileSystem(directory)) {
            return false;
        }
        const int watch = inotify_add_watch(inotify_, directory.c_str(), kWatchMask);
        if (watch < 0) {
            return false;
        }
        // The values read before the watch existed may be stale.
        values_.clear();
        directories_[watch] = directory;
        watched_.emplace(std::move(directory), watch);
        return true;
    }

    bool startInotify() {
        if (inotify_ < 0 && !inotifyFailed_) {
            inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            inotifyFailed_ = inotify_ < 0;
            if (inotify_ >= 0) {
                signalling_ = startChangeSignal();
            }
        }
        return inotify_ >= 0;
    }

    // Sets the descriptor to raise SIGIO for every queued event; false when it cannot, and the
    // events are then drained before every read.
    bool startChangeSignal() {
        struct sigaction action {};
        action.sa_sigaction = onSigio;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGIO, &action, &previousSigio) != 0) {
            return false;
        }
        const f_owner_ex owner{F_OWNER_PID, getpid()};
        const int flags = fcntl(inotify_, F_GETFL);
        if (fcntl(inotify_, F_SETSIG, SIGIO) != 0 || fcntl(inotify_, F_SETOWN_EX, &owner) != 0 ||
            flags < 0 || fcntl(inotify_, F_SETFL, flags | O_ASYNC) != 0) {
            sigaction(SIGIO, &previousSigio, nullptr);
            return false;
        }
        signallingDescriptor.store(inotify_, std::memory_order_relaxed);
        pthread_atfork(nullptr, nullptr, afterForkInChild);
        eventsSignalled.store(true, std::memory_order_release);
        return true;
    }

    // False only while the change signal is working, has not come since the last drain, and the
    // last drain is recent.
    bool eventsMayBePending() {
        if (!signalling_ || signallingDescriptor.load(std::memory_order_relaxed) != inotify_) {
            return true;
        }
        const int64_t now = coarseNanoseconds();
        if (eventsSignalled.exchange(false, std::memory_order_acq_rel) ||
            now - lastDrain_ >= kLongestQuietNanoseconds) {
            lastDrain_ = now;
            return true;
        }
        return false;
    }

    void drainEvents() {
        if (inotify_ < 0) {
            return;
        }
        alignas(inotify_event) std::array<char, 4096> buffer{};
        for (;;) {
            const ssize_t length = read(inotify_, buffer.data(), buffer.size());
            if (length <= 0) {
                if (length < 0 && errno == EINTR) {
                    continue;
                }
                return;
            }
            values_.clear();
            forgetEndedWatches(buffer.data(), static_cast<std::size_t>(length));
        }
    }

    // A watched directory that was removed or moved away no longer stands for its path.
    void forgetEndedWatches(const char* events, std::size_t length) {
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= length) {
            inotify_event event{};
            std::memcpy(&event, events + offset, sizeof event);
            if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                if (const auto found = directories_.find(event.wd); found != directories_.end()) {
                    inotify_rm_watch(inotify_, event.wd);
                    watched_.erase(found->second);
                    directories_.erase(found);
                }
            }
            offset += sizeof(inotify_event) + event.len;
        }
    }

    // Section and entry names match without regard to ASCII letter case.
    void composeKey(const std::string& path, std::string_view section, std::string_view entry) {
        key_.assign(path);
        key_.push_back('\0');
        for (const char c : runtime::trim(section)) {
            key_.push_back(runtime::asciiLower(c));
        }
        key_.push_back('\0');
        for (const char c : runtime::trim(entry)) {
            key_.push_back(runtime::asciiLower(c));
        }
    }

    std::mutex mutex_;
    int inotify_ = -1;
    bool inotifyFailed_ = false;
    bool signalling_ = false;  // the descriptor raises the change signal
    int64_t lastDrain_ = 0;
    std::unordered_map<std::string, int> watched_;      // directory -> watch
    std::unordered_map<int, std::string> directories_;  // watch -> directory
    std::unordered_map<std::string, std::optional<std::string>> values_;
    std::string key_;
    int scopeDepth_ = 0;
    bool drainedInScope_ = false;
};

SettingsCache& cache() {
    static SettingsCache instance;
    return instance;
}

}  // namespace

std::optional<std::string> cachedProfileValue(std::string_view file, std::string_view section,
                                              std::string_view entry) {
    return cache().value(file, section, entry);
}

void forgetCachedProfileValues() {
    cache().forget();
}

ProfileReadScope::ProfileReadScope() {
    cache().enterScope();
}
ProfileReadScope::~ProfileReadScope() {
    cache().leaveScope();
}

}  // namespace warden::lingo
