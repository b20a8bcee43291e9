// The process's arguments as one text; see command_line.h. /proc/self/cmdline holds every
// argument followed by a NUL byte; the first one is the program name.
#include "runtime/program/command_line.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace warden::runtime {
namespace {

std::string readProcCommandLine() {
    std::string raw;
    const int file = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return raw;
    }
    std::array<char, 4096> buffer{};
    while (true) {
        const ssize_t count = ::read(file, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        raw.append(buffer.data(), static_cast<std::size_t>(count));
    }
    ::close(file);
    return raw;
}

}  // namespace

std::string commandLine() {
    const std::string raw = readProcCommandLine();
    const auto programEnd = raw.find('\0');
    if (programEnd == std::string::npos) {
        return {};
    }
    std::string arguments = raw.substr(programEnd + 1);
    if (!arguments.empty() && arguments.back() == '\0') {
        arguments.pop_back();
    }
    for (char& c : arguments) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return arguments;
}

}  // namespace warden::runtime
