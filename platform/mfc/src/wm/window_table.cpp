// The window table, the window classes, the per-thread state, the message clock and the
// dispatch depth with its deferred actions.
#include "window_manager.h"

#include <lumarc/text.h>
#include <winbase.h>

#include <algorithm>
#include <atomic>
#include <map>

namespace lumarc::mfc::wm {

LRESULT CALLBACK MdiClientProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
std::vector<std::pair<const wchar_t *, WNDPROC>> StandardControlClasses();

namespace {

// Window handles start well above the desktop's fixed handle and only ever grow.
constexpr uintptr_t kFirstWindowHandle = 0x00100000;
constexpr uintptr_t kHandleStep = 4;

// One lock guards every member here and the `windows` count in each class record. It is not
// recursive, so code that holds it must not call Find, FindClass, CurrentShared or another
// function that takes it.
struct Table {
    std::mutex lock;
    // Ordered by handle value, and handles only grow, so walking the map gives the creation order
    // that AllWindows promises.
    std::map<uintptr_t, std::shared_ptr<Window>> windows;
    uintptr_t nextHandle = kFirstWindowHandle;
    std::vector<std::shared_ptr<WindowClass>> classes;
    // ATOM is 16 bits wide, so each atom stays below 0x10000, the limit by which FindClass tells
    // an atom from a name pointer.
    ATOM nextAtom = 0xC000;
    // Thread states are kept for the life of the process, so that objects destroyed at exit
    // (after the thread's own storage) still find their thread.
    std::map<DWORD, std::shared_ptr<ThreadState>> threads;
    DWORD nextThreadId = 1;
};

// Takes the table as a parameter and no lock: it runs while TheTable is still building its static,
// and again from RegisterBuiltInClass, which already holds the lock. The caller appends the
// record.
std::shared_ptr<WindowClass> MakeBuiltIn(Table &table, const wchar_t *name, WNDPROC procedure,
                                         UINT style = CS_DBLCLKS, int windowExtraBytes = 0) {
    auto record = std::make_shared<WindowClass>();
    record->name = name;
    record->key = text::FoldCase(name);
    record->global = true;
    record->builtIn = true;
    record->info.style = style;
    record->info.lpfnWndProc = procedure;
    record->info.cbWndExtra = windowExtraBytes;
    record->atom = table.nextAtom++;
    return record;
}

// Built once on first use, even when several threads arrive together, and never deleted, so
// destructors running at exit can still use it. StandardControlClasses is called during this
// initialisation and therefore must not reach TheTable itself.
Table &TheTable() {
    static Table *table = [] {
        auto *created = new Table;
        for (const wchar_t *name : {L"AfxWnd", L"AfxFrameOrView", L"AfxMDIFrame", L"AfxControlBar"})
            created->classes.push_back(MakeBuiltIn(*created, name, &DefWindowProcW));
        created->classes.push_back(MakeBuiltIn(*created, L"MDIClient", &MdiClientProcedure));
        created->classes.push_back(MakeBuiltIn(*created, WC_DIALOG, &DialogProcedure));
        for (const auto &[name, procedure] : StandardControlClasses())
            created->classes.push_back(MakeBuiltIn(*created, name, procedure));
        return created;
    }();
    return *table;
}

std::atomic<DWORD> g_clock{0};

// The map's reference keeps the state alive after the returned pointer is dropped; CurrentShared
// relies on this when it stores only the raw pointer.
std::shared_ptr<ThreadState> NewThreadState() {
    auto state = std::make_shared<ThreadState>();
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    state->id = table.nextThreadId++;
    table.threads[state->id] = state;
    return state;
}

} // namespace

std::shared_ptr<ThreadState> CurrentShared() {
    // A plain pointer: it has no destructor, so it stays usable while the process exits.
    thread_local ThreadState *state = nullptr;
    if (state == nullptr)
        state = NewThreadState().get();
    // Looking the id up again turns the raw pointer back into a shared one, at the price of taking
    // the table lock on each call.
    return ThreadById(state->id);
}

// Keeps its own cached pointer, so only a thread's first call goes through the table lock. The
// reference stays valid because no thread state is ever erased.
ThreadState &Current() {
    thread_local ThreadState *state = nullptr;
    if (state == nullptr)
        state = CurrentShared().get();
    return *state;
}

std::shared_ptr<ThreadState> ThreadById(DWORD id) {
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.threads.find(id);
    return found == table.threads.end() ? nullptr : found->second;
}

void Signal(ThreadState &thread) {
    std::lock_guard<std::mutex> lock(thread.queueLock);
    // Changed under the queue lock, so a waiter that compares the generation under the same lock
    // cannot miss a change between its check and its wait.
    ++thread.generation;
    thread.queueSignal.notify_all();
}

void SignalAllThreads() {
    // The states are copied first and signalled after the table lock is released, so no queue lock
    // is taken while the table lock is held.
    std::vector<std::shared_ptr<ThreadState>> threads;
    {
        Table &table = TheTable();
        std::lock_guard<std::mutex> lock(table.lock);
        for (const auto &entry : table.threads)
            threads.push_back(entry.second);
    }
    for (const auto &thread : threads)
        Signal(*thread);
}

// Hands out 0x00100000, then 0x00100004, 0x00100008 and so on. The handle is not found until
// Insert stores a window under it.
HWND AllocateHandle() {
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = table.nextHandle;
    table.nextHandle += kHandleStep;
    return reinterpret_cast<HWND>(value);
}

// The handle and the class must be set beforehand. The class count raised here is lowered by
// Remove, and UnregisterClassW refuses while it is above zero.
void Insert(const std::shared_ptr<Window> &window) {
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    table.windows[reinterpret_cast<uintptr_t>(window->handle)] = window;
    ++window->windowClass->windows;
}

void Remove(HWND handle) {
    // Declared outside the locked block so that, if this is the last reference, the window is
    // destroyed after the lock is released. A control data destructor that calls Find would
    // otherwise block on the lock its own thread holds.
    std::shared_ptr<Window> removed;
    Table &table = TheTable();
    {
        std::lock_guard<std::mutex> lock(table.lock);
        auto found = table.windows.find(reinterpret_cast<uintptr_t>(handle));
        if (found == table.windows.end())
            return;
        removed = std::move(found->second);
        table.windows.erase(found);
        --removed->windowClass->windows;
    }
    // The window's own data (and with it the control data) goes once the last caller that
    // still holds it has returned.
}

// The stage is not checked, so a window still being created or destroyed is found as long as it is
// in the table. The returned pointer keeps the object alive even if Remove runs meanwhile.
std::shared_ptr<Window> Find(HWND handle) {
    if (handle == nullptr)
        return nullptr;
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    auto found = table.windows.find(reinterpret_cast<uintptr_t>(handle));
    return found == table.windows.end() ? nullptr : found->second;
}

std::shared_ptr<Window> FindOrFail(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    if (window == nullptr)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

// A snapshot: the caller may create or destroy windows while walking it, but an entry may have
// left the table by the time it is reached.
std::vector<std::shared_ptr<Window>> AllWindows() {
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    std::vector<std::shared_ptr<Window>> all;
    all.reserve(table.windows.size());
    for (const auto &entry : table.windows)
        all.push_back(entry.second);
    return all;
}

bool IsDesktop(HWND handle) { return handle != nullptr && handle == GetDesktopWindow(); }

std::shared_ptr<WindowClass> FindClass(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr)
        return nullptr;
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    uintptr_t value = reinterpret_cast<uintptr_t>(name);
    // A value this small is an atom, not a pointer, and must not be read as text. For example
    // 0xC004 is MDIClient, the fifth class TheTable adds. The instance plays no part in an atom
    // lookup.
    if (value < 0x10000) {
        for (const auto &record : table.classes) {
            if (record->atom == value)
                return record;
        }
        return nullptr;
    }
    std::wstring key = text::FoldCase(name);
    // The module's own class wins over a global one of the same name.
    std::shared_ptr<WindowClass> global;
    for (const auto &record : table.classes) {
        if (record->key != key)
            continue;
        if (!record->global && record->instance == instance)
            return record;
        // The first global match is only remembered, because the module's own class may come later
        // in the list.
        if (record->global && global == nullptr)
            global = record;
    }
    return global;
}

ATOM RegisterBuiltInClass(const wchar_t *name, WNDPROC procedure, UINT style,
                          int windowExtraBytes) {
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    std::wstring key = text::FoldCase(name);
    // Search and append happen under one lock, so two threads cannot both add the name. Only
    // built-in records count; when one matches, the new procedure, style and extra bytes are
    // ignored.
    for (const auto &record : table.classes) {
        if (record->builtIn && record->key == key)
            return record->atom;
    }
    table.classes.push_back(MakeBuiltIn(table, name, procedure, style, windowExtraBytes));
    return table.classes.back()->atom;
}

DispatchScope::DispatchScope() : thread_(Current()) { ++thread_.dispatchDepth; }

DispatchScope::~DispatchScope() {
    // With two nested dispatches the inner scope takes the depth from 2 to 1 and returns; the
    // outer one reaches 0 and runs the actions in the order they were deferred.
    if (--thread_.dispatchDepth > 0)
        return;
    // An action may dispatch again; its own outermost scope then runs what is left.
    while (thread_.dispatchDepth == 0 && !thread_.deferred.empty()) {
        // Taken off the list before it runs, because the action may itself dispatch, defer or
        // cancel and so change the vector. Actions must not let an exception escape, since this is
        // a destructor.
        DeferredAction next = std::move(thread_.deferred.front());
        thread_.deferred.erase(thread_.deferred.begin());
        next.action();
    }
}

LRESULT Call(const std::shared_ptr<Window> &window, UINT message, WPARAM wParam, LPARAM lParam) {
    DispatchScope scope;
    // Read once before the call, so a procedure replaced while handling this message takes effect
    // from the next one. Deferred actions run only after the procedure has returned.
    WNDPROC procedure = window->procedure;
    if (procedure == nullptr)
        return 0;
    return procedure(window->handle, message, wParam, lParam);
}

DWORD Clock() { return g_clock.load(); }

} // namespace lumarc::mfc::wm

