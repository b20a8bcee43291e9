// The number of this process, kept in memory. Code that must notice that it runs in the child
// of a fork() (a connection, or what was kept from it, that belongs to the parent) asks at every
// call, and getpid() is a system call each time; this asks the system once, and again in the
// child of every fork() (a handler that runs there).
#pragma once

#include <sys/types.h>

namespace warden::base {

// getpid(), without a system call after the first.
pid_t thisProcess();

}  // namespace warden::base
