// Fixtures for tests that touch the file system or the environment: a temporary directory
// removed with everything in it when the test ends, a scoped environment setting, and a scoped
// current directory.
#pragma once

#include <filesystem>
#include <string>

namespace warden::test {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the directory, as a string.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Writes `contents` to `name` inside the directory and returns its path.
    std::string write(const std::string& name, const std::string& contents) const;
    // The whole contents of a file.
    static std::string read(const std::string& path);

  private:
    std::filesystem::path path_;
};

// Sets an environment variable for the life of the object, restoring the old value after.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

// `text` with every "{cur}" replaced by `current` and every "{sys}" by `system`, for tables of
// cases that name files in a test's current and system directory.
std::string expandDirectoryMarkers(std::string text, const std::string& current,
                                   const std::string& system);

// Makes a directory the current directory for the life of the object.
class ScopedCurrentDirectory {
  public:
    explicit ScopedCurrentDirectory(const std::filesystem::path& directory);
    ~ScopedCurrentDirectory();
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

}  // namespace warden::test
