// The library entry of a shared object: LUMARC_DLL_ENTRY(fn) makes the loader call
// fn(module, DLL_PROCESS_ATTACH, nullptr) when the object is loaded and
// fn(module, DLL_PROCESS_DETACH, nullptr) when it is unloaded, where `module` is the object's own
// module handle. When fn refuses the attach (returns FALSE), LoadLibraryW of the object fails
// with ERROR_DLL_INIT_FAILED and unloads it again (the detach call is then not made).
//
//   BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) { ... }
//   LUMARC_DLL_ENTRY(DllMain)
#pragma once

#include "windef.h"

#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

namespace lumarc::win {

using DllEntryFunction = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// The module handle of the shared object that holds `address`.
HMODULE ModuleFromAddress(const void *address);

// Records the outcome of a module's attach routine; LoadLibraryW consults it.
void RecordAttachResult(HMODULE module, BOOL result);

class DllEntryRunner {
public:
    DllEntryRunner(DllEntryFunction entry, const void *anchor)
        : entry_(entry), module_(ModuleFromAddress(anchor)) {
        attached_ = entry_(module_, DLL_PROCESS_ATTACH, nullptr);
        RecordAttachResult(module_, attached_);
    }
    ~DllEntryRunner() {
        if (attached_)
            entry_(module_, DLL_PROCESS_DETACH, nullptr);
    }
    DllEntryRunner(const DllEntryRunner &) = delete;
    DllEntryRunner &operator=(const DllEntryRunner &) = delete;

private:
    DllEntryFunction entry_;
    HMODULE module_;
    BOOL attached_ = FALSE;
};

} // namespace lumarc::win

#define LUMARC_DLL_ENTRY(fn)                                                                      \
    namespace {                                                                                   \
    const ::lumarc::win::DllEntryRunner lumarcDllEntryRunner(                                     \
        fn, reinterpret_cast<const void *>(&fn));                                                 \
    }
