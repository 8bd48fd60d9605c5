// What the COM run time keeps per thread: the apartment (initialisation count, concurrency
// model, the server libraries it loaded) and the thread's error information. One object, so
// that its teardown at thread exit can unload servers whose detach still reaches it.
#pragma once

#include "oleauto.h"

#include <string>
#include <vector>

namespace lumarc::com::detail {

struct LoadedServer {
    std::wstring path;
    HMODULE module;
};

struct ThreadState {
    ThreadState() = default;
    ~ThreadState();
    ThreadState(const ThreadState &) = delete;
    ThreadState &operator=(const ThreadState &) = delete;

    int initCount = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
    std::vector<LoadedServer> servers; // in load order
    IErrorInfo *errorInfo = nullptr;   // owned reference
};

ThreadState &CurrentThread();

} // namespace lumarc::com::detail
