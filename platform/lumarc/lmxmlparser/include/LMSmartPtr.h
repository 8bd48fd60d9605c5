// LMSmartPtr, the platform's intrusive smart pointer for reference-counted objects such as
// XmlElement. Every reference it adds or drops is traced under diagnostic category 36 ("Refs").
#pragma once

#include <typeinfo>

// Reports one change of an object's count: its type's name, its address, "+" or "-" and the new
// count. Does nothing unless diagnostic category 36 is switched on.
void LMSmartPtrTrace(const char *typeName, const void *object, bool added, long newCount);

// T provides `long AddRef()` and `long Release()`, each giving the new count; Release frees the
// object when the count reaches zero.
template <class T> class LMSmartPtr {
public:
    LMSmartPtr() = default;
    LMSmartPtr(T *object) : m_object(object) { Add(); }
    LMSmartPtr(const LMSmartPtr &other) : m_object(other.m_object) { Add(); }
    LMSmartPtr(LMSmartPtr &&other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~LMSmartPtr() { Drop(); }

    LMSmartPtr &operator=(const LMSmartPtr &other) {
        if (other.m_object != m_object) {
            T *old = m_object;
            m_object = other.m_object;
            Add();
            DropObject(old);
        }
        return *this;
    }
    LMSmartPtr &operator=(T *object) { return *this = LMSmartPtr(object); }

    T *operator->() const { return m_object; }
    T &operator*() const { return *m_object; }
    T *get() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator!() const { return m_object == nullptr; }
    bool operator==(const T *object) const { return m_object == object; }
    bool operator!=(const T *object) const { return m_object != object; }

private:
    void Add() {
        if (m_object) {
            long count = m_object->AddRef();
            LMSmartPtrTrace(typeid(T).name(), m_object, true, count);
        }
    }
    static void DropObject(T *object) {
        if (object) {
            // The trace reads the address only, never the freed object.
            const void *address = object;
            long count = object->Release();
            LMSmartPtrTrace(typeid(T).name(), address, false, count);
        }
    }
    void Drop() {
        DropObject(m_object);
        m_object = nullptr;
    }

    T *m_object = nullptr;
};
