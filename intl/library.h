// State shared by all of liblingo.so's operations: the library lock under which the exports run
// one at a time (recursive, since a window's event loop may let the same thread call in again),
// the number of the last error (`LingoError`, 0 = none), and the language file path that callers
// assign to the exported data item PROJECTINI.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace warden::lingo {

std::recursive_mutex& libraryLock();

int32_t lingoError();
void setLingoError(int32_t number);

// The contents of PROJECTINI up to its first NUL (at most 64 bytes), trailing blanks removed.
// The text is kept per thread and made again only when PROJECTINI's bytes changed, so the
// reference stays valid until this thread's next call after an assignment to PROJECTINI.
const std::string& projectIni();
// Assigns PROJECTINI, cut to 64 bytes.
void setProjectIni(const std::string& path);

}  // namespace warden::lingo
