// Cached profile reads kept fresh by inotify; see settings_cache.h.
//
// Invariants: a value is in the cache only if the directory of its file was being watched on a
// local file system before the value was read from the file, the file was then missing or a
// regular file with a single name, and no event of that directory has been drained since. Any
// drained event empties the whole cache.
//
// Checking for events without a system call: an io_uring holds one poll of the inotify
// descriptor, armed by one thread (the ring's owner) right after a drain left the queue empty.
// The event's wake-up sets IORING_SQ_TASKRUN in the ring's shared flags during the writer's
// own write() (the ring is set up with IORING_SETUP_TASKRUN_FLAG, so the completion waits as
// task work of the owner), and the owner posts the completion before it next returns to user
// space. So when the owner finds neither the flag nor a completion, no event has been queued
// since its drain, and the read() is skipped. Only the owner may trust that: another thread
// can look between the owner's clearing of the flag and its posting of the completion, so
// every other thread, every read while no poll is armed, and every read when the ring is not
// available (old kernel, io_uring disabled or filtered, any ring error) drain with read() as
// before. A child process after fork() shares the parent's inotify queue and ring, so it
// drops both and starts its own watches.
#include "intl/settings_cache.h"

#include <liburing.h>
#include <linux/magic.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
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

// A number for the calling thread, unique within the process (unlike pthread_t, never reused
// by a later thread).
uint64_t currentThreadNumber() {
    static std::atomic<uint64_t> lastNumber{0};
    thread_local uint64_t number = 0;
    if (number == 0) {
        number = lastNumber.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return number;
}

// Set in a child process right after fork(); read by the cache under its lock.
std::atomic<bool> forkedSinceStart{false};

// Lets the directory map be searched with a string_view, without making a string.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
        return std::hash<std::string_view>{}(name);
    }
};

class SettingsCache {
  public:
    SettingsCache() {
        pthread_atfork(nullptr, nullptr,
                       [] { forkedSinceStart.store(true, std::memory_order_relaxed); });
    }

    ~SettingsCache() {
        stopRing();
        if (inotify_ >= 0) {
            close(inotify_);
        }
    }

