// The process's arguments as one text; see command_line.h. /proc/self/cmdline holds every
// argument followed by a NUL byte; the first one is the program name.
#include "runtime/command_line.h"

#include <fstream>
#include <iterator>

namespace warden::runtime {

std::string commandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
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
