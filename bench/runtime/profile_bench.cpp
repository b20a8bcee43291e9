// The profile layer's cached read of an unchanged INI entry against one stat() of the same file:
// the stat() is the least a read must do that checks the file itself at every call, so the
// cache's own check (one look at the directory watch) must cost no more than that.
#include <sys/stat.h>

#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/figures.h"
#include "bench/support/scratch_directory.h"
#include "runtime/settings/profile.h"

namespace {

using warden::bench::Figure;
using warden::bench::ScratchDirectory;

// A profile the size of a small language file: 40 sections of 25 entries.
struct ProfileFile {
    ProfileFile() {
        std::string contents;
        for (int section = 0; section < 40; ++section) {
            contents += "[Section" + std::to_string(section) + "]\r\n";
            for (int entry = 0; entry < 25; ++entry) {
                contents += "Entry" + std::to_string(entry) + "=Value of entry " +
                            std::to_string(entry) + "\r\n";
            }
            contents += "\r\n";
        }
        path = directory.write("settings.ini", contents);
    }

    ScratchDirectory directory{"warden-profile-bench"};
    std::string path;
};

const ProfileFile& profileFile() {
    static const ProfileFile file;
    return file;
}

// Anchor: one stat() of the file, nothing else.
void StatOfTheFile(benchmark::State& state) {
    const std::string& path = profileFile().path;
    for (auto _ : state) {
        struct stat status {};
        benchmark::DoNotOptimize(::stat(path.c_str(), &status));
        benchmark::DoNotOptimize(status);
    }
}
BENCHMARK(StatOfTheFile);

void ReadOfAnUnchangedEntry(benchmark::State& state) {
    const std::string& path = profileFile().path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            warden::runtime::profile::getString(path, "section20", "ENTRY12", "none"));
    }
}
BENCHMARK(ReadOfAnUnchangedEntry);

WARDEN_FIGURE(Figure("INI read of an unchanged entry", "ReadOfAnUnchangedEntry")
                  .against("StatOfTheFile", "one stat() of the file")
                  .atMost(1.2));

}  // namespace
