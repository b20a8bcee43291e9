// The driver's fault seam, for tests of what programs do when the disk or another program fails
// them: a planned fault makes one write operation of this process fail as a real fault would.
// The write operations counted are add(), put(), remove() and commit() (of a Table or a
// Transaction). A busy table set fails the operation itself with 32, as a busy wait that ran
// out does. An I/O error or a full disk fails the next write the engine makes to its storage
// from that operation on (inside a transaction that is usually the commit's), so the engine
// meets it where it would meet a real one and reports it as it would (90, "disk I/O error" or
// "database or disk is full", with the engine's own code).
//
// Invariants: with no fault planned the seam changes nothing; a planned fault fires once.
// One plan at a time, for the whole process; plans are not meant for programs with several
// threads writing at once.
#pragma once

namespace warden::tables {

enum class Fault { IoError, DiskFull, Busy };

// Plans `fault` for the `nth` write operation from now (1: the next one).
void planFault(Fault fault, int nth);
// Forgets a planned fault that has not fired yet, also one armed in the engine.
void cancelFault();

}  // namespace warden::tables
