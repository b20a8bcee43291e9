// State shared by all of liblingo.so's operations: the exports' lock (runtime/program/c_export.h:
// one call at a time, recursive, since a window's event loop may let the same thread call in
// again; the look-ups go on beside a message box that waits on another thread), the number of
// the last error of the calling thread (`LingoError`, 0 = none: per thread, so that look-ups of
// several threads never see one another's), and the language file path that callers assign to the
// exported data item PROJECTINI.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/program/c_export.h"

namespace warden::lingo {

runtime::Exports& exports();

int32_t lingoError();
void setLingoError(int32_t number);

// The contents of PROJECTINI up to its first NUL (at most 64 bytes), trailing blanks removed.
// The text is kept per thread and made again only when PROJECTINI's bytes changed, so the
// reference stays valid until this thread's next call after an assignment to PROJECTINI.
const std::string& projectIni();
// Assigns PROJECTINI, cut to 64 bytes.
void setProjectIni(const std::string& path);

}  // namespace warden::lingo
