// Runs a program of the build as a child process, the way a user at a terminal without a
// display would: in a directory of the test's choosing, with WINDIR set, no display, no UI
// script, and its standard output and error captured. Optionally as the user "nobody" when the
// test runs as root. Also runs a piece of a test as "nobody", for what another user may do.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace warden::test {

// Exit statuses of the child when it could not start the program.
inline constexpr int kCannotEnterDirectory = 100;
inline constexpr int kCannotDropRights = 101;
inline constexpr int kCannotStartProgram = 102;
// The dropped user cannot run the program at all (a build tree below a directory that only its
// owner may enter).
inline constexpr int kProgramOutOfReach = 103;

struct ProgramSetting {
    std::filesystem::path directory;  // the current directory of the program
    std::string windir;               // its system directory; empty: none ($HOME's then)
    bool asNobody = false;            // drop root rights first (no effect for other users)
};

struct ProgramRun {
    int exitStatus = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const ProgramSetting& setting);

// True when the test may act as another user: it runs as root.
bool canActAsNobody();
// Runs `body` in a child process as the user "nobody" (without supplementary groups) and returns
// its result (0 to 99), or kCannotDropRights when the rights cannot be dropped (the test does
// not run as root), or -1 when the child did not end normally.
int runAsNobody(const std::function<int()>& body);
// The same as "nobody" with `group` as his one supplementary group: a member of that group who
// owns none of the test's files.
int runAsMemberOf(unsigned group, const std::function<int()>& body);

}  // namespace warden::test
