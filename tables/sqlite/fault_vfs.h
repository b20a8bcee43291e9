// The SQLite engine's side of the fault seam (tables/faults.h): an SQLite VFS that passes every
// call on to the system's default VFS, except that the next write to any file opened through it
// fails once with a given result (SQLITE_IOERR_WRITE, SQLITE_FULL) when a fault is armed. Every
// connection of the engine opens its file through it, so SQLite meets the fault exactly where a
// failing disk would meet it (mostly while a commit writes the WAL) and handles it as it
// handles a real one: it ends the transaction itself.
//
// Invariants: unarmed, the VFS changes nothing (every method forwards with the same arguments
// and answers what the default VFS answers); an armed fault fires once and is then gone.
#pragma once

namespace warden::tables::detail::sqlite {

// The VFS's name, registered (not as the default) on the first call.
const char* faultVfsName();

// The next write through the VFS answers `result` instead of writing; 0 disarms.
void armFileFault(int result);

}  // namespace warden::tables::detail::sqlite
