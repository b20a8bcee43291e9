// The driver's fault seam, for tests of what programs do when the disk, the server or another
// program fails them: a planned fault makes one write or one read operation of this process fail
// as a real fault would.
//
// Writes. The write operations counted are add(), put(), remove() and commit() (of a Table or a
// Transaction). A busy table set fails the operation itself with 32, as a busy wait that ran
// out does. An I/O error or a full disk fails the next write the engine makes to its storage
// from that operation on (inside a transaction that is usually the commit's), so the engine
// meets it where it would meet a real one and reports it as it would (90, "disk I/O error" or
// "database or disk is full", with the engine's own code).
//
// Reads. The read operations counted are get(), getRecord(), next(), previous(), reget(),
// records() and changeCount() of a Table, next() and previous() of a View, and get() of a
// FieldLookup. The planned read fails before it reads anything, with the error the engine answers
// for that fault: 32 for a table set held past the wait; 90 with the engine's own code and text for
// an I/O error or a damaged page (SQLite's SQLITE_IOERR_READ and SQLITE_CORRUPT; on PostgreSQL the
// server raises the error, 58030 or XX001); for a lost connection the PostgreSQL server ends the
// session, so the read meets a dead connection as it would after a network failure (SQLite, which
// has no connection, answers the I/O error of a file whose storage went away).
//
// Invariants: with no fault planned the seam changes nothing; a planned write fault fires once,
// a read fault as often as planned.
// One plan at a time, for the whole process; plans are not meant for programs with several
// threads writing at once.
#pragma once

namespace warden::tables {

enum class Fault { IoError, DiskFull, Busy, Damaged, ConnectionLost };

// Plans `fault` for the `nth` write operation from now (1: the next one): IoError, DiskFull or
// Busy (anything else throws std::invalid_argument).
void planFault(Fault fault, int nth);
// Plans `fault` for `count` read operations from the `nth` from now on (kEveryRead: every one
// from there until cancelled, as a damaged page fails every read that reaches it): Busy,
// IoError, Damaged or ConnectionLost (anything else throws std::invalid_argument).
inline constexpr int kEveryRead = -1;
void planReadFault(Fault fault, int nth, int count = 1);
// Forgets a planned fault that has not fired yet, also one armed in the engine.
void cancelFault();
// How many read operations the seam has counted in this process: a test learns from it how
// many reads a call makes, so that it can plan a fault for each of them in turn.
long readOperations();

}  // namespace warden::tables
