// The current directory, the system directory (the "Windows directory" of the programs this
// runtime hosts) with its WIN.INI, and file-name look-up that tolerates letter case.
//
// The system directory is $WINDIR when set and not empty, else $XDG_CONFIG_HOME/warden, else
// ~/.config/warden ($HOME, or the password database's home directory). Paths are plain strings
// with '/' separators and carry no trailing '/' (except the root "/"). Nothing here creates a
// directory.
#pragma once

#include <string>
#include <string_view>

namespace warden::runtime {

// The working directory of the process; empty when it cannot be read.
std::string currentDirectory();

// The system directory (see the file comment), read from the environment on every call.
std::string systemDirectory();

// The user's own configuration directory for Warden: $XDG_CONFIG_HOME/warden, else
// ~/.config/warden, whatever $WINDIR says.
std::string userConfigurationDirectory();

// The path of WIN.INI in the system directory, looked up with findFile.
std::string winIniPath();

// `path` when a file or directory of that name exists; otherwise the first entry of the
// directory part of `path` (in directory order) whose name equals the last component of `path`
// without regard to ASCII letter case; otherwise `path` unchanged. Only the last component is
// matched loosely.
std::string findFile(std::string_view path);

// `directory` and `name` joined by exactly one '/'. An empty `directory` gives `name`.
std::string joinPath(std::string_view directory, std::string_view name);

}  // namespace warden::runtime