    std::optional<std::string> value(std::string_view file, std::string_view section,
                                     std::string_view entry) {
        const std::lock_guard guard(mutex_);
        if (forkedSinceStart.exchange(false, std::memory_order_relaxed)) {
            startAfresh();
        }
        if (scopeDepth_ == 0 || !drainedInScope_) {
            checkForEvents();
            drainedInScope_ = scopeDepth_ > 0;
        }
        const std::string& path = absolutePath(file);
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
        if (cacheable && changesShowInItsDirectory(path)) {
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
    // not named absolutely (a relative path depends on the working directory). Built in `path_`,
    // whose buffer is reused from call to call.
    const std::string& absolutePath(std::string_view file) {
        path_.clear();
        if (file.empty()) {
            return path_;
        }
        if (file.find('/') == std::string_view::npos) {
            const std::string& directory = systemDirectory();
            if (directory.empty() || directory.front() != '/') {
                return path_;
            }
            path_.assign(directory);
            if (path_.back() != '/') {
                path_.push_back('/');
            }
            path_.append(file);
        } else if (file.front() == '/') {
            path_.assign(file);
        }
        return path_;
    }

    // The system directory as runtime::systemDirectory() gives it. While $WINDIR names it, the
    // directory depends on that value alone, so it is kept until the value changes.
    const std::string& systemDirectory() {
        const char* windir = std::getenv("WINDIR");
        if (windir == nullptr || *windir == '\0') {
            windirOfDirectory_.reset();
            directory_ = runtime::systemDirectory();
        } else if (!windirOfDirectory_ || *windirOfDirectory_ != windir) {
            windirOfDirectory_ = windir;
            directory_ = runtime::systemDirectory();
        }
        return directory_;
    }

    // True when every change of the file at `path` raises an event in its directory: it is a
    // regular file with one name, or it does not exist yet (its creation raises one). A file
    // reached through a symbolic link, or with a second hard link elsewhere, can be changed
    // without an event there, so its values are not kept.
    static bool changesShowInItsDirectory(const std::string& path) {
        struct stat info {};
        if (lstat(runtime::findFile(path).c_str(), &info) != 0) {
            return errno == ENOENT;
        }
        return S_ISREG(info.st_mode) && info.st_nlink == 1;
    }

    // Makes sure the directory of `path` is watched; false when it cannot be.
    bool watchDirectoryOf(const std::string& path) {
        if (!startInotify()) {
            return false;
        }
        const std::size_t slash = path.rfind('/');
        const std::string_view directoryName =
            slash == 0 ? std::string_view("/") : std::string_view(path).substr(0, slash);
        if (watched_.contains(directoryName)) {
            return true;
        }
        std::string directory(directoryName);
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
            ringFailed_ = false;
        }
        return inotify_ >= 0;
    }

    // In a child after fork(): the inotify queue and the ring are the parent's (reading the
    // queue would take the parent's events away), so both are dropped and the watches begin
    // again on first use. The ring's memory mappings and descriptor are this process's own
    // copies, so releasing them leaves the parent's ring alone.
    void startAfresh() {
        stopRing();
        if (inotify_ >= 0) {
            close(inotify_);
            inotify_ = -1;
        }
        inotifyFailed_ = false;
        watched_.clear();
        directories_.clear();
        values_.clear();
    }

    // Drains the pending events, unless the ring shows that none came since the last drain.
    void checkForEvents() {
        if (inotify_ < 0) {
            return;
        }
        if (pollArmed_) {
            if (ringOwner_ == currentThreadNumber()) {
                if (!ringShowsActivity()) {
                    return;
                }
                collectCompletion();
            } else if (io_uring_cq_ready(&ring_) != 0) {
                // A posted completion is whole; any thread may take it and arm the next poll
                // (so the ring outlives an owner that ended).
                collectCompletion();
            }
        }
        drainEvents();
        armPoll();
    }

    // A completion posted, or one waiting as task work: two reads of the ring's shared memory.
    bool ringShowsActivity() const {
        return io_uring_cq_ready(&ring_) != 0 || (IO_URING_READ_ONCE(*ring_.sq.kflags) &
                                                  (IORING_SQ_TASKRUN | IORING_SQ_CQ_OVERFLOW)) != 0;
    }

    // Takes the poll's completion, running the calling thread's pending task work first. The
    // poll may also stay armed: its task work finds the descriptor empty again when another
    // thread drained the event meanwhile. A cancelled poll (its owner ended) is armed anew.
    void collectCompletion() {
        for (;;) {
            io_uring_cqe* completion = nullptr;
            const int result = io_uring_peek_cqe(&ring_, &completion);
            if (result == -EAGAIN) {
                return;
            }
            if (result != 0 || completion == nullptr) {
                stopRing();
                ringFailed_ = true;
                return;
            }
            if (io_uring_cqe_get_data64(completion) == kPollTag) {
                pollArmed_ = false;
            }
            io_uring_cqe_seen(&ring_, completion);
        }
    }

    // Arms one poll of the inotify descriptor for the calling thread; called right after a
    // drain, so an event queued since then completes the poll at once.
    void armPoll() {
        if (pollArmed_ || ringFailed_ || inotify_ < 0) {
            return;
        }
        if (!ringStarted_) {
            io_uring_params params{};
            params.flags = IORING_SETUP_COOP_TASKRUN | IORING_SETUP_TASKRUN_FLAG;
            if (io_uring_queue_init_params(4, &ring_, &params) != 0) {
                ringFailed_ = true;
                return;
            }
            ringStarted_ = true;
        }
        io_uring_sqe* submission = io_uring_get_sqe(&ring_);
        if (submission == nullptr) {
            stopRing();
            ringFailed_ = true;
            return;
        }
        io_uring_prep_poll_add(submission, inotify_, POLLIN);
        io_uring_sqe_set_data64(submission, kPollTag);
        if (io_uring_submit(&ring_) != 1) {
            stopRing();
            ringFailed_ = true;
            return;
        }
        pollArmed_ = true;
        ringOwner_ = currentThreadNumber();
    }

    // Closing the ring cancels its poll.
    void stopRing() {
        if (ringStarted_) {
            io_uring_queue_exit(&ring_);
            ringStarted_ = false;
        }
        pollArmed_ = false;
    }

    void drainEvents() {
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

    static constexpr uint64_t kPollTag = 1;

    std::mutex mutex_;
    int inotify_ = -1;
    bool inotifyFailed_ = false;
    io_uring ring_{};
    bool ringStarted_ = false;
    bool ringFailed_ = false;
    bool pollArmed_ = false;
    uint64_t ringOwner_ = 0;
    std::unordered_map<std::string, int, NameHash, std::equal_to<>> watched_;  // directory -> watch
    std::unordered_map<int, std::string> directories_;                         // watch -> directory
    std::unordered_map<std::string, std::optional<std::string>> values_;
    std::string key_;
    std::string path_;
    std::string directory_;
    std::optional<std::string> windirOfDirectory_;  // the $WINDIR that `directory_` was made from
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
