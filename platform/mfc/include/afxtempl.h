// The framework's collection templates: CArray, CList, CMap and the typed pointer wrappers over
// the named pointer and object collections.
#pragma once

#include "afxcoll.h"

#include <type_traits>
#include <utility>

// Gives collections of values and a typed face for collections of untyped pointers. CArray, CList
// and CMap add only a constructor to the lumarc::mfc bases that do the work. The typed wrappers
// hold no data of their own: calls go to BASE_CLASS and results are cast to the caller's type.
// Functions returning by value convert the pointer, while those returning a reference reinterpret
// the stored slot itself, so writing through it changes the collection.
template <class TYPE, class ARG_TYPE = const TYPE &>
class CArray : public lumarc::mfc::ArrayBase<TYPE, ARG_TYPE> {
public:
    CArray() = default;
};

template <class TYPE, class ARG_TYPE = const TYPE &>
class CList : public lumarc::mfc::ListBase<TYPE, ARG_TYPE> {
public:
    explicit CList(INT_PTR blockSize = 10) : lumarc::mfc::ListBase<TYPE, ARG_TYPE>(blockSize) {}
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public lumarc::mfc::MapBase<KEY, ARG_KEY, VALUE, ARG_VALUE> {
public:
    explicit CMap(INT_PTR blockSize = 10)
        : lumarc::mfc::MapBase<KEY, ARG_KEY, VALUE, ARG_VALUE>(blockSize) {}
};

// CTypedPtrArray<CPtrArray, T*> / <CObArray, T*>: the base array with T* elements.
template <class BASE_CLASS, class TYPE> class CTypedPtrArray : public BASE_CLASS {
public:
    TYPE GetAt(INT_PTR index) const { return static_cast<TYPE>(BASE_CLASS::GetAt(index)); }
    // Assigning to the result replaces the pointer stored in the base array. Unlike the
    // static_cast in GetAt, this cast adjusts no address, so TYPE must be a pointer whose value
    // equals that of the stored base pointer.
    TYPE &ElementAt(INT_PTR index) {
        return reinterpret_cast<TYPE &>(BASE_CLASS::ElementAt(index));
    }
    void SetAt(INT_PTR index, TYPE element) { BASE_CLASS::SetAt(index, element); }
    void SetAtGrow(INT_PTR index, TYPE element) { BASE_CLASS::SetAtGrow(index, element); }
    INT_PTR Add(TYPE element) { return BASE_CLASS::Add(element); }
    // Declaring this name hides the other InsertAt overloads of BASE_CLASS; reaching one takes a
    // qualified call.
    void InsertAt(INT_PTR index, TYPE element, INT_PTR count = 1) {
        BASE_CLASS::InsertAt(index, element, count);
    }
    TYPE operator[](INT_PTR index) const { return GetAt(index); }
    TYPE &operator[](INT_PTR index) { return ElementAt(index); }
};

// CTypedPtrList<CPtrList, T*> / <CObList, T*>.
template <class BASE_CLASS, class TYPE> class CTypedPtrList : public BASE_CLASS {
public:
    explicit CTypedPtrList(INT_PTR blockSize = 10) : BASE_CLASS(blockSize) {}
    TYPE &GetHead() { return reinterpret_cast<TYPE &>(BASE_CLASS::GetHead()); }
    TYPE GetHead() const { return static_cast<TYPE>(BASE_CLASS::GetHead()); }
    TYPE &GetTail() { return reinterpret_cast<TYPE &>(BASE_CLASS::GetTail()); }
    TYPE GetTail() const { return static_cast<TYPE>(BASE_CLASS::GetTail()); }
    TYPE RemoveHead() { return static_cast<TYPE>(BASE_CLASS::RemoveHead()); }
    TYPE RemoveTail() { return static_cast<TYPE>(BASE_CLASS::RemoveTail()); }
    // position goes to the base by reference, so the base's step reaches the caller's variable.
    TYPE &GetNext(POSITION &position) {
        return reinterpret_cast<TYPE &>(BASE_CLASS::GetNext(position));
    }
    TYPE GetNext(POSITION &position) const {
        return static_cast<TYPE>(BASE_CLASS::GetNext(position));
    }
    TYPE &GetPrev(POSITION &position) {
        return reinterpret_cast<TYPE &>(BASE_CLASS::GetPrev(position));
    }
    TYPE GetPrev(POSITION &position) const {
        return static_cast<TYPE>(BASE_CLASS::GetPrev(position));
    }
    TYPE &GetAt(POSITION position) { return reinterpret_cast<TYPE &>(BASE_CLASS::GetAt(position)); }
    TYPE GetAt(POSITION position) const { return static_cast<TYPE>(BASE_CLASS::GetAt(position)); }
    void SetAt(POSITION position, TYPE element) { BASE_CLASS::SetAt(position, element); }
    POSITION AddHead(TYPE element) { return BASE_CLASS::AddHead(element); }
    POSITION AddTail(TYPE element) { return BASE_CLASS::AddTail(element); }
};

// CTypedPtrMap<CMapStringToPtr, CString, T*> and the like.
template <class BASE_CLASS, class KEY, class VALUE> class CTypedPtrMap : public BASE_CLASS {
    using BaseValue = std::remove_cv_t<
        std::remove_reference_t<decltype(std::declval<BASE_CLASS &>().PGetFirstAssoc()->value)>>;

public:
    explicit CTypedPtrMap(INT_PTR blockSize = 10) : BASE_CLASS(blockSize) {}
    // ARG_KEY is deduced and taken by value, so a CString key is copied while a literal arrives as
    // a pointer. On a miss, value keeps what it held.
    template <class ARG_KEY> BOOL Lookup(ARG_KEY key, VALUE &value) const {
        // The base fills a reference to its own value type, to which a VALUE of another pointer
        // type cannot bind, hence the temporary.
        BaseValue raw{};
        if (!BASE_CLASS::Lookup(key, raw))
            return FALSE;
        value = static_cast<VALUE>(raw);
        return TRUE;
    }
    template <class ARG_KEY> VALUE &operator[](ARG_KEY key) {
        return reinterpret_cast<VALUE &>(BASE_CLASS::operator[](key));
    }
    template <class ARG_KEY> void SetAt(ARG_KEY key, VALUE value) { BASE_CLASS::SetAt(key, value); }
    // key is handed on uncast, so KEY must be a type the base can fill by reference, such as
    // CString for CMapStringToPtr.
    void GetNextAssoc(POSITION &position, KEY &key, VALUE &value) const {
        BaseValue raw{};
        BASE_CLASS::GetNextAssoc(position, key, raw);
        value = static_cast<VALUE>(raw);
    }
};
