// The fault-injecting pass-through VFS; see fault_vfs.h.
#include "tables/sqlite/fault_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace warden::tables::detail::sqlite {
namespace {

// Passes SQLite's file operations on to the default VFS, except that one write can be made to fail
// with a chosen result code. faultVfsName() has to run first: it finds the default VFS, registers
// the wrapper and returns the name to open a database with. vfsOpen() then pairs each file SQLite
// sees with a real one, and the file methods forward to that. armFileFault() leaves a code in a
// slot shared by the whole process, and the next fileWrite() on any wrapped file takes it.
constexpr const char* kName = "warden-faults";

// Zero, which is also SQLITE_OK, means nothing is armed. There is one slot, so arming again before
// a write replaces the earlier code.
std::atomic<int> armedResult{0};

// A file of the VFS: its own header, then the default VFS's file right behind it.
struct PassFile {
    // Must stay the first member: SQLite knows the file by this address, and realOf() casts it
    // back to PassFile.
    sqlite3_file base;
    // Points into the same block, which SQLite allocates and frees, so nothing is released here.
    sqlite3_file* real;
};

// Null until faultVfsName() sets it, before registration makes the methods below reachable.
sqlite3_vfs* realVfs = nullptr;

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<PassFile*>(file)->real;
}

int takeArmed() {
    // Reading and clearing are one atomic step, so two threads writing at once cannot both get the
    // fault. With SQLITE_FULL armed, the first call returns 13 and the next one 0.
    return armedResult.exchange(0);
}

// --- file methods ----------------------------------------------------------------------------

int fileClose(sqlite3_file* file) {
    sqlite3_file* real = realOf(file);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return realOf(file)->pMethods->xRead(realOf(file), buffer, amount, offset);
}
int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // The fault is returned before the real write, so the file's bytes stay as they were.
    // Whichever file is written first takes it, be it the database, a journal or the WAL.
    if (const int fault = takeArmed(); fault != 0) {
        return fault;
    }
    return realOf(file)->pMethods->xWrite(realOf(file), buffer, amount, offset);
}
int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    return realOf(file)->pMethods->xTruncate(realOf(file), size);
}
int fileSync(sqlite3_file* file, int flags) {
    return realOf(file)->pMethods->xSync(realOf(file), flags);
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return realOf(file)->pMethods->xFileSize(realOf(file), size);
}
int fileLock(sqlite3_file* file, int lock) {
    return realOf(file)->pMethods->xLock(realOf(file), lock);
}
int fileUnlock(sqlite3_file* file, int lock) {
    return realOf(file)->pMethods->xUnlock(realOf(file), lock);
}
int fileCheckReservedLock(sqlite3_file* file, int* reserved) {
    return realOf(file)->pMethods->xCheckReservedLock(realOf(file), reserved);
}
int fileControl(sqlite3_file* file, int operation, void* argument) {
    return realOf(file)->pMethods->xFileControl(realOf(file), operation, argument);
}
int fileSectorSize(sqlite3_file* file) {
    return realOf(file)->pMethods->xSectorSize(realOf(file));
}
int fileDeviceCharacteristics(sqlite3_file* file) {
    return realOf(file)->pMethods->xDeviceCharacteristics(realOf(file));
}
int fileShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** memory) {
    return realOf(file)->pMethods->xShmMap(realOf(file), region, size, extend, memory);
}
int fileShmLock(sqlite3_file* file, int offset, int count, int flags) {
    return realOf(file)->pMethods->xShmLock(realOf(file), offset, count, flags);
}
void fileShmBarrier(sqlite3_file* file) {
    realOf(file)->pMethods->xShmBarrier(realOf(file));
}
int fileShmUnmap(sqlite3_file* file, int deleteFlag) {
    return realOf(file)->pMethods->xShmUnmap(realOf(file), deleteFlag);
}
// Pages fetched here belong to the real file's mapping, so fileUnfetch() has to give them back to
// that same file.
int fileFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** page) {
    return realOf(file)->pMethods->xFetch(realOf(file), offset, amount, page);
}
int fileUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return realOf(file)->pMethods->xUnfetch(realOf(file), offset, page);
}

// One table per method version, so that SQLite sees exactly the methods the real file has.
constexpr sqlite3_io_methods methodsOfVersion(int version) {
    // Starts zeroed, so the methods a lower version lacks stay null.
    sqlite3_io_methods methods{};
    methods.iVersion = version;
    methods.xClose = fileClose;
    methods.xRead = fileRead;
    methods.xWrite = fileWrite;
    methods.xTruncate = fileTruncate;
    methods.xSync = fileSync;
    methods.xFileSize = fileSize;
    methods.xLock = fileLock;
    methods.xUnlock = fileUnlock;
    methods.xCheckReservedLock = fileCheckReservedLock;
    methods.xFileControl = fileControl;
    methods.xSectorSize = fileSectorSize;
    methods.xDeviceCharacteristics = fileDeviceCharacteristics;
    // WAL mode's shared memory index needs these four.
    if (version >= 2) {
        methods.xShmMap = fileShmMap;
        methods.xShmLock = fileShmLock;
        methods.xShmBarrier = fileShmBarrier;
        methods.xShmUnmap = fileShmUnmap;
    }
    if (version >= 3) {
        methods.xFetch = fileFetch;
        methods.xUnfetch = fileUnfetch;
    }
    return methods;
}

