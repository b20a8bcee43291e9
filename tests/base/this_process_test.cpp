// This process's number kept in memory: the system's number, and in the child of a fork() the
// child's own, also when it was asked for before the fork.
#include "base/this_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace warden::base {
namespace {

TEST(ThisProcessTest, IsTheSystemsNumber) {
    EXPECT_EQ(thisProcess(), ::getpid());
    EXPECT_EQ(thisProcess(), ::getpid());
}

TEST(ThisProcessTest, AForksChildHasItsOwn) {
    const pid_t parent = thisProcess();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: the answer is the exit status.
        _exit(thisProcess() == ::getpid() && thisProcess() != parent ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(thisProcess(), parent);
}

}  // namespace
}  // namespace warden::base
