// Temporary directories and environment settings for tests; see temp_dir.h.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace warden::test {

// Changes a test's surroundings and puts them back in destructors: a uniquely named directory is
// deleted with its contents, while an environment variable or the current directory returns to the
// value saved at construction. The last two belong to the whole process, so nested guards must end
// in reverse order. Marker expansion stands apart and only rewrites text.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer with a terminating null.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents) const {
    const std::string target = file(name);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out) {
        throw std::runtime_error("cannot write " + target);
    }
    return target;
}

std::string TempDir::read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // The old value is copied before setenv, which may invalidate the pointer. The flag tells an
    // unset variable from an empty one, so the destructor can remove it again.
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadValue_) {
        setenv(name_.c_str(), oldValue_.c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string expandDirectoryMarkers(std::string text, const std::string& current,
                                   const std::string& system) {
    for (const auto& [marker, value] :
         {std::pair{std::string("{cur}"), current}, std::pair{std::string("{sys}"), system}}) {
        // The search restarts at the beginning after each replacement, so a value must not contain
        // its own marker. "{cur}/a {sys}/b" with "/c" and "/s" becomes "/c/a /s/b".
        for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

ScopedCurrentDirectory::ScopedCurrentDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    // previous_ is already saved here; if this throws, the destructor does not run and the
    // directory is unchanged.
    std::filesystem::current_path(directory);
}

ScopedCurrentDirectory::~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

}  // namespace warden::test
