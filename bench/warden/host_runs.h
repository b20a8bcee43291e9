// Measurements made in a freshly started host program (warden_host, host.cpp): each run starts
// the program in a table set's directory, with nothing of the set open in it, and reads back the
// nanoseconds it timed. A benchmark built on it takes manual time: one iteration is one run, and
// for a run that times many calls, the time of one call.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace warden::bench {

// Runs warden_host in `directory` (also $WINDIR) with `arguments`, on the scripted window
// backend with an empty script (a window that showed itself would fail the run); the nanoseconds
// it printed, or nothing when it failed (its reason goes to standard error).
std::optional<double> runHost(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments);

// The benchmark loop over host runs: each iteration one run, its time divided by `callsPerRun`.
void timeHostRuns(benchmark::State& state, const std::filesystem::path& directory,
                  const std::vector<std::string>& arguments, long callsPerRun = 1);

// A host program that works beside the measured ones until it is stopped (writing audit entries
// all the while, say). It has begun its work when the constructor returns: it printed its first
// line.
class BackgroundHost {
  public:
    BackgroundHost(const std::filesystem::path& directory,
                   const std::vector<std::string>& arguments);
    ~BackgroundHost();
    BackgroundHost(const BackgroundHost&) = delete;
    BackgroundHost& operator=(const BackgroundHost&) = delete;

    // Whether it started and began its work.
    bool running() const { return began_; }
    // Stops it (SIGTERM) and gives the number it printed last (how much work it did), or
    // nothing when it failed.
    std::optional<double> stop();

  private:
    pid_t child_ = 0;
    std::FILE* lines_ = nullptr;
    bool began_ = false;
};

// The number of runs per repetition that the host benchmarks take (manual time: each iteration
// is one program started), and the run name Google Benchmark gives such a benchmark.
inline constexpr int kHostRunsPerRepetition = 3;
std::string hostRunName(const std::string& benchmark);

}  // namespace warden::bench
