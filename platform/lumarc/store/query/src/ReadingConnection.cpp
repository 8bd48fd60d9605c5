// Read-only query connections and the budget of a query run. The authorizer is what keeps
// hand-written SQL from changing data or reaching other files; the progress handler is what
// keeps any query from running without end.
#include "lumarc/store/ReadingConnection.h"

#include "QueryTotals.h"

#include "lumarc/store/StoreError.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace lumarc::store {
namespace {

// SQLite calls the progress handler once per this many virtual-machine instructions; a unit of
// work of the budget is one such call.
constexpr int kInstructionsPerCall = 1000;

// Whether CapQueryProcess capped this process's memory: a step that runs out of memory then met
// the cap.
bool memoryCapped = false;

// What the system's allocator may give past what was asked (a block of its own is rounded up to
// a page): the total is asked to cover that much more, so what the block turns out to be never
// takes the total past its bound.
constexpr int64_t kAllocatorSlack = 8192;

// SQLite's memory in a process that caps it, counted by the allocator SQLite is given there,
// against the run's cap and the total of all the program's query processes (QueryTotals.h). Once
// a run met either, SQLite gets no more memory until the next run is capped anew: some of its
// functions answer an allocation they did not get with an empty value and the statement goes on,
// so a row of many large values would otherwise come up to the cap once per value. Every
// allocation passes here: it counts with relaxed atomics of this process alone, and reaches the
// shared total only when its share is used up or a step of it is unused (CoverInTotal).
struct CappedMemory {
    sqlite3_mem_methods system{};
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> cap{0};   // 0: none
    std::atomic<int64_t> total{0}; // 0: none
    std::atomic<bool> met{false};
    std::atomic<bool> totalMet{false};

    bool Refuses(int64_t more) {
        if (met.load(std::memory_order_relaxed) || totalMet.load(std::memory_order_relaxed))
            return true;
        const int64_t limit = cap.load(std::memory_order_relaxed);
        const int64_t after = used.load(std::memory_order_relaxed) + more;
        if (limit > 0 && after > limit) {
            met.store(true);
            return true;
        }
        if (!CoverInTotal(Total::Memory, after + kAllocatorSlack,
                          total.load(std::memory_order_relaxed))) {
            totalMet.store(true);
            return true;
        }
        return false;
    }
    // What the system's allocator gave may be a little more than was asked: the total covers it
    // too, whatever its bound, once the block is there.
    void Took(int64_t got) {
        const int64_t after = used.fetch_add(got, std::memory_order_relaxed) + got;
        CoverInTotal(Total::Memory, after, 0);
    }
    void GaveBack(int64_t size) {
        const int64_t after = used.fetch_sub(size, std::memory_order_relaxed) - size;
        EaseInTotal(Total::Memory, after);
    }
};

CappedMemory cappedMemory;
// Whether SQLite of this process allocates through cappedMemory.
bool countingMemory = false;

void *CappedMalloc(int bytes) {
    if (cappedMemory.Refuses(bytes))
        return nullptr;
    void *block = cappedMemory.system.xMalloc(bytes);
    if (block)
        cappedMemory.Took(cappedMemory.system.xSize(block));
    return block;
}

void CappedFree(void *block) {
    if (!block)
        return;
    const int size = cappedMemory.system.xSize(block);
    cappedMemory.system.xFree(block);
    cappedMemory.GaveBack(size);
}

void *CappedRealloc(void *block, int bytes) {
    const int before = cappedMemory.system.xSize(block);
    const int64_t more = std::max(bytes - before, 0);
    if (more > 0 && cappedMemory.Refuses(more))
        return nullptr;
    void *moved = cappedMemory.system.xRealloc(block, bytes);
    // A failed move keeps the block as it was.
    if (!moved)
        return nullptr;
    const int64_t after = cappedMemory.system.xSize(moved);
    if (after >= before)
        cappedMemory.Took(after - before);
    else
        cappedMemory.GaveBack(before - after);
    return moved;
}

int CappedSize(void *block) { return cappedMemory.system.xSize(block); }
int CappedRoundup(int bytes) { return cappedMemory.system.xRoundup(bytes); }
int CappedInit(void *) { return cappedMemory.system.xInit(cappedMemory.system.pAppData); }
void CappedShutdown(void *) { cappedMemory.system.xShutdown(cappedMemory.system.pAppData); }

// SQLite's temporary files (sorts, materialized results, the tables of DISTINCT and GROUP BY) in
// a process that caps them, counted by a file system of its own over the system's: SQLite writes
// them in the temporary folder and nothing else of the process counts them, so a run could fill
// the disk within a mail's time. Each temporary file counts the bytes up to its furthest write;
// a write that would take all of them past the cap fails as on a full disk, and, as for memory,
// every write after it until the cap is set anew.
struct CountedStorage {
    sqlite3_vfs *system = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
    std::atomic<int64_t> used{0};
    std::atomic<int64_t> cap{0};   // 0: none
    std::atomic<int64_t> total{0}; // 0: none
    std::atomic<bool> met{false};
    std::atomic<bool> totalMet{false};

