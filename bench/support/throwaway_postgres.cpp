// A benchmark's own PostgreSQL server; see throwaway_postgres.h.
#include "bench/support/throwaway_postgres.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace warden::bench {

ThrowawayPostgres::ThrowawayPostgres() {
    int input[2];
    int output[2];
    // Close-on-exec keeps the original pipe ends out of the script; the copies made by dup2 below
    // stay open there. If the script inherited the writing end of its own input, it would never
    // see that input end.
    if (pipe2(input, O_CLOEXEC) != 0) {
        problem_ = "no pipe";
        return;
    }
    if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        problem_ = "no pipe";
        return;
    }
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // Inherited settings with this 21-character prefix are dropped, so that the script sees
        // only the one added below.
        if (std::strncmp(*variable, "WARDEN_TEST_POSTGRES_", 21) != 0) {
            environment.emplace_back(*variable);
        }
    }
    environment.emplace_back("WARDEN_TEST_POSTGRES_FSYNC=on");
    // The pointers are taken only once the vector is complete, because its growth could move the
    // strings they point into.
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    // The script's command names the server's directory, then waits for the end of its input.
    std::string script = WARDEN_WITH_POSTGRES;
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string command = "echo \"$WARDEN_TEST_POSTGRES_HOST\"; exec cat >/dev/null";
    char* argv[] = {script.data(), shell.data(), option.data(), command.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // Somewhere the server's own user may be too (it runs as another user under root).
    posix_spawn_file_actions_addchdir_np(&actions, "/");
    const int spawned = posix_spawn(&script_, script.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the output's writing end closed, a script that exits without
    // printing ends the read below instead of leaving it blocked.
    close(input[0]);
    close(output[1]);
    keepRunning_ = input[1];
    if (spawned != 0) {
        // Zero tells the destructor that there is no child to wait for; it still closes
        // keepRunning_.
        script_ = 0;
        close(output[0]);
        problem_ = "scripts/with-postgres cannot be started";
        return;
    }
    std::FILE* lines = fdopen(output[0], "r");
    char line[4096];
    // This blocks until the script's command prints the host, which is the sign that the server is
    // up, or until the output ends.
    if (lines != nullptr && std::fgets(line, sizeof line, lines) != nullptr) {
        host_ = line;
        while (!host_.empty() && (host_.back() == '\n' || host_.back() == '\r')) {
            host_.pop_back();
        }
    }
    if (lines != nullptr) {
        std::fclose(lines);
    } else {
        close(output[0]);
    }
    if (host_.empty()) {
        problem_ = "the PostgreSQL server did not start (see scripts/with-postgres's messages)";
    }
}

ThrowawayPostgres::~ThrowawayPostgres() {
    // The close must come before the wait: it ends the input that `cat` reads, and without that
    // the script would not finish and waitpid() would block.
    if (keepRunning_ >= 0) {
        close(keepRunning_);
    }
    if (script_ != 0) {
        int status = 0;
        waitpid(script_, &status, 0);
    }
}

std::string ThrowawayPostgres::uri() const {
    return "postgresql:///postgres?host=" + host_ + "&user=warden";
}

}  // namespace warden::bench
