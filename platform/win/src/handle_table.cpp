// The table of open kernel object handles, CloseHandle and WaitForSingleObject.
#include "handle_table.h"
#include "process.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace lumarc::win::detail {
namespace {

// The locks kept across forks, in the order they were made, which is the order a fork takes them
// in: none is taken while another of them is held, so any one order will do.
constexpr int kForkLocks = 8;
std::atomic<std::mutex *> forkLocks[kForkLocks];
// The ones the fork under way took, for the forking thread to let go of on both sides.
thread_local std::mutex *forkLocksTaken[kForkLocks];

void TakeForkLocks() {
    for (int i = 0; i < kForkLocks; ++i)
        if ((forkLocksTaken[i] = forkLocks[i].load()))
            forkLocksTaken[i]->lock();
}

void LetGoForkLocks() {
    for (int i = kForkLocks; i-- > 0;)
        if (forkLocksTaken[i])
            forkLocksTaken[i]->unlock();
}

struct HandleTable {
    // A process forked while another thread looked a handle up starts its first program here.
    std::mutex &mutex = LockKeptAcrossForks();
    // Multiples of four, as on Windows, starting well away from null and the small values that
    // callers use as markers.
    uintptr_t next = 0x1000;
    std::map<HANDLE, std::shared_ptr<KernelObject>> objects;
};

HandleTable &Table() {
    // Every use of the table is a chance to reap children that nobody waits for. Doing it first
    // also makes the reaper before the table, so that it outlives the table at exit, when the
    // processes still open are handed to it.
    ReapOrphans();
    static HandleTable table;
    return table;
}

} // namespace

std::mutex &LockKeptAcrossForks() {
    static const bool registered = [] {
        pthread_atfork(TakeForkLocks, LetGoForkLocks, LetGoForkLocks);
        return true;
    }();
    (void)registered;
    auto *lock = new std::mutex;
    for (std::atomic<std::mutex *> &place : forkLocks) {
        std::mutex *empty = nullptr;
        if (place.compare_exchange_strong(empty, lock))
            break;
    }
    return *lock;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto handle = reinterpret_cast<HANDLE>(table.next);
    table.next += 4;
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
    auto &table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.objects.find(handle);
    if (found == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second;
}

} // namespace lumarc::win::detail

extern "C" {

BOOL WINAPI CloseHandle(HANDLE handle) {
    using namespace lumarc::win::detail;
    std::shared_ptr<KernelObject> object;
    {
        auto &table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.objects.find(handle);
        if (found == table.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        object = std::move(found->second);
        table.objects.erase(found);
    }
    // The object goes (outside the lock) when this was its last handle.
    object.reset();
    return TRUE;
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = lumarc::win::detail::FindHandle(handle);
    if (!object)
        return WAIT_FAILED;
    return object->Wait(milliseconds);
}

} // extern "C"
