// Current and system directory, file look-up, and the program's command line.
#include "runtime/settings/directories.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "runtime/program/command_line.h"
#include "tests/support/temp_dir.h"

namespace warden::runtime {
namespace {

using test::ScopedEnv;
using test::TempDir;

// WINDIR comes first and loses its trailing slashes, so "/opt/win//" gives "/opt/win". An empty
// WINDIR counts as unset; then XDG_CONFIG_HOME is used, and after it HOME with ".config", both
// with "warden" added.
TEST(Directories, SystemDirectoryFollowsTheEnvironment) {
    {
        const ScopedEnv windir("WINDIR", "/opt/win//");
        EXPECT_EQ(systemDirectory(), "/opt/win");
        EXPECT_EQ(winIniPath(), "/opt/win/WIN.INI");
    }
    const ScopedEnv noWindir("WINDIR", "");
    {
        const ScopedEnv config("XDG_CONFIG_HOME", "/home/u/cfg");
        EXPECT_EQ(systemDirectory(), "/home/u/cfg/warden");
    }
    const ScopedEnv relativeConfig("XDG_CONFIG_HOME", "relative");  // ignored, as XDG says
    const ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(systemDirectory(), "/home/someone/.config/warden");
    const ScopedEnv noConfig("XDG_CONFIG_HOME", "");
    EXPECT_EQ(systemDirectory(), "/home/someone/.config/warden");
}

// While no such file exists the path carries the spelling WIN.INI; once one exists, the spelling
// on disk is given.
TEST(Directories, WinIniIsFoundWhateverItsLetterCase) {
    const TempDir dir;
    const ScopedEnv windir("WINDIR", dir.path().string());
    EXPECT_EQ(winIniPath(), dir.file("WIN.INI"));
    dir.write("win.ini", "");
    EXPECT_EQ(winIniPath(), dir.file("win.ini"));
}

TEST(Directories, FindFile) {
    const TempDir dir;
    dir.write("Warden.Ini", "");
    dir.write("other.txt", "");
    EXPECT_EQ(findFile(dir.file("Warden.Ini")), dir.file("Warden.Ini"));
    EXPECT_EQ(findFile(dir.file("WARDEN.INI")), dir.file("Warden.Ini"));
    EXPECT_EQ(findFile(dir.file("warden.ini")), dir.file("Warden.Ini"));
    // A name that matches nothing comes back unchanged, also when its directory does not exist,
    // when it ends in a slash or when it is empty.
    EXPECT_EQ(findFile(dir.file("Missing.Ini")), dir.file("Missing.Ini"));
    EXPECT_EQ(findFile(dir.file("no/such/Warden.Ini")), dir.file("no/such/Warden.Ini"));
    EXPECT_EQ(findFile(dir.path().string() + "/"), dir.path().string() + "/");
    EXPECT_EQ(findFile(""), "");
    dir.write("warden.ini", "");  // an exact match wins over any loose one
    EXPECT_EQ(findFile(dir.file("warden.ini")), dir.file("warden.ini"));
}

TEST(Directories, FindFileInTheCurrentDirectory) {
    const TempDir dir;
    dir.write("Setup.Ini", "");
    const auto previous = std::filesystem::current_path();
    // The current directory belongs to the whole process, so it is put back below, before the
    // temporary directory goes and other tests run.
    std::filesystem::current_path(dir.path());
    // A bare name gives a bare name back, without the current directory in front.
    EXPECT_EQ(findFile("SETUP.INI"), "Setup.Ini");
    // The system reports the current directory with symbolic links resolved, so the expected path
    // is made canonical as well.
    EXPECT_EQ(currentDirectory(), std::filesystem::canonical(dir.path()).string());
    std::filesystem::current_path(previous);
}

// Exactly one slash ends up between the two parts, whichever of them brings one. An empty
// directory adds none, so the result stays relative.
TEST(Directories, JoinPath) {
    EXPECT_EQ(joinPath("/a", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(joinPath("/a/", "/b"), "/a/b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
}

// Runs only inside the child process that CommandLine.IsTheArgumentsJoinedByBlanks starts: it
// writes what commandLine() gives to the file the parent names.
TEST(CommandLineChild, WritesItsCommandLine) {
    const char* target = std::getenv("WARDEN_COMMAND_LINE_OUTPUT");
    if (target == nullptr) {
        GTEST_SKIP() << "runs only as a child of CommandLine.IsTheArgumentsJoinedByBlanks";
    }
    const std::filesystem::path path(target);
    const TempDir scratch;
    const std::string written = scratch.write("line", commandLine());
    // Without options copy_file fails on a target that exists, so the parent must name a file it
    // has not created.
    std::filesystem::copy_file(written, path);
}

TEST(CommandLine, IsTheArgumentsJoinedByBlanks) {
    const TempDir dir;
    const std::string output = dir.file("line");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("WARDEN_COMMAND_LINE_OUTPUT", output.c_str(), 1);
        // The first argument is the program's name and is left out of the expected text. "two
        // words" is joined without quotes, so the result does not show where one argument ends.
        const char* arguments[] = {"/path/to/sales", "--gtest_filter=CommandLineChild.*",
                                   "AL=00001234", "two words", nullptr};
        // Starts this same test program again, whatever name the first argument gives it; the
        // filter picks the one test that writes the file.
        execv("/proc/self/exe", const_cast<char* const*>(arguments));
        // Reached only when execv fails; it ends the forked copy at once, before it can run on as
        // a second test program.
        _exit(127);
    }
    int status = 0;
    // Waiting for the child also makes sure that the output is complete before it is read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(TempDir::read(output), "--gtest_filter=CommandLineChild.* AL=00001234 two words");
}

}  // namespace
}  // namespace warden::runtime
