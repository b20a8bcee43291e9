// Files that are not what they seem; see hostile_files.h.
#include "tests/support/hostile_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace warden::test {

// Creates paths that are awkward to open or read, and runs a check on them under a time limit. The
// check runs in a forked child, so one that blocks for good, as on a pipe without a writer, can be
// killed while the test program goes on. The name functions label the kinds for error messages and
// for parameterized tests.
std::string hostileFileName(HostileFile kind) {
    switch (kind) {
        case HostileFile::NamedPipe:
            return "named pipe";
        case HostileFile::Directory:
            return "directory";
        case HostileFile::Device:
            return "device";
        case HostileFile::LinkLoop:
            return "link loop";
        case HostileFile::TooLarge:
            return "too large";
    }
    return {};
}

// Indexed by the enumerator's value, so the array must follow the order of the enum. GoogleTest
// allows no spaces in these names.
std::string hostileFileCaseName(const ::testing::TestParamInfo<HostileFile>& info) {
    static const char* const kNames[] = {"NamedPipe", "Directory", "Device", "LinkLoop",
                                         "TooLarge"};
    return kNames[static_cast<int>(info.param)];
}

// Every kind fails if the path already exists, which ends in the exception below. Only TooLarge
// uses largeSize.
void makeHostileFile(HostileFile kind, const std::string& path, std::size_t largeSize) {
    bool made = false;
    switch (kind) {
        case HostileFile::NamedPipe:
            made = mkfifo(path.c_str(), 0644) == 0;
            break;
        case HostileFile::Directory:
            made = mkdir(path.c_str(), 0755) == 0;
            break;
        case HostileFile::Device:
            // A link to a device that never reports an end of file.
            made = symlink("/dev/zero", path.c_str()) == 0;
            break;
        case HostileFile::LinkLoop:
            made = symlink(path.c_str(), path.c_str()) == 0;
            break;
        case HostileFile::TooLarge: {
            const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            // Growing the file leaves the write position at 0, so the section line lands at its
            // start and the rest reads as zeros.
            made = descriptor >= 0 && ftruncate(descriptor, static_cast<off_t>(largeSize)) == 0 &&
                   ::write(descriptor, "[Intl]\n", 7) == 7;
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            break;
        }
    }
    if (!made) {
        throw std::runtime_error("cannot make a " + hostileFileName(kind) + " at " + path);
    }
}

std::vector<HostileFile> allHostileFiles() {
    return {HostileFile::NamedPipe, HostileFile::Directory, HostileFile::Device,
            HostileFile::LinkLoop, HostileFile::TooLarge};
}

std::vector<HostileFile> hostileFilesOfAnySize() {
    return {HostileFile::NamedPipe, HostileFile::Directory, HostileFile::Device,
            HostileFile::LinkLoop};
}

BoundedRun runBounded(const std::function<bool()>& check, std::chrono::milliseconds limit) {
    // Empties the stdio buffers so that the child does not inherit pending output and print it
    // again.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        // Leaves without running the exit handlers and static destructors copied from the parent.
        _exit(check() ? 0 : 1);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Collects the killed child, which would otherwise remain as a zombie.
            waitpid(child, &status, 0);
            return BoundedRun::Hung;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal, such as a crash in the check, counts as Failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? BoundedRun::Passed : BoundedRun::Failed;
}

}  // namespace warden::test
