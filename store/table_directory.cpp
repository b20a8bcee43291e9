// The rules that find the security table set; see table_directory.h.
#include "store/table_directory.h"

#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>

#include "runtime/settings/directories.h"
#include "runtime/settings/profile.h"
#include "runtime/settings/regular_file.h"
#include "runtime/text/text.h"

namespace warden::store {
namespace {

// The value up to its first NUL byte, without the blanks around it.
std::string terminated(const std::string& value) {
    // The view is built from c_str(), so it ends at the first NUL whatever value.size() says.
    // Trimming follows the cut and so also removes blanks that stood before the NUL: "ab \0cd"
    // gives "ab".
    const std::string_view text(value.c_str());
    return std::string(runtime::trim(text));
}

}  // namespace

SettingsFile chooseSettingsFile(std::string_view named) {
    // Filled on the first call, even one that passes a name, and kept from then on; a later change
    // of the environment has no effect. The text is copied because getenv's buffer belongs to the
    // environment.
    static const std::string fromEnvironment = [] {
        const char* value = std::getenv(kWardenIniVariable);
        return value == nullptr ? std::string{} : std::string(value);
    }();
    SettingsFile settings;
    settings.named = named.empty() ? fromEnvironment : std::string(named);
    const std::string current = runtime::currentDirectory();
    // With no name from either source, `problem` stays empty even when the directory holds no
    // Warden.Ini.
    if (settings.named.empty()) {
        settings.path = wardenIniPath(current);
        settings.hereDirectory = current;
        return settings;
    }
    std::error_code error;
    // The error_code forms do not throw, so a bad name ends up in `problem`. The first check that
    // fails decides the text.
    const std::filesystem::path file = std::filesystem::absolute(settings.named, error);
    if (error) {
        settings.problem = error.message();
    } else if (!std::filesystem::exists(file, error)) {
        settings.problem = "no such file";
    } else if (!std::filesystem::is_regular_file(file, error)) {
        settings.problem = "not a file";
    } else if (::access(file.c_str(), R_OK) != 0) {
        settings.problem = runtime::systemReason();
    }
    // Both are filled even when a check failed, so an empty `problem`, not a filled path, tells
    // that the file can be read.
    settings.path = file.string();
    settings.hereDirectory = file.parent_path().string();
    return settings;
}

std::string wardenIniPath(std::string_view currentDirectory) {
    if (currentDirectory.empty()) {
        return {};
    }
    return runtime::findFile(withTrailingSeparator(currentDirectory) + std::string(kWardenIniName));
}

WardenEntry findWardenEntry(std::string_view wardenIni, std::string_view currentDirectory,
                            std::string_view entry, HereRule here) {
    WardenEntry found;
    if (!wardenIni.empty()) {
        found.value = terminated(runtime::profile::getString(wardenIni, kWardenSection, entry, ""));
        // The value is already trimmed, so " here " matches too. When `currentDirectory` is empty
        // the value turns blank and the WIN.INI step below takes over.
        if (here == HereRule::CurrentDirectory &&
            runtime::equalsIgnoringAsciiCase(found.value, kHere)) {
            found.value = std::string(currentDirectory);
        }
        found.file = std::string(wardenIni);
    }
    // A blank entry counts as a missing one. `file` is overwritten here, so it names the source
    // that was asked last.
    if (found.value.empty()) {
        found.file = runtime::winIniPath();
        found.value =
            terminated(runtime::profile::getString(found.file, kWardenSection, entry, ""));
    }
    if (found.value.empty()) {
        found.file.clear();
    }
    return found;
}

std::string readWardenEntry(std::string_view wardenIni, std::string_view currentDirectory,
                            std::string_view entry, HereRule here) {
    return findWardenEntry(wardenIni, currentDirectory, entry, here).value;
}

std::string withTrailingSeparator(std::string_view directory) {
    std::string result(directory);
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

WardenEntry chooseSecurityDirectory(std::string_view wardenIni, std::string_view hereDirectory) {
    WardenEntry directory =
        findWardenEntry(wardenIni, hereDirectory, kPathEntry, HereRule::CurrentDirectory);
    if (directory.value.empty()) {
        directory.value = runtime::systemDirectory();
    }
    // Added after the choice, so a value from either file and the system directory alike can have
    // a file name appended.
    directory.value = withTrailingSeparator(directory.value);
    return directory;
}

std::string securityDirectory() {
    // Worked out anew on each call: without WARDEN_INI, a change of the current directory can
    // change the answer.
    const SettingsFile settings = chooseSettingsFile({});
    return chooseSecurityDirectory(settings.path, settings.hereDirectory).value;
}

std::optional<std::uint32_t> parseKey(std::string_view value, std::uint32_t builtIn) {
    const std::string_view text = runtime::trim(value);
    if (text.empty()) {
        return builtIn;
    }
    int base = 10;
    std::string_view digits = text;
    // "0x" alone has only two characters, so it is read as decimal, stops at the "x" and is
    // refused below. "0x1F" gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    std::uint32_t key = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), key, base);
    // The whole text must be used up: "12a" stops early and "4294967296" overflows, so both give
    // nothing. A sign is refused as well, since from_chars takes none for an unsigned type.
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return key;
}

}  // namespace warden::store
