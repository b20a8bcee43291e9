// The command lines of the administration tools; see invocation.h. Read by hand, as wardmk2
// reads its own, so that reading twice in one process needs no reset of libc's state.
#include "admin/invocation.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace warden::admin {

const std::vector<OptionSpec>& commonOptions() {
    // Static, so the pointers into this list that readInvocation works with stay valid.
    static const std::vector<OptionSpec> options{
        {"--ini", "FILE", false},      {"--verbose", "", false}, {"--as", "LOGIN", false},
        {"--password-fd", "N", false}, {"--help", "", false},    {"--version", "", false}};
    return options;
}

bool Invocation::has(std::string_view option) const {
    return options.find(std::string(option)) != options.end();
}

// For a flag that was given this is an empty string, not nothing, because a flag is stored with
// one empty value. For a repeatable option it is the first value.
std::optional<std::string> Invocation::value(std::string_view option) const {
    const auto found = options.find(std::string(option));
    if (found == options.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second.front();
}

const std::vector<std::string>& Invocation::values(std::string_view option) const {
    // Lets the function return a reference even when the option is absent; the caller gets a
    // lasting empty list.
    static const std::vector<std::string> none;
    const auto found = options.find(std::string(option));
    return found == options.end() ? none : found->second;
}

std::string Invocation::required(std::string_view option) const {
    const auto given = value(option);
    if (!given) {
        throw UsageFailure(command + " needs " + std::string(option));
    }
    return *given;
}

// Goes through the arguments once, from left to right. The first one that is no option names the
// command, and later ones are its arguments. A command's own options are known only from that
// point on; before it, just the common ones are.
Invocation readInvocation(const std::vector<std::string>& arguments,
                          const std::vector<CommandSpec>& commands) {
    Invocation invocation;
    const CommandSpec* command = nullptr;
    // Captures `command` by reference, so the same lambda also finds the command's options once
    // the loop has set it.
    const auto findOption = [&](std::string_view name) -> const OptionSpec* {
        for (const OptionSpec& option : commonOptions()) {
            if (option.name == name) {
                return &option;
            }
        }
        if (command != nullptr) {
            for (const OptionSpec& option : command->options) {
                if (option.name == name) {
                    return &option;
                }
            }
        }
        return nullptr;
    };
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.starts_with("--")) {
            const std::size_t equals = argument.find('=');
            // Without "=" the position is npos and the whole argument is the name. "--as=anna"
            // splits into "--as" and "anna".
            const std::string name = argument.substr(0, equals);
            const OptionSpec* option = findOption(name);
            if (option == nullptr) {
                throw UsageFailure("unknown option '" + name + "'" +
                                   (command ? " for " + command->name : std::string{}));
            }
            std::string value;
            if (option->valueName.empty()) {
                if (equals != std::string::npos) {
                    throw UsageFailure(name + " takes no value");
                }
            } else if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (index + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, even if it starts with "--",
                // and the loop skips it.
                value = arguments[++index];
            } else {
                throw UsageFailure(name + " needs " + option->valueName);
            }
            // Refuses "--as=" as well as a separate empty argument, so a stored value of an option
            // that takes one is never empty.
            if (!option->valueName.empty() && value.empty()) {
                throw UsageFailure(name + " needs " + option->valueName);
            }
            auto& values = invocation.options[name];
            // Flags fall under this too: a second --verbose is refused unless its specification
            // says repeatable.
            if (!values.empty() && !option->repeatable) {
                throw UsageFailure(name + " given twice");
            }
            values.push_back(value);
            invocation.help = invocation.help || name == "--help";
            invocation.version = invocation.version || name == "--version";
            continue;
        }
        if (command == nullptr) {
            const auto found =
                std::find_if(commands.begin(), commands.end(),
                             [&](const CommandSpec& c) { return c.name == argument; });
            if (found == commands.end()) {
                throw UsageFailure("unknown command '" + argument + "'");
            }
            command = &*found;
            invocation.command = argument;
            continue;
        }
        if (invocation.arguments.size() >= command->arguments.size()) {
            throw UsageFailure("unexpected argument '" + argument + "'");
        }
        invocation.arguments.push_back(argument);
    }
    // Help and version need no command and no complete arguments, so they leave before those
    // checks. A wrong option met in the loop has been refused already.
    if (invocation.help || invocation.version) {
        return invocation;
    }
    if (command == nullptr) {
        throw UsageFailure("no command given");
    }
    if (command->argumentsRequired && invocation.arguments.size() < command->arguments.size()) {
        // The count of arguments given is also the index of the first one missing: with none given
        // for {"LOGIN"} the message names LOGIN.
        throw UsageFailure(command->name + " needs " +
                           command->arguments[invocation.arguments.size()]);
    }
    return invocation;
}

std::optional<std::int64_t> parseNumber(std::string_view text) {
    int base = 10;
    bool negative = false;
    if (text.starts_with("-")) {
        negative = true;
        text.remove_prefix(1);
    }
    // Needs a digit after the prefix: a bare "0x" is read as decimal, stops at the "x" and is
    // refused below. The sign is taken off first, so "-0x10" gives -16.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be used up, so "12a" gives nothing, and neither does a leading "+".
    // 4294967295 is the largest value taken; 4294967296 is refused.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        value > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace warden::admin