    bool Takes(int64_t more) {
        if (met.load(std::memory_order_relaxed) || totalMet.load(std::memory_order_relaxed))
            return false;
        const int64_t limit = cap.load(std::memory_order_relaxed);
        const int64_t after = used.load(std::memory_order_relaxed) + more;
        if (limit > 0 && after > limit) {
            met.store(true);
            return false;
        }
        if (!CoverInTotal(Total::Storage, after, total.load(std::memory_order_relaxed))) {
            totalMet.store(true);
            return false;
        }
        used.fetch_add(more, std::memory_order_relaxed);
        return true;
    }
    void GiveBack(int64_t less) {
        const int64_t after = used.fetch_sub(less, std::memory_order_relaxed) - less;
        EaseInTotal(Total::Storage, after);
    }
};

CountedStorage countedStorage;
// Whether SQLite of this process opens its files through countedStorage.
bool countingStorage = false;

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
        countedStorage.GiveBack(file.size - size);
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

// What hand-written SQL may ask of SQLite, well above any query a person writes and far below
// SQLite's own maxima, so that a statement made to exhaust the parser, the stack or the memory of
// the process is refused by name when it is prepared, whichever SQLite the system runs on. The
// SQL itself may be megabytes (a long list of values, a comment), so the program SQLite makes of
// it is bounded by the SQL's length rather than by a count of its own; the columns stay at
// SQLite's usual maximum, which a wide hand-written report reaches. Triggers never fire on a
// connection that only reads. A value's length is left to the memory cap every run has
// (CapQueryProcess): SQLite grows a text by doubling only while it stays under half the length
// limit and one append at a time beyond it, so a length limit under twice the memory cap would
// make a long group_concat copy its text once per row until the time limit, where the cap
// ends it at its next doubling.
struct SqlLimit {
    int limit;
    int value;
};
constexpr SqlLimit kHandWrittenLimits[] = {
    {SQLITE_LIMIT_SQL_LENGTH, 64 * 1024 * 1024}, // the SQL text
    {SQLITE_LIMIT_COLUMN, 2000},
    {SQLITE_LIMIT_EXPR_DEPTH, 250},
    {SQLITE_LIMIT_COMPOUND_SELECT, 100},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_ATTACHED, 0},
};

// SQLite's own defences for SQL it does not trust (every reading connection, whoever wrote its
// SQL): no change of the file or of SQLite's state through SQL (DEFENSIVE); functions and
// virtual tables named by the schema run only where they are harmless (TRUSTED_SCHEMA off); no
// extension is loaded; and fts3_tokenizer() neither tells a tokenizer's address, which is an
// address inside the process, nor installs one, which would outlive the run in a query process
// kept for the runs of other senders. SQLite lifts that last switch for a bound argument, so
// hand-written SQL may not call the function at all (AllowReadingOnly).
void Defend(sqlite3 *db, bool handWritten) {
    const int options[][2] = {{SQLITE_DBCONFIG_DEFENSIVE, 1},
                              {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                              {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0},
                              {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0}};
    for (const auto &[option, value] : options)
        if (sqlite3_db_config(db, option, value, nullptr) != SQLITE_OK)
            throw StoreError(msg::kDatabaseFailure, {{L"detail", L"SQLite refused its defences"}},
                             "SQLite refused its defences");
    if (!handWritten)
        return;
    for (const SqlLimit &limit : kHandWrittenLimits)
        sqlite3_limit(db, limit.limit, limit.value);
}

// Functions hand-written SQL may not call at all, whatever SQLite's switches say, for each reaches
// past the query into the process: load_extension() loads any library on the system into it;
// fts3_tokenizer() tells a tokenizer's address and installs one from the bytes it is given
// whenever its argument is a bound value, which SQLite takes for the program's own (a run binds
// its caller's values, the row limit's probe its limit); fts5() hands out the full-text engine's
// interface as a pointer; rtreenode() and rtreedepth(), SQLite's debugging aids, read any blob as
// an r-tree node.
constexpr const char *kRefusedFunctions[] = {"load_extension", "fts3_tokenizer", "fts5",
                                             "rtreenode", "rtreedepth"};

bool Refused(const char *function) {
    if (!function)
        return true;
    for (const char *refused : kRefusedFunctions)
        if (sqlite3_stricmp(function, refused) == 0)
            return true;
    return false;
}

// For SQLITE_FUNCTION, SQLite gives the function's name as the second text.
int AllowReadingOnly(void *, int action, const char *, const char *name, const char *,
                     const char *) {
    switch (action) {
    case SQLITE_FUNCTION:
        return Refused(name) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

} // namespace

std::unique_ptr<Connection> OpenReadingConnection(const std::filesystem::path &path,
                                                  bool handWritten) {
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadOnly);
    Defend(connection->Handle(), handWritten);
    if (handWritten)
        sqlite3_set_authorizer(connection->Handle(), AllowReadingOnly, nullptr);
    return connection;
}

void CountQueryMemory() {
    if (countingMemory)
        return;
    static const sqlite3_mem_methods capped = {CappedMalloc,   CappedFree,    CappedRealloc,
                                               CappedSize,     CappedRoundup, CappedInit,
                                               CappedShutdown, nullptr};
    // Only before SQLite starts in the process; later, CapQueryProcess falls back on SQLite's own
    // heap limit.
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &cappedMemory.system) != SQLITE_OK ||
        sqlite3_config(SQLITE_CONFIG_MALLOC, &capped) != SQLITE_OK)
        return;
    countingMemory = true;
}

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

