// Counts the syncs SQLite asks of its files in this process (each an fsync() or fdatasync() of
// the unix VFS): a VFS that hands every call to the default one, registered as the default, so
// that every connection opened afterwards goes through it.
#pragma once

#include <cstdint>

namespace warden::bench {

// Makes the counting VFS the default; connections opened before keep the one they had.
void countSyncs();

// The syncs counted so far in this process.
std::int64_t syncsCounted();

}  // namespace warden::bench
