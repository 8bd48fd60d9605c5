// The task allocator: the C heap, so that a block from CoTaskMemAlloc may also be freed by code
// that only knows free().
#include "objbase.h"

#include <cstdlib>

extern "C" {

LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) { return std::malloc(size ? size : 1); }

LPVOID WINAPI CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    return std::realloc(block, size ? size : 1);
}

void WINAPI CoTaskMemFree(LPVOID block) { std::free(block); }

} // extern "C"
