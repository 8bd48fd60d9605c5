// The process's clipboard: formats mapped to the global memory blocks set for them, the window
// that has it open and the owner made by the last EmptyClipboard. Nothing leaves the process.
#include <winbase.h>

#include "winuser.h"

#include <map>
#include <mutex>

namespace {

class Clipboard {
public:
    ~Clipboard() { Free(); }

    std::mutex lock;
    bool open = false;
    HWND openedBy = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;

    void Free() {
        for (const auto &entry : data)
            ::GlobalFree(entry.second);
        data.clear();
    }
};

// The process's one clipboard (a static of the template below would be one per caller).
Clipboard &TheClipboard() {
    static Clipboard clipboard;
    return clipboard;
}

// Runs `body` on the clipboard under its lock.
template <class Body> auto Locked(Body body) {
    Clipboard &clipboard = TheClipboard();
    std::lock_guard<std::mutex> guard(clipboard.lock);
    return body(clipboard);
}

// Calls that need the clipboard open fail without it, as on Windows.
bool RefusedUnlessOpen(const Clipboard &clipboard) {
    if (clipboard.open)
        return false;
    ::SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return true;
}

} // namespace

extern "C" {

BOOL WINAPI OpenClipboard(HWND newOwner) {
    return Locked([&](Clipboard &clipboard) -> BOOL {
        if (clipboard.open) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        clipboard.open = true;
        clipboard.openedBy = newOwner;
        return TRUE;
    });
}

BOOL WINAPI CloseClipboard() {
    return Locked([](Clipboard &clipboard) -> BOOL {
        if (RefusedUnlessOpen(clipboard))
            return FALSE;
        clipboard.open = false;
        clipboard.openedBy = nullptr;
        return TRUE;
    });
}

BOOL WINAPI EmptyClipboard() {
    return Locked([](Clipboard &clipboard) -> BOOL {
        if (RefusedUnlessOpen(clipboard))
            return FALSE;
        clipboard.Free();
        clipboard.owner = clipboard.openedBy;
        return TRUE;
    });
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE mem) {
    return Locked([&](Clipboard &clipboard) -> HANDLE {
        // Data rendered on request (a null block) is not offered here.
        if (RefusedUnlessOpen(clipboard) || mem == nullptr)
            return nullptr;
        HANDLE &slot = clipboard.data[format];
        if (slot != nullptr && slot != mem)
            ::GlobalFree(slot);
        slot = mem;
        return mem;
    });
}

HANDLE WINAPI GetClipboardData(UINT format) {
    return Locked([&](Clipboard &clipboard) -> HANDLE {
        if (RefusedUnlessOpen(clipboard))
            return nullptr;
        auto found = clipboard.data.find(format);
        return found == clipboard.data.end() ? nullptr : found->second;
    });
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    return Locked([&](Clipboard &clipboard) -> BOOL { return clipboard.data.count(format) != 0; });
}

int WINAPI CountClipboardFormats() {
    return Locked([](Clipboard &clipboard) { return static_cast<int>(clipboard.data.size()); });
}

HWND WINAPI GetClipboardOwner() {
    return Locked([](Clipboard &clipboard) { return clipboard.owner; });
}

} // extern "C"
