// Reading regular files without blocking; see regular_file.h.
#include "runtime/settings/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace warden::runtime {
namespace {

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISFIFO(mode)) {
        return "a named pipe";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

}  // namespace

std::string systemReason(int error) {
    return std::generic_category().message(error);
}

bool writeAll(int descriptor, std::string_view contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t count = ::write(descriptor, contents.data() + done, contents.size() - done);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

int openRegularFile(const std::string& path, struct stat& status, std::string& problem) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        problem = systemReason();
        return -1;
    }
    if (::fstat(descriptor, &status) != 0) {
        problem = systemReason();
        ::close(descriptor);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        problem = kindOf(status.st_mode);
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

std::optional<std::string> readRegularFile(const std::string& path, std::size_t largest,
                                           std::string& problem) {
    struct stat status {};
    const int descriptor = openRegularFile(path, status, problem);
    if (descriptor < 0) {
        return std::nullopt;
    }
    const std::string tooLarge = "larger than " + std::to_string(largest) + " bytes";
    if (static_cast<std::size_t>(status.st_size) > largest) {
        ::close(descriptor);
        problem = tooLarge;
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() > largest) {
                ::close(descriptor);
                problem = tooLarge;
                return std::nullopt;
            }
            bytes.resize(bytes.size() + 4096);  // the file grew meanwhile
        }
        const ssize_t count = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            problem = systemReason();
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
    bytes.resize(filled);
    if (filled > largest) {
        problem = tooLarge;
        return std::nullopt;
    }
    return bytes;
}

mode_t replacementMode(const struct stat& original, bool groupKept) {
    mode_t mode = original.st_mode & 07777;
    if (!groupKept) {
        const mode_t othersAsGroup = (mode & S_IRWXO) << 3;
        mode = (mode & ~(S_ISGID | S_IRWXG)) | (mode & othersAsGroup);
    }
    return mode;
}

bool giveReplacementAccess(int descriptor, const struct stat& original, mode_t allowed) {
    if (::fchown(descriptor, static_cast<uid_t>(-1), original.st_gid) != 0) {
        // The writer is outside that group: the file keeps his, and the mode narrows for it.
    }
    struct stat made {};
    if (::fstat(descriptor, &made) != 0) {
        return false;
    }
    return ::fchmod(descriptor,
                    replacementMode(original, made.st_gid == original.st_gid) & allowed) == 0;
}

}  // namespace warden::runtime
