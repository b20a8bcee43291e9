// Current and system directory and letter-case-tolerant file look-up; see directories.h.
#include "runtime/settings/directories.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "runtime/text/text.h"

namespace warden::runtime {
namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string{};
}

std::string homeDirectory() {
    std::string home = environment("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

std::string currentDirectory() {
    std::error_code error;
    const auto path = std::filesystem::current_path(error);
    return error ? std::string{} : withoutTrailingSlashes(path.string());
}

std::string systemDirectory() {
    if (std::string windir = environment("WINDIR"); !windir.empty()) {
        return withoutTrailingSlashes(std::move(windir));
    }
    return userConfigurationDirectory();
}

std::string userConfigurationDirectory() {
    if (std::string config = environment("XDG_CONFIG_HOME"); !config.empty() && config[0] == '/') {
        return joinPath(config, "warden");
    }
    return joinPath(joinPath(homeDirectory(), ".config"), "warden");
}

std::string winIniPath() {
    return findFile(joinPath(systemDirectory(), "WIN.INI"));
}

std::string findFile(std::string_view path) {
    std::string exact(path);
    if (exact.empty() || exists(exact)) {
        return exact;
    }
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
    if (name.empty()) {
        return exact;
    }
    std::error_code error;
    std::filesystem::directory_iterator entries(
        directory.empty() ? std::filesystem::path(".") : std::filesystem::path(directory), error);
    for (const std::filesystem::directory_iterator end; !error && entries != end;
         entries.increment(error)) {
        const std::string candidate = entries->path().filename().string();
        if (equalsIgnoringAsciiCase(candidate, name)) {
            return std::string(directory) + candidate;
        }
    }
    return exact;
}

std::string joinPath(std::string_view directory, std::string_view name) {
    if (directory.empty()) {
        return std::string(name);
    }
    std::string joined(directory);
    if (joined.back() != '/') {
        joined += '/';
    }
    while (!name.empty() && name.front() == '/') {
        name.remove_prefix(1);
    }
    joined += name;
    return joined;
}

}  // namespace warden::runtime
