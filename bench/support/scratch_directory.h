// A directory of a benchmark's own for the files it makes: created under $TMPDIR, removed with
// everything in it when the object is destroyed (the fixtures that hold one live until exit).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace warden::bench {

class ScratchDirectory {
  public:
    // `name` starts the directory's name; the rest makes it unique.
    explicit ScratchDirectory(std::string_view name);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the directory.
    std::string file(std::string_view name) const { return (path_ / name).string(); }
    // Writes `contents` as the whole of `name` inside the directory; returns its path.
    std::string write(std::string_view name, std::string_view contents) const;

  private:
    std::filesystem::path path_;
};

}  // namespace warden::bench
