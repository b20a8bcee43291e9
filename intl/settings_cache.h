// Profile (INI) reads of liblingo.so, answered from memory while the files are known to be
// unchanged.
//
// Every look-up reads the language setting and a text, so the profile layer's freshness check
// (a stat() per read) would dominate its cost. Here one inotify instance watches the directory
// of every file read; before each read the pending events are drained without blocking, and any
// event at all in a watched directory (a write, a rename over the file, a delete, a queue
// overflow) empties the cache. Where io_uring is available, a poll of the inotify queue held in
// a ring lets the thread that armed it see from shared memory alone that no event came, so its
// reads make no system call while nothing changes. inotify reports every change made through the
// local kernel, so a value is only served from memory when its directory lies on a local file
// system (ext2/3/4, XFS, Btrfs, tmpfs, overlayfs and the like); files on network or FUSE file
// systems, files whose directory cannot be watched, files reached through a symbolic link or having
// a second hard link (a change through the other name raises no event here), and every read when
// inotify is unavailable go straight to the profile layer. What inotify cannot see: an ancestor of
// a watched directory renamed or a symbolic link to a directory on the path retargeted while the
// library runs.
//
// File names follow the profile layer: a name without '/' lies in the system directory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace warden::lingo {

// The value of `entry` in `section` of `file` as runtime::profile::getString reads it, or
// nullopt when the file, the section or the entry is missing.
std::optional<std::string> cachedProfileValue(std::string_view file, std::string_view section,
                                              std::string_view entry);

// Forgets every cached value (the next reads go to the files again).
void forgetCachedProfileValues();

// While one of these exists, the pending change events are drained only by the first read, so
// an operation that reads several values checks the files once. Scopes may nest.
class ProfileReadScope {
  public:
    ProfileReadScope();
    ~ProfileReadScope();
    ProfileReadScope(const ProfileReadScope&) = delete;
    ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

}  // namespace warden::lingo