// Indexed by version minus one. Open files keep pointers into this array, so it needs static
// lifetime.
constexpr sqlite3_io_methods kMethods[] = {methodsOfVersion(1), methodsOfVersion(2),
                                           methodsOfVersion(3)};

// --- VFS methods -----------------------------------------------------------------------------

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* pass = reinterpret_cast<PassFile*>(file);
    // Cleared first, because SQLite calls xClose after a failed open too if the methods are set.
    pass->base.pMethods = nullptr;
    // Steps over one whole PassFile: with 8-byte pointers the real file starts 16 bytes in, within
    // the room szOsFile reserves.
    pass->real = reinterpret_cast<sqlite3_file*>(pass + 1);
    const int result = realVfs->xOpen(realVfs, name, pass->real, flags, outFlags);
    // Tests the methods and not the result: a failed open that still set them needs its xClose,
    // which reaches the real file through fileClose().
    if (pass->real->pMethods != nullptr) {
        const int version = pass->real->pMethods->iVersion;
        // A real file of version 2 gets kMethods[1]; one newer than 3 is offered as version 3, the
        // highest forwarded here.
        pass->base.pMethods = &kMethods[std::clamp(version, 1, 3) - 1];
    }
    return result;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
    return realVfs->xDelete(realVfs, name, syncDirectory);
}
int vfsAccess(sqlite3_vfs*, const char* name, int flags, int* result) {
    return realVfs->xAccess(realVfs, name, flags, result);
}
int vfsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return realVfs->xFullPathname(realVfs, name, size, out);
}
void* vfsDlOpen(sqlite3_vfs*, const char* name) {
    return realVfs->xDlOpen(realVfs, name);
}
void vfsDlError(sqlite3_vfs*, int size, char* message) {
    realVfs->xDlError(realVfs, size, message);
}
void (*vfsDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
    return realVfs->xDlSym(realVfs, handle, symbol);
}
void vfsDlClose(sqlite3_vfs*, void* handle) {
    realVfs->xDlClose(realVfs, handle);
}
int vfsRandomness(sqlite3_vfs*, int size, char* out) {
    return realVfs->xRandomness(realVfs, size, out);
}
int vfsSleep(sqlite3_vfs*, int microseconds) {
    return realVfs->xSleep(realVfs, microseconds);
}
int vfsCurrentTime(sqlite3_vfs*, double* now) {
    return realVfs->xCurrentTime(realVfs, now);
}
int vfsGetLastError(sqlite3_vfs*, int size, char* message) {
    return realVfs->xGetLastError ? realVfs->xGetLastError(realVfs, size, message) : 0;
}
// Exists only from VFS version 2 on, which is why faultVfsName() refuses an older default.
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* now) {
    return realVfs->xCurrentTimeInt64(realVfs, now);
}

// Static and writable, since SQLite keeps the pointer after registration and links its VFS list
// through the structure.
sqlite3_vfs passVfs{};

}  // namespace

const char* faultVfsName() {
    static std::once_flag registered;
    // If the function throws, the flag stays unset and the next caller tries again.
    std::call_once(registered, [] {
        realVfs = sqlite3_vfs_find(nullptr);
        if (realVfs == nullptr || realVfs->iVersion < 2) {
            throw std::runtime_error("SQLite has no usable default VFS");
        }
        passVfs.iVersion = 2;
        // SQLite allocates this many bytes per file, so both parts must be counted: a 16-byte
        // header and a real file of 120 bytes make 136.
        passVfs.szOsFile = static_cast<int>(sizeof(PassFile)) + realVfs->szOsFile;
        passVfs.mxPathname = realVfs->mxPathname;
        passVfs.zName = kName;
        passVfs.xOpen = vfsOpen;
        passVfs.xDelete = vfsDelete;
        passVfs.xAccess = vfsAccess;
        passVfs.xFullPathname = vfsFullPathname;
        passVfs.xDlOpen = vfsDlOpen;
        passVfs.xDlError = vfsDlError;
        passVfs.xDlSym = vfsDlSym;
        passVfs.xDlClose = vfsDlClose;
        passVfs.xRandomness = vfsRandomness;
        passVfs.xSleep = vfsSleep;
        passVfs.xCurrentTime = vfsCurrentTime;
        passVfs.xGetLastError = vfsGetLastError;
        passVfs.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        // The 0 leaves the default VFS as it was, so only connections opened with this name pass
        // through here.
        if (sqlite3_vfs_register(&passVfs, 0) != SQLITE_OK) {
            throw std::runtime_error("cannot register the fault VFS");
        }
    });
    return kName;
}

// Stays armed until a write takes it, however long that is; passing 0 disarms.
void armFileFault(int result) {
    armedResult.store(result);
}

}  // namespace warden::tables::detail::sqlite
