// The allocator SQLite is given in a query process (CountQueryMemory), which counts its memory
// against the run's cap and the totals (CappedMemory.h).
#include "CappedMemory.h"

#include "lumarc/store/ReadingConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>

namespace lumarc::store {

CappedMemory cappedMemory;
// Whether SQLite of this process allocates through cappedMemory.
bool countingMemory = false;

namespace {

void *CappedMalloc(int bytes) {
    if (cappedMemory.count.Refuses(bytes, kAllocatorSlack))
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
    cappedMemory.count.GaveBack(size);
}

void *CappedRealloc(void *block, int bytes) {
    const int before = cappedMemory.system.xSize(block);
    const int64_t more = std::max(bytes - before, 0);
    if (more > 0 && cappedMemory.count.Refuses(more, kAllocatorSlack))
        return nullptr;
    void *moved = cappedMemory.system.xRealloc(block, bytes);
    // A failed move keeps the block as it was.
    if (!moved)
        return nullptr;
    const int64_t after = cappedMemory.system.xSize(moved);
    if (after >= before)
        cappedMemory.Took(after - before);
    else
        cappedMemory.count.GaveBack(before - after);
    return moved;
}

int CappedSize(void *block) { return cappedMemory.system.xSize(block); }
int CappedRoundup(int bytes) { return cappedMemory.system.xRoundup(bytes); }
int CappedInit(void *) { return cappedMemory.system.xInit(cappedMemory.system.pAppData); }
void CappedShutdown(void *) { cappedMemory.system.xShutdown(cappedMemory.system.pAppData); }

} // namespace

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

} // namespace lumarc::store
