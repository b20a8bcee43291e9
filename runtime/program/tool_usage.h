// The conventions that the project's command-line tools share. "--help" prints the usage and
// what the tool does to standard output, "--version" prints "<tool> (Warden) <version>", and
// both end the tool with status 0 before it does anything else. A wrong argument prints what is
// wrong and the usage to standard error and ends the tool with status 2, also before it does
// anything. A failure of the work itself ends it with status 1 after saying why.
#pragma once

#include <iosfwd>
#include <string_view>

namespace warden::runtime {

inline constexpr int kToolDone = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsage = 2;

struct ToolDescription {
    std::string_view name;      // "wardmk2"
    std::string_view synopsis;  // the usage lines after "usage: ", one per form
    std::string_view help;      // what --help prints after the usage: the work, the options
};

// The release of the project's libraries and tools ("2.0.0").
std::string_view projectVersion();

// --help: the usage, an empty line and the help text.
void printHelp(const ToolDescription& tool, std::ostream& out);
// --version: "<name> (Warden) <version>".
void printVersion(const ToolDescription& tool, std::ostream& out);
// A wrong argument: "<name>: <problem>", the usage and a pointer to --help. Returns kToolUsage.
int usageError(const ToolDescription& tool, std::string_view problem, std::ostream& err);

}  // namespace warden::runtime
