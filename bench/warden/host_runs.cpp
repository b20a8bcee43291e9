// Runs of the host program; see host_runs.h.
#include "bench/warden/host_runs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Runs the host program as a child process and turns what it prints into one optional number.
// spawnHost gives the pid and the reading end of a pipe, and lastNumberAndEnd drains that pipe,
// closes it and reaps the child. runHost does both in one go, while BackgroundHost takes the first
// number in its constructor and leaves the rest to stop(). A pid of 0 means throughout that there
// is no child to signal or reap.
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
        // The whole name is compared, so "WINDIR=/a" is dropped but "WINDIR2=/a" is kept; an entry
        // without '=' counts as all name.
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

// Starts warden_host in `directory` with `arguments`, its standard output the pipe whose reading
// end `output` gives; 0 when it could not be started.
pid_t spawnHost(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                int& output) {
    const std::string script = (directory / "host-answers-nothing.script").string();
    if (!std::filesystem::exists(script)) {
        std::ofstream(script).flush();
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return 0;
    }
    std::vector<std::string> argumentTexts{WARDEN_HOST_PROGRAM};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once the vector is complete, since growing it could move the
    // strings they point into.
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
    // The child carries these out in the order added, so the writing end must be copied to
    // standard output before it is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, WARDEN_HOST_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The reader sees the end of the pipe only when no writing end is left open; with this copy
    // open, lastNumberAndEnd would wait forever.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return 0;
    }
    output = pipeEnds[0];
    return child;
}

// Reads the child's lines to their end (it closed its output, or ended) and reaps it: the number
// on its last line, or nothing when it printed none or failed.
std::optional<double> lastNumberAndEnd(pid_t child, std::FILE* lines) {
    double number = 0;
    bool read = false;
    double line = 0;
    while (lines != nullptr && std::fscanf(lines, "%lf", &line) == 1) {
        number = line;
        read = true;
    }
    // Closed before the wait, so that a child still printing cannot block on a full pipe while
    // waitpid waits for it.
    if (lines != nullptr) {
        std::fclose(lines);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A child ended by a signal counts as failed, so a background host must catch SIGTERM and exit
    // with 0 for its number to count.
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace

std::optional<double> runHost(const std::filesystem::path& directory,
                              const std::vector<std::string>& arguments) {
    int output = -1;
    const pid_t child = spawnHost(directory, arguments, output);
    if (child == 0) {
        return std::nullopt;
    }
    std::FILE* lines = fdopen(output, "r");
    if (lines == nullptr) {
        close(output);
    }
    return lastNumberAndEnd(child, lines);
}

BackgroundHost::BackgroundHost(const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments) {
    int output = -1;
    child_ = spawnHost(directory, arguments, output);
    if (child_ == 0) {
        return;
    }
    // If this fails, child_ stays set, so stop() still ends and reaps the child.
    lines_ = fdopen(output, "r");
    if (lines_ == nullptr) {
        close(output);
        return;
    }
    double first = 0;
    // Blocks until the first number or the end of output. That number is used up here, so stop()
    // needs a later one.
    began_ = std::fscanf(lines_, "%lf", &first) == 1;
}

BackgroundHost::~BackgroundHost() {
    stop();
}

std::optional<double> BackgroundHost::stop() {
    if (child_ == 0) {
        return std::nullopt;
    }
    kill(child_, SIGTERM);
    const std::optional<double> done = lastNumberAndEnd(child_, lines_);
    // Makes a second stop(), such as the destructor's, do nothing rather than signal a pid the
    // system may have reused.
    child_ = 0;
    lines_ = nullptr;
    return began_ ? done : std::nullopt;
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
        // Nanoseconds to seconds per call: 5e8 for 1,000,000 calls gives 5e-7.
        state.SetIterationTime(*nanoseconds / 1e9 / static_cast<double>(callsPerRun));
    }
}

}  // namespace warden::bench
