// The file system SQLite opens its files through in a query process (CountQueryStorage): a
// temporary file's every write is counted against the run's cap and the totals
// (CountedStorage.h); a database file is the system's own.
#include "CountedStorage.h"

#include "lumarc/store/ReadingConnection.h"

#include <sqlite3.h>

#include <cstdint>

namespace lumarc::store {

CountedStorage countedStorage;
// Whether SQLite of this process opens its files through countedStorage.
bool countingStorage = false;

namespace {

// A temporary file as SQLite holds it: the system's file follows it in the same block.
struct CountedFile {
    sqlite3_file base;
    int64_t size; // the bytes counted for it
    sqlite3_file *System() { return reinterpret_cast<sqlite3_file *>(this + 1); }
};

CountedFile &Counted(sqlite3_file *file) { return *reinterpret_cast<CountedFile *>(file); }
sqlite3_file *SystemFile(sqlite3_file *file) { return Counted(file).System(); }

// The size a temporary file now has: the growth is taken from the cap, a shrinking given back.
bool Resize(CountedFile &file, int64_t size) {
    if (size > file.size && !countedStorage.Takes(size - file.size))
        return false;
    if (size < file.size)
        countedStorage.count.GaveBack(file.size - size);
    file.size = size;
    return true;
}

int CountedClose(sqlite3_file *file) {
    Resize(Counted(file), 0);
    return SystemFile(file)->pMethods->xClose(SystemFile(file));
}
int CountedRead(sqlite3_file *file, void *buffer, int amount, sqlite3_int64 offset) {
    return SystemFile(file)->pMethods->xRead(SystemFile(file), buffer, amount, offset);
}
int CountedWrite(sqlite3_file *file, const void *buffer, int amount, sqlite3_int64 offset) {
    CountedFile &counted = Counted(file);
    if (offset + amount > counted.size && !Resize(counted, offset + amount))
        return SQLITE_FULL;
    return SystemFile(file)->pMethods->xWrite(SystemFile(file), buffer, amount, offset);
}
int CountedTruncate(sqlite3_file *file, sqlite3_int64 size) {
    if (!Resize(Counted(file), size))
        return SQLITE_FULL;
    return SystemFile(file)->pMethods->xTruncate(SystemFile(file), size);
}
int CountedSync(sqlite3_file *file, int flags) {
    return SystemFile(file)->pMethods->xSync(SystemFile(file), flags);
}
int CountedFileSize(sqlite3_file *file, sqlite3_int64 *size) {
    return SystemFile(file)->pMethods->xFileSize(SystemFile(file), size);
}
int CountedLock(sqlite3_file *file, int level) {
    return SystemFile(file)->pMethods->xLock(SystemFile(file), level);
}
int CountedUnlock(sqlite3_file *file, int level) {
    return SystemFile(file)->pMethods->xUnlock(SystemFile(file), level);
}
int CountedCheckReservedLock(sqlite3_file *file, int *reserved) {
    return SystemFile(file)->pMethods->xCheckReservedLock(SystemFile(file), reserved);
}
int CountedFileControl(sqlite3_file *file, int operation, void *argument) {
    // A size hint or chunk size would let the system's file grow ahead of the writes counted.
    if (operation == SQLITE_FCNTL_SIZE_HINT || operation == SQLITE_FCNTL_CHUNK_SIZE)
        return SQLITE_OK;
    return SystemFile(file)->pMethods->xFileControl(SystemFile(file), operation, argument);
}
int CountedSectorSize(sqlite3_file *file) {
    return SystemFile(file)->pMethods->xSectorSize(SystemFile(file));
}
int CountedDeviceCharacteristics(sqlite3_file *file) {
    return SystemFile(file)->pMethods->xDeviceCharacteristics(SystemFile(file));
}

int CountedOpen(sqlite3_vfs *, const char *name, sqlite3_file *file, int flags, int *outFlags) {
    sqlite3_vfs *system = countedStorage.system;
    constexpr int kTemporary = SQLITE_OPEN_TEMP_DB | SQLITE_OPEN_TEMP_JOURNAL |
                               SQLITE_OPEN_TRANSIENT_DB | SQLITE_OPEN_SUBJOURNAL;
    // Database files are the system's own, opened in the same place.
    if ((flags & kTemporary) == 0)
        return system->xOpen(system, name, file, flags, outFlags);
    CountedFile &counted = Counted(file);
    counted.base.pMethods = nullptr;
    counted.size = 0;
    const int result = system->xOpen(system, name, counted.System(), flags, outFlags);
    if (result == SQLITE_OK)
        counted.base.pMethods = &countedStorage.methods;
    return result;
}

} // namespace

void CountQueryStorage() {
    if (countingStorage)
        return;
    sqlite3_vfs *system = sqlite3_vfs_find(nullptr);
    if (!system)
        return;
    countedStorage.system = system;
    countedStorage.vfs = *system;
    countedStorage.vfs.pNext = nullptr;
    countedStorage.vfs.zName = "lumarc-counted";
    // A database file is the system's own, opened in the block SQLite gives; a temporary file
    // takes the same block with the counted file's header before the system's.
    countedStorage.vfs.szOsFile = static_cast<int>(sizeof(CountedFile)) + system->szOsFile;
    countedStorage.vfs.xOpen = CountedOpen;
    sqlite3_io_methods &methods = countedStorage.methods;
    methods.iVersion = 1;
    methods.xClose = CountedClose;
    methods.xRead = CountedRead;
    methods.xWrite = CountedWrite;
    methods.xTruncate = CountedTruncate;
    methods.xSync = CountedSync;
    methods.xFileSize = CountedFileSize;
    methods.xLock = CountedLock;
    methods.xUnlock = CountedUnlock;
    methods.xCheckReservedLock = CountedCheckReservedLock;
    methods.xFileControl = CountedFileControl;
    methods.xSectorSize = CountedSectorSize;
    methods.xDeviceCharacteristics = CountedDeviceCharacteristics;
    countingStorage = sqlite3_vfs_register(&countedStorage.vfs, 1) == SQLITE_OK;
}

} // namespace lumarc::store
