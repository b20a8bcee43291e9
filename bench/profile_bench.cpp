// A repeated read of an unchanged INI entry against one stat() of the same file, the check that a
// cache without a watch would make at every read.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/profile.h"

namespace {

// A profile the size of a small language file: 40 sections of 25 entries.
class ProfileFile {
  public:
    ProfileFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "warden-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        directory_ = pattern;
        old_ = write("old.ini");
    }
    ~ProfileFile() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::string& old() const { return old_; }

  private:
    std::string write(const std::string& name) const {
        const std::string path = (directory_ / name).string();
        std::ofstream out(path, std::ios::binary);
        for (int section = 0; section < 40; ++section) {
            out << "[Section" << section << "]\r\n";
            for (int entry = 0; entry < 25; ++entry) {
                out << "Entry" << entry << "=Value of entry " << entry << "\r\n";
            }
            out << "\r\n";
        }
        return path;
    }

    std::filesystem::path directory_;
    std::string old_;
};

const ProfileFile& profileFile() {
    static const ProfileFile file;
    return file;
}

void BM_StatOfTheFile(benchmark::State& state) {
    const std::string& path = profileFile().old();
    for (auto _ : state) {
        struct stat status {};
        benchmark::DoNotOptimize(::stat(path.c_str(), &status));
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(BM_StatOfTheFile);

void BM_ReadOfAnUnchangedEntry(benchmark::State& state) {
    const std::string& path = profileFile().old();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::runtime::profile::getString(path, "section20", "ENTRY12", "none"));
    }
}
BENCHMARK(BM_ReadOfAnUnchangedEntry);

}  // namespace
