// Ownership of blocks from the local heap (LocalAlloc, and the buffers FormatMessageW allocates).
#pragma once

#include <winbase.h>

#include <memory>

namespace helpjump {

struct LocalFreeDeleter {
    void operator()(void *block) const { LocalFree(static_cast<HLOCAL>(block)); }
};

template <typename T> using LocalPtr = std::unique_ptr<T, LocalFreeDeleter>;

} // namespace helpjump
