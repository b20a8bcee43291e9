// Change events of watched directories, read without blocking on the caller's own thread.
//
// One inotify instance watches directories on local file systems, where every change passes
// through this kernel and so raises an event: ext2/3/4, XFS, Btrfs, tmpfs, overlayfs and the
// like. Directories on network or FUSE file systems, and relative paths (they depend on the
// working directory), are never watched. A change to an entry of a watched directory (written,
// attributes changed, closed after writing, created, deleted, renamed to or from) is reported
// with the entry's name once it is complete: the writer's system call queues the event before it
// returns, so a drain that begins after a change was made always reports it.
//
// A child process after fork() shares its parent's inotify queue, and reading it would take the
// parent's events away; so the child's first drain drops the parent's instance, reports that the
// watches are lost, and later watches start a new instance of its own.
//
// What inotify cannot see: an ancestor of a watched directory renamed, or a symbolic link on its
// path retargeted, while the watch exists.
//
// Not thread-safe: its owner serializes the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace warden::runtime {

class DirectoryWatch {
  public:
    // What a drain reports for one event.
    struct Change {
        int watch;  // the watch of the directory
        // The entry changed; empty: the directory itself changed, moved or is gone, so that
        // anything in it may have changed.
        std::string_view name;
    };
    // Called for each event of a drain.
    using ChangeHandler = std::function<void(const Change&)>;

    DirectoryWatch();
    ~DirectoryWatch();
    DirectoryWatch(const DirectoryWatch&) = delete;
    DirectoryWatch& operator=(const DirectoryWatch&) = delete;

    // Watches `directory` (an absolute path) and returns its watch, a number >= 0 that names it
    // in the Changes that follow; -1 when changes there might raise no event (not a local file
    // system, no such directory, no inotify). Two paths of one directory share a watch.
    int watch(const std::string& directory);

    // Reads every pending event without blocking and reports each one to `onChange`. Returns
    // false when the events may be incomplete (the queue overflowed, or this is a forked child's
    // first drain): every watch is then gone, and what it vouched for must be checked afresh.
    bool drain(const ChangeHandler& onChange);

    // Ends every watch (the numbers handed out are no longer reported).
    void reset();

    // The number of directories watched.
    std::size_t size() const { return watches_.size(); }

  private:
    void start();
    void forget(int watch);

    int inotify_ = -1;
    int epoll_ = -1;
    bool unavailable_ = false;
    std::uint64_t forkGeneration_;
    std::unordered_map<std::string, int> watches_;     // directory -> watch
    std::unordered_multimap<int, std::string> paths_;  // watch -> every directory path of it
};

}  // namespace warden::runtime
