// AdSmartPtr: the counted reference to a platform object (AdRefCountObject). Copies share the
// object; it goes when the last reference is released. Comparisons between two pointers compare
// identity, and a pointer compares equal to NULL when it holds nothing.
#pragma once

#include "AdTypes.h"

#include <cstddef>
#include <utility>

// Keeps one reference on the object for as long as the pointer holds it: construction from a raw
// pointer or a copy adds a reference, a move takes over the one already held, and the destructor
// gives it back. Assignment swaps pointers, so the reference held before is released by whichever
// AdSmartPtr ends up with it. A null pointer is held without any counting.
template <class T> class AdSmartPtr {
public:
    AdSmartPtr(T *object = nullptr) : m_object(object) { Acquire(); }
    AdSmartPtr(const AdSmartPtr &other) : m_object(other.m_object) { Acquire(); }
    AdSmartPtr(AdSmartPtr &&other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    template <class U> AdSmartPtr(const AdSmartPtr<U> &other) : m_object(other.get()) { Acquire(); }
    ~AdSmartPtr() { Release(); }

    // The copy takes its reference before the old one is released, so assigning a pointer to
    // itself cannot drop the last reference.
    AdSmartPtr &operator=(const AdSmartPtr &other) {
        AdSmartPtr copy(other);
        std::swap(m_object, copy.m_object);
        return *this;
    }
    // The object held here before moves into other and stays alive until other is destroyed or
    // assigned again.
    AdSmartPtr &operator=(AdSmartPtr &&other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    AdSmartPtr &operator=(T *object) {
        AdSmartPtr copy(object);
        std::swap(m_object, copy.m_object);
        return *this;
    }

    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    void Acquire() {
        if (m_object)
            m_object->AddReference();
    }
    void Release() {
        // The member is cleared before the reference goes, so a destructor that leads back to this
        // pointer finds it empty.
        T *object = m_object;
        m_object = nullptr;
        if (object)
            object->DeleteReference();
    }

    T *m_object;
};

template <class T, class U> bool operator==(const AdSmartPtr<T> &a, const AdSmartPtr<U> &b) {
    return a.get() == b.get();
}
template <class T, class U> bool operator!=(const AdSmartPtr<T> &a, const AdSmartPtr<U> &b) {
    return a.get() != b.get();
}
template <class T> bool operator==(const AdSmartPtr<T> &a, std::nullptr_t) { return !a.get(); }
template <class T> bool operator==(std::nullptr_t, const AdSmartPtr<T> &a) { return !a.get(); }
template <class T> bool operator!=(const AdSmartPtr<T> &a, std::nullptr_t) { return a.get(); }
template <class T> bool operator!=(std::nullptr_t, const AdSmartPtr<T> &a) { return a.get(); }
template <class T> bool operator!(const AdSmartPtr<T> &a) { return !a.get(); }
