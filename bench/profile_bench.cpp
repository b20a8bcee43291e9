// A repeated read of an unchanged INI entry against one stat() of the same file: the cache's
// check is that one stat(), so the two should cost about the same. A read of a file whose times
// are too recent to be trusted shows what a parse on every read would cost.
#include <fcntl.h>
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
        recent_ = write("recent.ini");
        // Times in the future are never trusted, so every read of this file parses it again.
        const std::time_t later = std::time(nullptr) + 3600;
        const timespec future[2] = {{later, 0}, {later, 0}};
        utimensat(AT_FDCWD, recent_.c_str(), future, 0);
        // The change time of a file just written is too recent to be trusted; wait until the
        // cache may rely on it.
        struct stat status {};
        while (::stat(old_.c_str(), &status) == 0 &&
               status.st_ctim.tv_sec + 3 >= std::time(nullptr)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~ProfileFile() {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;

    const std::string& old() const { return old_; }
    const std::string& recent() const { return recent_; }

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
    std::string recent_;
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

void BM_ReadOfAnUntrustedFile(benchmark::State& state) {
    const std::string& path = profileFile().recent();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::runtime::profile::getString(path, "section20", "ENTRY12", "none"));
    }
}
BENCHMARK(BM_ReadOfAnUntrustedFile);

}  // namespace
