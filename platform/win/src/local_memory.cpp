// LocalAlloc and LocalFree, and the Global* family, over the C heap; a local handle is the
// block's address, a global one the address of its data, kept behind a header with its size.
#include "winbase.h"

#include <cstddef>
#include <cstdlib>

namespace {

// Room before a global block's data for its size, keeping the data aligned for any type.
constexpr size_t kGlobalHeader = alignof(std::max_align_t);
static_assert(kGlobalHeader >= sizeof(SIZE_T));

unsigned char *GlobalStart(HGLOBAL mem) {
    return static_cast<unsigned char *>(mem) - kGlobalHeader;
}

} // namespace

extern "C" {

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    // A zero-byte request still yields a block that LocalFree accepts.
    size_t size = bytes ? bytes : 1;
    void *block = (flags & LMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
    if (!block)
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return static_cast<HLOCAL>(block);
}

HLOCAL WINAPI LocalFree(HLOCAL mem) {
    std::free(mem);
    return nullptr;
}

HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    if (bytes > static_cast<SIZE_T>(-1) - kGlobalHeader) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const size_t size = kGlobalHeader + bytes;
    void *block = (flags & GMEM_ZEROINIT) ? std::calloc(1, size) : std::malloc(size);
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    *static_cast<SIZE_T *>(block) = bytes;
    return static_cast<unsigned char *>(block) + kGlobalHeader;
}

LPVOID WINAPI GlobalLock(HGLOBAL mem) { return mem; }

BOOL WINAPI GlobalUnlock(HGLOBAL mem) {
    (void)mem;
    SetLastError(ERROR_SUCCESS);
    return FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL mem) {
    return mem ? *reinterpret_cast<SIZE_T *>(GlobalStart(mem)) : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL mem) {
    if (mem)
        std::free(GlobalStart(mem));
    return nullptr;
}

} // extern "C"
