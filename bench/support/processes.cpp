// The processes of a benchmark; see processes.h. The gate is a pipe that the parent writes one
// byte per child into; each child writes its numbers as one line into a second pipe.
#include "bench/support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <vector>

namespace warden::bench {

ProcessRun runProcesses(int count, const ProcessWork& work) {
    ProcessRun run;
    int gate[2];
    int report[2];
    if (pipe(gate) != 0) {
        run.failed = true;
        return run;
    }
    if (pipe(report) != 0) {
        close(gate[0]);
        close(gate[1]);
        run.failed = true;
        return run;
    }
    std::vector<pid_t> workers;
    for (int worker = 0; worker < count; ++worker) {
        const pid_t child = fork();
        if (child > 0) {
            workers.push_back(child);
        }
        if (child == 0) {
            close(gate[1]);
            close(report[0]);
            std::string line;
            try {
                const auto waitAtGate = [&] {
                    char go = 0;
                    return read(gate[0], &go, 1) == 1;
                };
                for (const long number : work(worker, waitAtGate)) {
                    line += std::to_string(number) + " ";
                }
                line += "\n";
            } catch (...) {
                line.clear();
            }
            _exit(write(report[1], line.data(), line.size()) < 0 ? 1 : 0);
        }
    }
    close(gate[0]);
    close(report[1]);
    const auto started = std::chrono::steady_clock::now();
    const std::string go(static_cast<std::size_t>(count), 'g');
    run.failed = write(gate[1], go.data(), go.size()) != static_cast<ssize_t>(go.size());
    close(gate[1]);
    FILE* lines = fdopen(report[0], "r");
    char buffer[512];
    while (lines != nullptr && std::fgets(buffer, sizeof buffer, lines) != nullptr) {
        std::istringstream numbers(buffer);
        std::vector<long> reported;
        for (long number = 0; numbers >> number;) {
            reported.push_back(number);
        }
        if (!reported.empty()) {
            run.reports.push_back(std::move(reported));
        }
    }
    if (lines != nullptr) {
        std::fclose(lines);
    }
    // Only its own: the program may have other children that outlive the run (a server).
    for (const pid_t child : workers) {
        waitpid(child, nullptr, 0);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    run.seconds = elapsed.count();
    return run;
}

}  // namespace warden::bench
