// The shared conventions of the command-line tools; see tool_usage.h.
#include "runtime/program/tool_usage.h"

#include <ostream>

namespace warden::runtime {
namespace {

// Every synopsis line after the first is indented under the first one's "usage: ".
void printUsage(const ToolDescription& tool, std::ostream& out) {
    std::string_view lines = tool.synopsis;
    bool first = true;
    while (!lines.empty()) {
        const std::size_t end = lines.find('\n');
        out << (first ? "usage: " : "       ") << lines.substr(0, end) << '\n';
        lines = end == std::string_view::npos ? std::string_view{} : lines.substr(end + 1);
        first = false;
    }
}

}  // namespace

std::string_view projectVersion() {
    return WARDEN_PROJECT_VERSION;
}

void printHelp(const ToolDescription& tool, std::ostream& out) {
    printUsage(tool, out);
    out << '\n' << tool.help;
}

void printVersion(const ToolDescription& tool, std::ostream& out) {
    out << tool.name << " (Warden) " << projectVersion() << '\n';
}

int usageError(const ToolDescription& tool, std::string_view problem, std::ostream& err) {
    err << tool.name << ": " << problem << '\n';
    printUsage(tool, err);
    err << "Try '" << tool.name << " --help' for more.\n";
    return kToolUsage;
}

}  // namespace warden::runtime
