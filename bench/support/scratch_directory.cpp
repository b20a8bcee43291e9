// A benchmark's own directory; see scratch_directory.h.
#include "bench/support/scratch_directory.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

namespace warden::bench {

// Creates a uniquely named directory, writes files into it for the benchmarks and deletes the
// whole tree on destruction.
ScratchDirectory::ScratchDirectory(std::string_view name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    // mkdtemp() replaces the X's in place, so pattern must be writable and afterwards holds the
    // real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a directory under " + pattern);
    }
    path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    // The error_code overload reports failures without throwing, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(std::string_view name, std::string_view contents) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed open also shows here.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
    return path;
}

}  // namespace warden::bench
