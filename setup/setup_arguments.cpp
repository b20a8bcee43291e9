// wardmk2's command line; see setup_arguments.h. The arguments are read by hand rather than
// with getopt_long so that reading them twice in one process (the tests) needs no reset of
// libc's global state.
#include "setup/setup_arguments.h"

#include <ostream>
#include <string_view>

namespace warden::setup {

const runtime::ToolDescription kSetupTool{
    "wardmk2", "wardmk2 [--ini FILE]",
    "Creates the security table set of Warden (the container Wrdn with its tables) in the\n"
    "directory that the settings name, and opens a table set that is there already without\n"
    "changing it. Prints the directory it used and each table it created or found, then shows\n"
    "its window when a display is available.\n"
    "\n"
    "The directory is entry \"path\" of section [Warden] in Warden.Ini of the current\n"
    "directory (\"HERE\": the current directory), else in WIN.INI of the system directory,\n"
    "else the system directory itself ($WINDIR, or ~/.config/warden).\n"
    "\n"
    "Options:\n"
    "  --ini FILE   read \"path\" from FILE instead (\"HERE\": the directory of FILE)\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n"};

std::variant<SetupOptions, int> readSetupArguments(const std::vector<std::string>& arguments,
                                                   std::ostream& out, std::ostream& err) {
    SetupOptions options;
    bool iniGiven = false;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        if (argument == "--help") {
            runtime::printHelp(kSetupTool, out);
            return runtime::kToolDone;
        }
        if (argument == "--version") {
            runtime::printVersion(kSetupTool, out);
            return runtime::kToolDone;
        }
        std::string_view value;
        if (argument == "--ini") {
            if (index + 1 == arguments.size()) {
                return runtime::usageError(kSetupTool, "--ini needs a file name", err);
            }
            value = arguments[++index];
        } else if (argument.starts_with("--ini=")) {
            value = argument.substr(6);
        } else if (argument.starts_with("-")) {
            return runtime::usageError(kSetupTool, "unknown option '" + std::string(argument) + "'",
                                       err);
        } else {
            return runtime::usageError(kSetupTool,
                                       "unexpected argument '" + std::string(argument) + "'", err);
        }
        if (iniGiven) {
            return runtime::usageError(kSetupTool, "--ini given twice", err);
        }
        if (value.empty()) {
            return runtime::usageError(kSetupTool, "--ini needs a file name", err);
        }
        options.wardenIni = std::string(value);
        iniGiven = true;
    }
    return options;
}

}  // namespace warden::setup
