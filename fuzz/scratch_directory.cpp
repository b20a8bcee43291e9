// The fuzzer's own directory; see scratch_directory.h.
#include "fuzz/scratch_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace warden::fuzz {
namespace {

// Keeps one process-wide path in a function-local static. An empty path means that the directory
// has not been made yet.
std::filesystem::path& root() {
    static std::filesystem::path path;
    return path;
}

void removeRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(root(), ignored);
}

}  // namespace

const std::filesystem::path& scratchDirectory(std::string_view name) {
    // Later calls return the first directory, whatever name they pass.
    if (root().empty()) {
        root() = std::filesystem::temp_directory_path() /
                 (std::string(name) + "." + std::to_string(getpid()));
        std::filesystem::create_directories(root());
        // Registered after the static path was constructed, so at exit the handler runs before
        // that path is destroyed.
        std::atexit(removeRoot);
    }
    return root();
}

void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace warden::fuzz
