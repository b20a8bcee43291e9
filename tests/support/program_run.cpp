// Running a program of the build as a child process; see program_run.h.
#include "tests/support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace warden::test {
namespace {

// An unnamed temporary file that the child writes and the parent reads back.
class CaptureFile {
  public:
    // When this throws, the destructor does not run, so fclose never gets a null pointer.
    CaptureFile() : file_(std::tmpfile()) {
        if (file_ == nullptr) {
            throw std::runtime_error("cannot create a capture file");
        }
    }
    ~CaptureFile() { std::fclose(file_); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int descriptor() const { return fileno(file_); }
    std::string contents() const {
        std::string text;
        // The child writes through a duplicate of this descriptor and shares its offset, which is
        // then at the end of the output. Without the rewind nothing would be read.
        std::rewind(file_);
        char buffer[4096];
        std::size_t count = 0;
        while ((count = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            text.append(buffer, count);
        }
        return text;
    }

  private:
    std::FILE* file_;
};

// Takes the rights of "nobody"; false when that fails.
bool becomeNobody(const std::vector<gid_t>& groups = {}) {
    // The user changes last because setting groups needs root. An empty list also drops the
    // supplementary groups inherited from root.
    return setgroups(groups.size(), groups.data()) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// Rights are dropped in the child only, so the test process stays root. The body's result travels
// as an exit status, which keeps just eight bits and shares its range with the reserved codes from
// 100 up.
int runInChild(const std::function<bool()>& become, const std::function<int()>& body) {
    if (!canActAsNobody()) {
        return kCannotDropRights;
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot start a child process");
    }
    if (child == 0) {
        _exit(become() ? body() : kCannotDropRights);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool canActAsNobody() {
    return geteuid() == 0;
}

int runAsNobody(const std::function<int()>& body) {
    return runInChild([] { return becomeNobody(); }, body);
}

int runAsMemberOf(unsigned group, const std::function<int()>& body) {
    return runInChild([group] { return becomeNobody({static_cast<gid_t>(group)}); }, body);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramSetting& setting) {
    // Files, unlike pipes, cannot fill up and block the child, so the parent can wait for its end
    // before reading anything.
    const CaptureFile out;
    const CaptureFile err;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        // Redirection and the directory change come before the rights are dropped, so "nobody"
        // needs no access of his own to enter the directory. A relative program path is resolved
        // from the new directory.
        if (dup2(out.descriptor(), STDOUT_FILENO) < 0 ||
            dup2(err.descriptor(), STDERR_FILENO) < 0 || chdir(setting.directory.c_str()) != 0) {
            _exit(kCannotEnterDirectory);
        }
        if (setting.asNobody && canActAsNobody() && !becomeNobody()) {
            _exit(kCannotDropRights);
        }
        // Checked after the change of user, so a program that "nobody" cannot reach gets its own
        // status instead of a plain start failure.
        if (access(program.c_str(), X_OK) != 0) {
            _exit(setting.asNobody ? kProgramOutOfReach : kCannotStartProgram);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("WARDEN_UI_SCRIPT");
        if (setting.windir.empty()) {
            unsetenv("WINDIR");  // the system directory follows $HOME then
            // The shared main() sets this variable together with WINDIR, so the child would
            // otherwise inherit the test's directory through it.
            unsetenv("XDG_CONFIG_HOME");
        } else {
            setenv("WINDIR", setting.windir.c_str(), 1);
        }
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, since on success the program replaces this code.
        _exit(kCannotStartProgram);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ProgramRun run;
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = out.contents();
    run.err = err.contents();
    return run;
}

}  // namespace warden::test
