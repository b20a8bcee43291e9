// The command lines of the administration tools: "<tool> [OPTION...] COMMAND [ARGUMENT...]
// [OPTION...]", with the options every command takes (--ini, --verbose, --as, --password-fd,
// --help, --version) and each command's own. An option's value follows it or is joined to it
// with "="; options may stand anywhere after the tool's name.
//
// Invariants: reading the arguments touches nothing; a wrong argument is a UsageFailure (exit
// status 2), a failure of the work a ToolFailure (exit status 1).
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace warden::admin {

// The work cannot be done: the tool says why on standard error and ends with status 1.
class ToolFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments are wrong: the tool says why, shows its usage and ends with status 2.
class UsageFailure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string name;       // "--area"
    std::string valueName;  // "NAME"; empty for a flag
    bool repeatable = false;
};

struct CommandSpec {
    std::string name;  // "users"
    std::vector<OptionSpec> options;
    // The arguments after the command's name that are no options, e.g. {"LOGIN"}.
    std::vector<std::string> arguments;
    // Whether every argument named must be given.
    bool argumentsRequired = true;
};

// The options every command takes.
const std::vector<OptionSpec>& commonOptions();

struct Invocation {
    std::string command;
    std::vector<std::string> arguments;
    std::map<std::string, std::vector<std::string>> options;  // a flag holds one empty value
    bool help = false;
    bool version = false;

    bool has(std::string_view option) const;
    // The value of an option given at most once; nothing when it was not given.
    std::optional<std::string> value(std::string_view option) const;
    const std::vector<std::string>& values(std::string_view option) const;
    // The value of an option the command cannot do without.
    std::string required(std::string_view option) const;
};

// Reads the arguments (after the program's name) against the commands.
Invocation readInvocation(const std::vector<std::string>& arguments,
                          const std::vector<CommandSpec>& commands);

// A whole number of the 32-bit range written in decimal, or with "0x" in hexadecimal; nothing
// for anything else.
std::optional<std::int64_t> parseNumber(std::string_view text);

}  // namespace warden::admin
