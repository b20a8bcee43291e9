// Reading files that must be regular files (settings, scripts, pictures) so that no file can
// hold a program up: the file is opened without blocking (a named pipe without a writer or a
// device would otherwise be waited for, possibly for good), and read only when it is a regular
// file of a size the reader accepts. Every refusal says why.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <string>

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

}  // namespace warden::runtime
