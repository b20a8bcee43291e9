// The rules that find the security table set; see table_directory.h.
#include "store/table_directory.h"

#include "runtime/directories.h"
#include "runtime/profile.h"
#include "runtime/text.h"

namespace warden::store {
namespace {

// The value up to its first NUL byte, without the blanks around it.
std::string terminated(const std::string& value) {
    const std::string_view text(value.c_str());
    return std::string(runtime::trim(text));
}

}  // namespace

std::string wardenIniPath(std::string_view currentDirectory) {
    if (currentDirectory.empty()) {
        return {};
    }
    return runtime::findFile(withTrailingSeparator(currentDirectory) + std::string(kWardenIniName));
}

std::string readWardenEntry(std::string_view wardenIni, std::string_view currentDirectory,
                            std::string_view entry, HereRule here) {
    std::string value;
    if (!wardenIni.empty()) {
        value = terminated(runtime::profile::getString(wardenIni, kWardenSection, entry, ""));
        if (here == HereRule::CurrentDirectory && runtime::equalsIgnoringAsciiCase(value, kHere)) {
            value = std::string(currentDirectory);
        }
    }
    if (value.empty()) {
        value = terminated(
            runtime::profile::getString(runtime::winIniPath(), kWardenSection, entry, ""));
    }
    return value;
}

std::string withTrailingSeparator(std::string_view directory) {
    std::string result(directory);
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

std::string securityDirectory() {
    const std::string current = runtime::currentDirectory();
    std::string directory =
        readWardenEntry(wardenIniPath(current), current, kPathEntry, HereRule::CurrentDirectory);
    if (directory.empty()) {
        directory = runtime::systemDirectory();
    }
    return withTrailingSeparator(directory);
}

}  // namespace warden::store
