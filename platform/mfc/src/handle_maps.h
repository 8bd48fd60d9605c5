// The framework's maps from handles to objects: permanent objects (attached by the caller, who
// owns them) and temporary ones (made by FromHandle for handles nobody attached, freed when the
// thread is idle).
#pragma once

#include "winuser.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

class CWnd;
class CMenu;
class CDC;
class CGdiObject;

namespace lumarc::mfc::internal {

template <class Handle, class Object> class HandleMap {
public:
    // `make` builds a temporary object for a handle; `release` clears the handle from an object
    // before it is deleted, so that deleting it leaves the handle alone.
    HandleMap(std::function<Object *(Handle)> make, std::function<void(Object *)> release)
        : make_(std::move(make)), release_(std::move(release)) {}

    bool AddPermanent(Handle handle, Object *object) {
        std::lock_guard<std::mutex> lock(lock_);
        return permanent_.emplace(Key(handle), object).second;
    }
    void RemovePermanent(Handle handle, Object *object) {
        std::lock_guard<std::mutex> lock(lock_);
        auto found = permanent_.find(Key(handle));
        if (found != permanent_.end() && found->second == object)
            permanent_.erase(found);
    }
    Object *LookupPermanent(Handle handle) {
        std::lock_guard<std::mutex> lock(lock_);
        auto found = permanent_.find(Key(handle));
        return found == permanent_.end() ? nullptr : found->second;
    }
    Object *FromHandle(Handle handle) {
        if (handle == Handle())
            return nullptr;
        if (Object *permanent = LookupPermanent(handle))
            return permanent;
        std::lock_guard<std::mutex> lock(lock_);
        auto &slot = temporary_[Key(handle)];
        if (slot == nullptr)
            slot.reset(make_(handle));
        return slot.get();
    }
    void FreeTemporary() {
        std::map<uintptr_t, std::unique_ptr<Object>> doomed;
        {
            std::lock_guard<std::mutex> lock(lock_);
            doomed.swap(temporary_);
        }
        for (auto &entry : doomed)
            release_(entry.second.get());
    }

private:
    static uintptr_t Key(Handle handle) { return reinterpret_cast<uintptr_t>(handle); }

    std::function<Object *(Handle)> make_;
    std::function<void(Object *)> release_;
    std::mutex lock_;
    std::map<uintptr_t, Object *> permanent_;
    std::map<uintptr_t, std::unique_ptr<Object>> temporary_;
};

HandleMap<HWND, CWnd> &WindowMap();
HandleMap<HMENU, CMenu> &MenuMap();
HandleMap<HDC, CDC> &DcMap();
HandleMap<HGDIOBJ, CGdiObject> &GdiObjectMap();

// Frees every temporary object (the framework's idle time).
void FreeTemporaryObjects();

} // namespace lumarc::mfc::internal
