// Peak resident memory of a program that uses the library for a long time (memory_probe.cpp):
// it logs in as an Operator and calls WD_ALLOWED over 1,000 procedure names, then logs in as a
// Supervisor and scrolls the user browse through every user, their level and workgroup records
// present so that the scroll writes nothing.
// Run with 10,000 calls and users, and with 100,000: the peak must not grow with the calls or
// the users beyond the caches' bounds (the procedure numbers: at most 32,768 names; the INI
// files: at most 64 parsed files; the user browse: one page of entries).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/support/figures.h"
#include "bench/warden/table_set.h"

extern char** environ;

namespace {

using warden::bench::BenchTableSet;
using warden::bench::Figure;

// SALES with 1,000 procedures and `users` users.
BenchTableSet& usersSet(int users) {
    if (users == 10000) {
        static BenchTableSet tenThousand("warden-memory-10000",
                                         {.procedures = 1000, .users = 10000});
        return tenThousand;
    }
    static BenchTableSet hundredThousand("warden-memory-100000",
                                         {.procedures = 1000, .users = 100000});
    return hundredThousand;
}

// Runs the probe in the set's directory; its three numbers, or nothing when it failed.
bool runProbe(const BenchTableSet& set, long calls, long users, long (&peaks)[3]) {
    int output[2];
    if (pipe(output) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        if (chdir(set.directory().c_str()) != 0) {
            _exit(126);
        }
        setenv("WINDIR", set.directory().c_str(), 1);
        const std::string callsText = std::to_string(calls);
        const std::string usersText = std::to_string(users);
        execl(WARDEN_MEMORY_PROBE, WARDEN_MEMORY_PROBE, callsText.c_str(), usersText.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(output[1]);
    FILE* lines = fdopen(output[0], "r");
    const bool read =
        lines != nullptr && std::fscanf(lines, "%ld %ld %ld", &peaks[0], &peaks[1], &peaks[2]) == 3;
    if (lines != nullptr) {
        std::fclose(lines);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void PeakResidentMemory(benchmark::State& state) {
    const long count = state.range(0);
    BenchTableSet& set = usersSet(static_cast<int>(count));
    for (auto _ : state) {
        long peaks[3] = {};
        if (!runProbe(set, count, count, peaks)) {
            return state.SkipWithError("the probe failed");
        }
        state.counters["peak_KiB_to_login"] = static_cast<double>(peaks[0]);
        state.counters["KiB_grown_in_calls"] = static_cast<double>(peaks[1]);
        state.counters["KiB_grown_in_scroll"] = static_cast<double>(peaks[2]);
    }
}
BENCHMARK(PeakResidentMemory)->ArgName("calls_and_users")->Arg(10000)->Arg(100000)->Iterations(1);

WARDEN_FIGURE(Figure("peak resident memory, 10,000 WD_ALLOWED calls, 10,000 users scrolled",
                     "PeakResidentMemory/calls_and_users:10000/iterations:1")
                  .showing({"peak_KiB_to_login", "KiB_grown_in_calls", "KiB_grown_in_scroll"}));
WARDEN_FIGURE(Figure("… 100,000 calls, 100,000 users scrolled",
                     "PeakResidentMemory/calls_and_users:100000/iterations:1")
                  .showing({"peak_KiB_to_login", "KiB_grown_in_calls", "KiB_grown_in_scroll"}));

}  // namespace
