// The log of looked-up texts; see text_log.h.
#include "runtime/text/text_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "runtime/text/text.h"

namespace warden::runtime {
namespace {

struct TextLog {
    std::optional<std::string> path;  // none: not logging
    std::set<std::tuple<std::string, std::string, std::string>, std::less<>> logged;
    std::mutex lock;
};

TextLog& textLog() {
    static TextLog log;
    static const bool started = [] {
        if (const char* path = std::getenv(kTextLogVariable); path != nullptr && *path != '\0') {
            log.path = path;
        }
        return true;
    }();
    static_cast<void>(started);
    return log;
}

}  // namespace

void logTextLookUp(std::string_view section, std::string_view key, std::string_view foundIn) {
    TextLog& log = textLog();
    if (!log.path) {
        return;
    }
    std::tuple<std::string, std::string, std::string> entry{trimRight(section), trimRight(key),
                                                            foundIn};
    const std::lock_guard guard(log.lock);
    if (!log.logged.insert(entry).second) {
        return;
    }
    const auto& [loggedSection, loggedKey, loggedLanguage] = entry;
    const std::string line = loggedSection + '\t' + loggedKey + '\t' + loggedLanguage + '\n';
    const int file = ::open(log.path->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        return;
    }
    [[maybe_unused]] const auto written = ::write(file, line.data(), line.size());
    ::close(file);
}

}  // namespace warden::runtime
