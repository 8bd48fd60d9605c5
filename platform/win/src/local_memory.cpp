// LocalAlloc and LocalFree over the C heap; a local handle is the block's address.
#include "winbase.h"

#include <cstdlib>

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

} // extern "C"