using namespace lumarc::mfc::wm;

namespace lumarc::mfc {

DWORD GetMessageClock() { return Clock(); }

void AdvanceMessageClock(DWORD milliseconds) {
    // The time moves before the signal, so a woken thread already reads the new value.
    g_clock.fetch_add(milliseconds);
    // A thread waiting in GetMessage may now have a timer due.
    SignalAllThreads();
}

BOOL SetWindowControlData(HWND handle, std::unique_ptr<WindowControlData> data) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr)
        return FALSE;
    // Freed after the swap, so that a destructor reaching the window finds the new data.
    std::swap(window->controlData, data);
    return TRUE;
}

// The window keeps ownership: the pointer is good only until the data is replaced or the window is
// freed. Unlike the setter, a missing window sets no error.
WindowControlData *GetWindowControlData(HWND handle) {
    std::shared_ptr<Window> window = Find(handle);
    return window == nullptr ? nullptr : window->controlData.get();
}

void DeferUntilDispatchEnds(const void *key, std::function<void()> action) {
    ThreadState &thread = Current();
    // Outside a dispatch no scope would come to run the action, so it runs at once, before this
    // function returns.
    if (thread.dispatchDepth == 0) {
        action();
        return;
    }
    thread.deferred.push_back({key, std::move(action)});
}

