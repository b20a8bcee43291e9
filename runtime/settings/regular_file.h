// Reading files that must be regular files (settings, scripts, pictures) so that no file can
// hold a program up: the file is opened without blocking (a named pipe without a writer or a
// device would otherwise be waited for, possibly for good), and read only when it is a regular
// file of a size the reader accepts. Every refusal says why. And the mode of a file written to
// replace another, so that the new file is open to no one the old one was not.
#pragma once

#include <cerrno>

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace warden::runtime {

// Opens `path` for reading without blocking; the descriptor (close it) when it is a regular file,
// with its status in `status`; -1 otherwise, with `problem` saying why: "a directory", "a named
// pipe", "a device", "a socket", or the system's reason ("No such file or directory", "Too many
// levels of symbolic links", "Permission denied").
int openRegularFile(const std::string& path, struct stat& status, std::string& problem);

// The whole contents of the regular file at `path` when it holds at most `largest` bytes;
// nothing otherwise, with `problem` saying why (as above, or "larger than N bytes").
std::optional<std::string> readRegularFile(const std::string& path, std::size_t largest,
                                           std::string& problem);

// A system call's reason for failing, in words ("Permission denied"): of `error`, by default
// the errno of the last failed call.
std::string systemReason(int error = errno);

// Writes all of `contents` to `descriptor`, again after an interrupted or partial write. False
// when a write fails (errno tells why).
bool writeAll(int descriptor, std::string_view contents);

// The mode for a file that replaces the file of status `original`: the original's mode, except
// when the new file could not be given the original's group (`groupKept` false; its writer is
// not a member). The group bits then apply to another group, so they keep only what every
// user had (the bits for others), and the set-group-id bit goes.
mode_t replacementMode(const struct stat& original, bool groupKept);

// Gives the open file `descriptor`, made to replace the file of status `original`, that file's
// group (when its writer may: a writer outside the group keeps his own) and then the mode
// replacementMode() allows for the group it got, within `allowed`. True when the mode was set.
bool giveReplacementAccess(int descriptor, const struct stat& original, mode_t allowed = 07777);

}  // namespace warden::runtime
