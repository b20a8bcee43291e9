// The counting VFS; see sync_count.h. Each file it opens is the default VFS's file with the
// counting methods in front: every method calls the real one, and xSync adds one first.
#include "bench/support/sync_count.h"

#include <sqlite3.h>

#include <atomic>
#include <cstddef>

namespace warden::bench {
namespace {

// Puts a counting layer between SQLite and its default VFS. countSyncs() copies the default VFS
// and replaces its open function; each file opened through the copy gets the method table below,
// whose functions forward to the real file stored behind ours. Syncs raise one process-wide
// counter, which syncsCounted() reads. countSyncs() has to run before the connections to be
// counted are opened.
std::atomic<std::int64_t> syncs{0};
// Null until countSyncs() has run; open() depends on it.
sqlite3_vfs* real = nullptr;
sqlite3_vfs counting{};

// Our file, and the real one right after it.
struct CountedFile {
    // Must stay the first member: SQLite passes a pointer to it, which realOf() casts back to the
    // whole structure.
    sqlite3_file base;
    // The real file has no member of its own, since its size is known only at run time; it lies in
    // the extra bytes that szOsFile requests.
    sqlite3_file* realFile() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<CountedFile*>(file)->realFile();
}

int close(sqlite3_file* f) {
    return realOf(f)->pMethods->xClose(realOf(f));
}
int read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xRead(realOf(f), b, n, o);
}
int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return realOf(f)->pMethods->xWrite(realOf(f), b, n, o);
}
int truncate(sqlite3_file* f, sqlite3_int64 size) {
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
int sync(sqlite3_file* f, int flags) {
    // Counts requests, so a sync that then fails is included. Relaxed order is enough, as no other
    // data depends on the counter.
    syncs.fetch_add(1, std::memory_order_relaxed);
    return realOf(f)->pMethods->xSync(realOf(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int lock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xLock(realOf(f), level);
}
int unlock(sqlite3_file* f, int level) {
    return realOf(f)->pMethods->xUnlock(realOf(f), level);
}
int checkReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int fileControl(sqlite3_file* f, int op, void* arg) {
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int sectorSize(sqlite3_file* f) {
    return realOf(f)->pMethods->xSectorSize(realOf(f));
}
int deviceCharacteristics(sqlite3_file* f) {
    return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f));
}
// The methods of later versions, for a real file whose methods have them (a file whose methods
// lack them is refused as SQLite itself would refuse a file without shared memory or mapping).
int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    // Our table claims version 3 for every file, so the real file's version has to be checked
    // before using a method that older tables do not have.
    const sqlite3_io_methods* methods = realOf(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmMap(realOf(f), region, size, extend, out)
                                  : SQLITE_IOERR_SHMMAP;
}
int shmLock(sqlite3_file* f, int offset, int n, int flags) {
    const sqlite3_io_methods* methods = realOf(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmLock(realOf(f), offset, n, flags)
                                  : SQLITE_IOERR_SHMLOCK;
}
void shmBarrier(sqlite3_file* f) {
    if (realOf(f)->pMethods->iVersion >= 2) {
        realOf(f)->pMethods->xShmBarrier(realOf(f));
    }
}
int shmUnmap(sqlite3_file* f, int remove) {
    const sqlite3_io_methods* methods = realOf(f)->pMethods;
    return methods->iVersion >= 2 ? methods->xShmUnmap(realOf(f), remove) : SQLITE_OK;
}
int fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** out) {
    const sqlite3_io_methods* methods = realOf(f)->pMethods;
    // A null pointer with SQLITE_OK tells SQLite that the page is not mapped, and it reads it with
    // xRead instead.
    if (methods->iVersion < 3) {
        *out = nullptr;
        return SQLITE_OK;
    }
    return methods->xFetch(realOf(f), o, n, out);
}
int unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    const sqlite3_io_methods* methods = realOf(f)->pMethods;
    return methods->iVersion >= 3 ? methods->xUnfetch(realOf(f), o, p) : SQLITE_OK;
}

// The order must match sqlite3_io_methods, whose members are filled by position. Version 3
// announces the shared-memory methods, which WAL uses, and the fetch pair.
const sqlite3_io_methods kMethods = {3,
                                     close,
                                     read,
                                     write,
                                     truncate,
                                     sync,
                                     fileSize,
                                     lock,
                                     unlock,
                                     checkReservedLock,
                                     fileControl,
                                     sectorSize,
                                     deviceCharacteristics,
                                     shmMap,
                                     shmLock,
                                     shmBarrier,
                                     shmUnmap,
                                     fetch,
                                     unfetch};

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* counted = reinterpret_cast<CountedFile*>(file);
    // SQLite calls xClose only when this pointer is set, so it must not hold leftover bytes if the
    // open fails.
    counted->base.pMethods = nullptr;
    const int result = real->xOpen(real, name, counted->realFile(), flags, outFlags);
    // Tests the real file's methods, not the result: a VFS may set them even when its open fails,
    // and SQLite then still calls xClose, which has to reach the real file.
    if (counted->realFile()->pMethods != nullptr) {
        counted->base.pMethods = &kMethods;
    }
    return result;
}

}  // namespace

void countSyncs() {
    // A second call would find the counting VFS as the default, and open() would then call itself
    // without end.
    if (real != nullptr) {
        return;
    }
    real = sqlite3_vfs_find(nullptr);
    // The copy keeps the real VFS's other functions and its application data, so deleting files,
    // making paths and the like work as before.
    counting = *real;
    counting.zName = "warden-bench-counting";
    // SQLite allocates this many bytes per file. With 8-byte pointers CountedFile takes 8, so a
    // real size of 120 would give 128, the real file starting at offset 8.
    counting.szOsFile = static_cast<int>(sizeof(CountedFile)) + real->szOsFile;
    counting.xOpen = open;
    // The copied link belongs to the real VFS's place in SQLite's list; registration sets our own.
    counting.pNext = nullptr;
    // The 1 makes it the default. SQLite keeps the pointer, which is why the structure is static.
    sqlite3_vfs_register(&counting, 1);
}

std::int64_t syncsCounted() {
    // The counter is not reset, so the syncs of one stretch of work are the difference between two
    // readings.
    return syncs.load(std::memory_order_relaxed);
}

}  // namespace warden::bench