// Drops every waiting entry with this key, on the calling thread only. An action that has already
// started is off the list and is not affected.
void CancelDeferred(const void *key) {
    auto &deferred = Current().deferred;
    deferred.erase(std::remove_if(deferred.begin(), deferred.end(),
                                  [key](const DeferredAction &entry) { return entry.key == key; }),
                   deferred.end());
}

int DispatchDepth() { return Current().dispatchDepth; }

} // namespace lumarc::mfc

extern "C" {

DWORD WINAPI GetCurrentThreadId() { return Current().id; }

ATOM WINAPI RegisterClassW(const WNDCLASSW *windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpfnWndProc == nullptr || windowClass->cbWndExtra < 0 ||
        windowClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool global = (windowClass->style & CS_GLOBALCLASS) != 0;
    // FindClass takes the table lock itself, so it has to run before the lock below. A built-in
    // name does not count as taken: a module may register its own class over it, which FindClass
    // then prefers for that module.
    std::shared_ptr<WindowClass> existing =
        FindClass(windowClass->hInstance, windowClass->lpszClassName);
    if (existing != nullptr && !existing->builtIn &&
        (existing->global || global || existing->instance == windowClass->hInstance)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto record = std::make_shared<WindowClass>();
    record->name = windowClass->lpszClassName;
    record->key = lumarc::text::FoldCase(record->name);
    record->instance = windowClass->hInstance;
    record->global = global;
    record->info = *windowClass;
    uintptr_t menuValue = reinterpret_cast<uintptr_t>(windowClass->lpszMenuName);
    // Smaller values are resource ids and stay in `info` as they are. A text name is copied,
    // because the caller's buffer may not outlive the call.
    if (menuValue >= 0x10000) {
        record->menuName = windowClass->lpszMenuName;
        record->menuNameIsText = true;
    }
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    record->atom = table.nextAtom++;
    table.classes.push_back(record);
    return record->atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
    std::shared_ptr<WindowClass> record = FindClass(instance, className);
    // The instance is compared again because a lookup by atom can return another module's class. A
    // global class that is not built in may be removed from any module.
    if (record == nullptr || record->builtIn || (!record->global && record->instance != instance)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    Table &table = TheTable();
    std::lock_guard<std::mutex> lock(table.lock);
    if (record->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    table.classes.erase(std::remove(table.classes.begin(), table.classes.end(), record),
                        table.classes.end());
    return TRUE;
}

BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR className, LPWNDCLASSW windowClass) {
    std::shared_ptr<WindowClass> record = FindClass(instance, className);
    if (record == nullptr || windowClass == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *windowClass = record->info;
    windowClass->lpszClassName = className;
    // Points into the class record rather than at the text given at registration, so it holds only
    // while the record exists.
    if (record->menuNameIsText)
        windowClass->lpszMenuName = record->menuName.c_str();
    return TRUE;
}

int WINAPI GetClassNameW(HWND handle, LPWSTR className, int maxCount) {
    std::shared_ptr<Window> window = FindOrFail(handle);
    if (window == nullptr || className == nullptr || maxCount <= 0)
        return 0;
    const std::wstring &name = window->windowClass->name;
    // Leaves room for the terminator: "MDIClient" with a maxCount of 5 gives "MDIC" and returns 4.
    int length = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
    std::copy_n(name.c_str(), length, className);
    className[length] = L'\0';
    return length;
}

} // extern "C"
