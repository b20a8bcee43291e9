// The command line of the running program as one text, the way hosted programs read it: the
// arguments after the program name, joined by single blanks (an argument is not quoted). A
// program started with "sales AL=00001234" sees " AL=" tokens where its caller put them.
#pragma once

#include <string>

namespace warden::runtime {

// The arguments of this process (read from /proc/self/cmdline, without the program name)
// joined by blanks; empty when there are none or they cannot be read.
std::string commandLine();

}  // namespace warden::runtime
