// Runs of the host program; see host_runs.h.
#include "bench/warden/host_runs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace warden::bench {
namespace {

// The environment of a run: this program's, with $WINDIR naming the directory, the empty
// script as WARDEN_UI_SCRIPT, and no display.
std::vector<std::string> hostEnvironment(const std::filesystem::path& directory,
                                         const std::string& script) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        const std::string name = text.substr(0, text.find('='));
        if (name != "WINDIR" && name != "WARDEN_UI_SCRIPT" && name != "DISPLAY" &&
            name != "WAYLAND_DISPLAY") {
            variables.push_back(text);
        }
    }
    variables.push_back("WINDIR=" + directory.string());
    variables.push_back("WARDEN_UI_SCRIPT=" + script);
    return variables;
}

}  // namespace

std::optional<double> runHost(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments) {
    const std::string script = (directory / "host-answers-nothing.script").string();
    if (!std::filesystem::exists(script)) {
        std::ofstream(script).flush();
    }
    int output[2];
    if (pipe(output) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> argumentTexts{WARDEN_HOST_PROGRAM};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = hostEnvironment(directory, script);
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    posix_spawn_file_actions_addclose(&actions, output[1]);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, WARDEN_HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0) {
        close(output[0]);
        return std::nullopt;
    }
    FILE* lines = fdopen(output[0], "r");
    double nanoseconds = -1;
    const bool read = lines != nullptr && std::fscanf(lines, "%lf", &nanoseconds) == 1;
    if (lines != nullptr) {
        std::fclose(lines);
    } else {
        close(output[0]);
    }
    int status = -1;
    waitpid(child, &status, 0);
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return nanoseconds;
}

std::string hostRunName(const std::string& benchmark) {
    return benchmark + "/iterations:" + std::to_string(kHostRunsPerRepetition) + "/manual_time";
}

void timeHostRuns(benchmark::State& state, const std::filesystem::path& directory,
                  const std::vector<std::string>& arguments, long callsPerRun) {
    for (auto _ : state) {
        const std::optional<double> nanoseconds = runHost(directory, arguments);
        if (!nanoseconds) {
            state.SkipWithError("the host program failed");
            return;
        }
        state.SetIterationTime(*nanoseconds / 1e9 / static_cast<double>(callsPerRun));
    }
}

}  // namespace warden::bench
