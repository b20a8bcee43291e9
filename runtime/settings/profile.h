// Profile (INI file) access with the semantics Windows programs expect, shared by every layer.
//
// Reading: section and entry names match without regard to ASCII letter case and the first
// match wins; blanks and tabs around names and values are dropped; a value wrapped in one pair of
// double quotes loses them; lines end in CR LF, LF or CR alone; a line whose first non-blank
// character is ';' is a comment; a line without '=' holds no entry; "key=" holds an empty value.
// A missing file, section or entry gives the caller's default. Any bytes are accepted (NUL bytes,
// binary data, very long lines, no final line end); they never crash or hang a read. A file is
// opened without blocking and read only when it is a regular file of at most kLargestProfile
// bytes; one that is there but cannot be read (a directory, a named pipe, a device, a link loop,
// a file too large, no permission) reads as empty, and readProblem() says why.
//
// Writing one entry keeps every other line of the file byte for byte; it replaces the value of
// the first matching entry, or adds the entry at the end of the first matching section, or adds
// the section at the end of the file, creating the file when needed.
//
// File names: a name without any '/' ("WIN.INI", "Warden.Ini") names a file in the system
// directory, as the Windows profile functions do; any other path is used as given. An existing
// file is found exactly first, then by a case-insensitive match of its name within its
// directory (directories.h, findFile).
//
// Repeated reads of an unchanged file do not parse it again, and a change completed before a
// read began (by this process, another thread or another process) always shows in that read.
// Freshness is kept on the reading thread, without a thread of its own:
// - A file on a local file system, named by an absolute path (or a bare name in an absolute
//   system directory), that is a regular file with one name or does not exist, is kept while no
//   change event of its directory names it (runtime/settings/directory_watch.h). Before each read
//   the pending events are taken without blocking; an event for another file of the directory
//   leaves it alone, and once a change has been read the file is served from memory again.
// - Any other file (network and FUSE file systems, relative paths, files reached through a
//   symbolic link or having a second hard link) is checked at every read by one stat() against
//   its identity (device, inode), size and modification and change times (nanoseconds), and is
//   parsed again while its change time lies within the last two seconds (file-system clocks can
//   be coarse). The change time is the kernel's own, so a modification time set to the future
//   does not keep a file from being trusted.
// What a watch cannot see: an ancestor directory of a watched file renamed, or a symbolic link
// to a directory on its path retargeted, while the program runs. All functions are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace warden::runtime::profile {

// The largest file read as a profile (4 MiB): nothing a profile holds needs more, and a larger
// one is refused rather than read whole.
inline constexpr std::size_t kLargestProfile = 4 * 1024 * 1024;

// Why `file` is there but cannot be read (as the reads above found it): "a directory", "a named
// pipe", "a device", "larger than 4194304 bytes" or the system's reason ("Permission denied",
// "Too many levels of symbolic links"); nothing when it can be read or is not there.
std::optional<std::string> readProblem(std::string_view file);

// The value of `entry` in `section` of `file`; nullopt when the file, the section or the entry
// is missing.
std::optional<std::string> find(std::string_view file, std::string_view section,
                                std::string_view entry);
// The same into `value`, whose storage is reused (a look-up repeated for ever makes no new text):
// true when the entry is there; `value` is left alone otherwise.
bool findInto(std::string_view file, std::string_view section, std::string_view entry,
              std::string& value);

// findInto(), and beside it whether `file` is there but cannot be read (readProblem() would say
// why), both from one look-up of the file.
bool findInto(std::string_view file, std::string_view section, std::string_view entry,
              std::string& value, bool& unreadable);

// A number that changes whenever a read makes a new parse of a file (one read for the first
// time, or again after a change), a write drops one, or a bare name comes to stand for another
// file (the system directory changed). A caller that has just read a file and finds the same
// number as when it last used a value derived from that file may use the value again: the file's
// parse has not been replaced since.
std::uint64_t generation();

// The value of `entry` in `section` of `file`, or `defaultValue` when there is none.
std::string getString(std::string_view file, std::string_view section, std::string_view entry,
                      std::string_view defaultValue);

// The value read as a number: optional blanks, an optional '-' or '+', then decimal digits up
// to the first non-digit ("12abc" is 12; a value that does not start with a number is 0).
// `defaultValue` when the entry is missing. Values beyond the 32-bit range are clamped.
int32_t getInt(std::string_view file, std::string_view section, std::string_view entry,
               int32_t defaultValue);

// The names of the entries of the first matching section, in file order, first spelling of
// each name only. Empty when the file or section is missing.
std::vector<std::string> entryNames(std::string_view file, std::string_view section);

// Writes `value` as the value of `entry` in `section` (see the file comment). A value with
// blanks at either end, or itself wrapped in double quotes, is written inside a pair of quotes
// so that reading gives it back exactly. Writes of one process run one at a time, and writers
// in different processes take turns by a lock on the file's directory (flock), so that no
// write is lost to another's rewrite; a write that does not get its turn within 5 seconds
// fails. `section` and `entry` must not be empty and, like `value`, must not hold CR, LF or
// NUL; `section` must not hold ']' and `entry` must not hold '=' or start with ';' or '['.
// Returns false when the arguments are refused or the file cannot be written; the file is then
// unchanged. The new contents replace the old file atomically (written beside it, then
// renamed), through a symbolic link to the file it names; the new file keeps the mode and group
// of the file it replaces (a writer outside that group gives the group no more than others
// had), and a new file gets 0666 less the umask.
bool writeString(std::string_view file, std::string_view section, std::string_view entry,
                 std::string_view value);

// While one of these exists on a thread, that thread's reads take the pending change events only
// at the first read, so an operation that reads several values checks the files once. Scopes
// nest.
class ReadScope {
  public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

}  // namespace warden::runtime::profile
