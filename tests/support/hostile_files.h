// Files that are not what they seem, for the tests that every file the libraries open is opened
// without blocking and refused with a clear error: a named pipe (whose open would wait for a
// writer), a directory, a device, a symbolic link that loops, and a file larger than a reader
// takes. And a way to run a check that must not hang.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace warden::test {

enum class HostileFile { NamedPipe, Directory, Device, LinkLoop, TooLarge };

// "named pipe", "directory", ...; for messages.
std::string hostileFileName(HostileFile kind);
// "NamedPipe", "Directory", ...: the name of a test case of that kind.
std::string hostileFileCaseName(const ::testing::TestParamInfo<HostileFile>& info);

// Makes `path` (which must not exist) a file of that kind; TooLarge is a sparse regular file of
// `largeSize` bytes.
void makeHostileFile(HostileFile kind, const std::string& path, std::size_t largeSize = 0);

// Every kind, or every kind but TooLarge (for readers without a size bound).
std::vector<HostileFile> allHostileFiles();
std::vector<HostileFile> hostileFilesOfAnySize();

// The result of runBounded().
enum class BoundedRun { Passed, Failed, Hung };

// Runs `check` in a child process and waits for it at most `limit`: Passed or Failed by what
// `check` answered, Hung when it did not end in time (it is killed then).
BoundedRun runBounded(const std::function<bool()>& check,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace warden::test