void CapQueryProcess(const RunBounds &bounds) {
    // A total met is waited for within the run's own time, a mail's until its deadline.
    std::chrono::steady_clock::time_point deadline = bounds.Deadline();
    if (deadline == std::chrono::steady_clock::time_point{} && bounds.seconds > 0)
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(bounds.seconds);
    BeginRunInTotals(deadline);
    countedStorage.cap = bounds.storage > 0 ? countedStorage.used.load() + bounds.storage : 0;
    countedStorage.total = bounds.storageTotal;
    countedStorage.met = false;
    // What the process holds already is the run's too: the total covers it before the run begins.
    countedStorage.totalMet =
        !CoverInTotal(Total::Storage, countedStorage.used.load(), bounds.storageTotal);
    memoryCapped = bounds.memory > 0;
    if (countingMemory) {
        cappedMemory.cap = bounds.memory > 0 ? cappedMemory.used.load() + bounds.memory : 0;
        cappedMemory.total = bounds.memoryTotal;
        cappedMemory.met = false;
        cappedMemory.totalMet =
            !CoverInTotal(Total::Memory, cappedMemory.used.load(), bounds.memoryTotal);
        return;
    }
    sqlite3_hard_heap_limit64(bounds.memory > 0 ? sqlite3_memory_used() + bounds.memory : 0);
}

QueryBudget::Cap TotalMet() {
    if (countingStorage && countedStorage.totalMet.load())
        return QueryBudget::Cap::StorageTotal;
    if (countingMemory && cappedMemory.totalMet.load())
        return QueryBudget::Cap::MemoryTotal;
    return QueryBudget::Cap::None;
}

QueryBudget::QueryBudget(Connection &connection, const RunBounds &bounds)
    : connection_(connection), bounds_(bounds) {
    sqlite3_progress_handler(connection_.Handle(), kInstructionsPerCall, OnProgress, this);
}

QueryBudget::~QueryBudget() { sqlite3_progress_handler(connection_.Handle(), 0, nullptr, nullptr); }

bool QueryBudget::CountRow(int64_t bytes) {
    ++work_;
    if (bounds_.bytes > 0 && bytes_ + bytes > bounds_.bytes) {
        CutAtSize();
        return false;
    }
    bytes_ += bytes;
    return true;
}

QueryBudget::Cap QueryBudget::CapMet() const {
    if (countingStorage && countedStorage.totalMet.load())
        return Cap::StorageTotal;
    if (countingStorage && countedStorage.cap.load() > 0 && countedStorage.met.load())
        return Cap::Storage;
    if (countingMemory && cappedMemory.totalMet.load())
        return Cap::MemoryTotal;
    if (!memoryCapped)
        return Cap::None;
    // The store's own count knows whether an allocation was refused; SQLite's heap limit only
    // that the step ran out of memory.
    if (countingMemory)
        return cappedMemory.met.load() ? Cap::Memory : Cap::None;
    return sqlite3_errcode(connection_.Handle()) == SQLITE_NOMEM ? Cap::Memory : Cap::None;
}

void QueryBudget::CutAtSize() {
    reached_ = Reached::Size;
    NoteResultCut();
}

int QueryBudget::OnProgress(void *self) {
    auto *budget = static_cast<QueryBudget *>(self);
    if (budget->reached_ != Reached::None)
        return 1;
    ++budget->work_;
    if (budget->bounds_.work > 0 && budget->work_ > budget->bounds_.work) {
        budget->reached_ = Reached::Work;
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (budget->bounds_.seconds > 0 &&
        budget->bounds_.since != std::chrono::steady_clock::time_point{}) {
        if (now - budget->bounds_.since > std::chrono::seconds(budget->bounds_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    } else if (budget->bounds_.seconds > 0 && budget->stepping_) {
        auto spent = budget->spent_ + (now - budget->steppingSince_);
        if (spent > std::chrono::seconds(budget->bounds_.seconds)) {
            budget->reached_ = Reached::Time;
            return 1;
        }
    }
    return 0;
}

QueryBudget::Stepping::Stepping(QueryBudget &budget) : budget_(budget) {
    budget_.stepping_ = true;
    budget_.steppingSince_ = std::chrono::steady_clock::now();
}

QueryBudget::Stepping::~Stepping() {
    budget_.spent_ += std::chrono::steady_clock::now() - budget_.steppingSince_;
    budget_.stepping_ = false;
}

} // namespace lumarc::store
