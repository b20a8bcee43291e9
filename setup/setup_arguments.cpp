// wardmk2's command line; see setup_arguments.h. The arguments are read by hand rather than
// with getopt_long so that reading them twice in one process (the tests) needs no reset of
// libc's global state.
#include "setup/setup_arguments.h"

#include <ostream>
#include <string_view>

namespace warden::setup {

// Turns wardmk2's arguments into a SetupOptions, or into an exit status when they end the program.
// One pass from left to right handles --help, --version and --protect itself and finds the options
// with a value in a small table that points into the result. Rules between options are checked
// after the pass, so their order on the command line is free. This description supplies the text
// for help, version and usage errors.
const runtime::ToolDescription kSetupTool{
    "wardmk2",
    "wardmk2 [--ini FILE] [--group NAME | --protect [--owner-role ROLE] [--station-role ROLE]]",
    "Creates the security table set of Warden (the container Wrdn with its tables) in the\n"
    "directory that the settings name, and opens a table set that is there already without\n"
    "changing it. Prints the directory it used and each table it created or found, then shows\n"
    "its window when a display is available.\n"
    "\n"
    "The directory is entry \"path\" of section [Warden] in Warden.Ini of the current\n"
    "directory (\"HERE\": the current directory), else in WIN.INI of the system directory,\n"
    "else the system directory itself ($WINDIR, or ~/.config/warden).\n"
    "\n"
    "The table set is one user's or one group's, never everyone's: without --group its files\n"
    "are made 0600 for the user who runs wardmk2 (and a directory it makes 0700).\n"
    "\n"
    "Options:\n"
    "  --ini FILE     read \"path\" from FILE instead (\"HERE\": the directory of FILE)\n"
    "  --group NAME   share the table set with the users of group NAME: its directory gets\n"
    "                 the group and the set-group-id bit, its files the group and mode 0660\n"
    "  --protect      on PostgreSQL: make the table set protected, so that its server checks\n"
    "                 the passwords and the rights and the stations change nothing directly\n"
    "                 (the roles must exist first: see docs/security.md)\n"
    "  --owner-role ROLE    the role that owns a protected table set (default\n"
    "                 warden_<database>_<schema>_owner)\n"
    "  --station-role ROLE  the role granted to the stations' login roles (default\n"
    "                 warden_<database>_<schema>_station)\n"
    "  --help         print this text and exit\n"
    "  --version      print the version and exit\n"
    "\n"
    "Exit status: 0 done, 1 failed, 2 wrong arguments.\n"};

std::variant<SetupOptions, int> readSetupArguments(const std::vector<std::string>& arguments,
                                                   std::ostream& out, std::ostream& err) {
    SetupOptions options;
    // One row per option that takes a value. The pointer leads into the local options, so a row is
    // of use only during this call; a new option of this kind needs just a new row.
    struct Option {
        std::string_view name;
        std::string_view needs;  // what a value must be, for the message
        std::string* value;
        bool given = false;
    };
    Option known[] = {{"--ini", "a file name", &options.wardenIni},
                      {"--group", "a group name", &options.group},
                      {"--owner-role", "a role name", &options.ownerRole},
                      {"--station-role", "a role name", &options.stationRole}};
    // Starts at 0, so the vector must not hold the program's name: it would be refused as an
    // unexpected argument.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string_view argument = arguments[index];
        // Ends the run at once: "--help --bogus" prints the help, while "--bogus --help" fails at
        // the first word.
        if (argument == "--help") {
            runtime::printHelp(kSetupTool, out);
            return runtime::kToolDone;
        }
        if (argument == "--version") {
            runtime::printVersion(kSetupTool, out);
            return runtime::kToolDone;
        }
        // Takes no value: "--protect=x" matches nothing here or in the table and ends as an
        // unknown option.
        if (argument == "--protect") {
            if (options.protect) {
                return runtime::usageError(kSetupTool, "--protect given twice", err);
            }
            options.protect = true;
            continue;
        }
        Option* option = nullptr;
        std::string_view value;
        for (Option& candidate : known) {
            if (argument == candidate.name) {
                // Without this check the ++index below would read past the end of the vector.
                if (index + 1 == arguments.size()) {
                    return runtime::usageError(
                        kSetupTool,
                        std::string(candidate.name) + " needs " + std::string(candidate.needs),
                        err);
                }
                option = &candidate;
                // The next argument is taken whatever it looks like: "--ini --group" names a file
                // "--group".
                value = arguments[++index];
            } else if (argument.starts_with(std::string(candidate.name) + "=")) {
                option = &candidate;
                // Skips the name and the "=": for "--ini=a=b" that is 5 + 1 characters, which
                // leaves "a=b".
                value = argument.substr(candidate.name.size() + 1);
            }
        }
        if (option == nullptr) {
            return runtime::usageError(
                kSetupTool,
                (argument.starts_with("-") ? "unknown option '" : "unexpected argument '") +
                    std::string(argument) + "'",
                err);
        }
        // Counts both spellings together, so "--ini a --ini=b" is refused too.
        if (option->given) {
            return runtime::usageError(kSetupTool, std::string(option->name) + " given twice", err);
        }
        // An empty value means "not given" in SetupOptions; let through, "--group=" would quietly
        // make a set for one user alone.
        if (value.empty()) {
            return runtime::usageError(
                kSetupTool, std::string(option->name) + " needs " + std::string(option->needs),
                err);
        }
        *option->value = std::string(value);
        option->given = true;
    }
    // Non-empty is the same as given here, since empty values were refused above.
    if (!options.protect && (!options.ownerRole.empty() || !options.stationRole.empty())) {
        return runtime::usageError(kSetupTool, "--owner-role and --station-role need --protect",
                                   err);
    }
    if (options.protect && !options.group.empty()) {
        return runtime::usageError(kSetupTool, "--protect and --group exclude each other", err);
    }
    return options;
}

}  // namespace warden::setup
