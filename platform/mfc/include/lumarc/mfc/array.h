// The array behind CArray and the named arrays (CStringArray, CDWordArray, ...): a growable
// vector with the framework's index rules. Any index or count out of range throws
// CInvalidArgException*, as the release build of the framework does; InsertAt and SetAtGrow
// beyond the end extend the array with default elements.
#pragma once

#include "lumarc/mfc/collection_helpers.h"

#include <algorithm>
#include <vector>

namespace lumarc::mfc {

// Keeps its elements in one std::vector behind signed INT_PTR indexes and counts. Plain element
// access goes through Checked, which validates an index before converting it to size_t; the calls
// that resize, insert or remove test their own arguments, because their allowed ranges differ.
// Serialize handles the count first and the elements second, in both directions.
template <class TYPE, class ARG_TYPE = const TYPE &> class ArrayBase : public CObject {
public:
    ArrayBase() = default;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(data_.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    BOOL IsEmpty() const { return data_.empty(); }
    // Gives -1 for an empty array, so a loop up to and including this index runs zero times.
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    // growBy is accepted for compatibility; storage grows geometrically.
    void SetSize(INT_PTR newSize, INT_PTR growBy = -1) {
        (void)growBy;
        if (newSize < 0)
            AfxThrowInvalidArgException();
        data_.resize(static_cast<size_t>(newSize));
    }
    void FreeExtra() { data_.shrink_to_fit(); }
    void RemoveAll() { data_.clear(); }

    const TYPE &GetAt(INT_PTR index) const { return data_[Checked(index)]; }
    void SetAt(INT_PTR index, ARG_TYPE newElement) { data_[Checked(index)] = newElement; }
    TYPE &ElementAt(INT_PTR index) { return data_[Checked(index)]; }
    const TYPE &ElementAt(INT_PTR index) const { return data_[Checked(index)]; }
    TYPE &operator[](INT_PTR index) { return ElementAt(index); }
    const TYPE &operator[](INT_PTR index) const { return GetAt(index); }
    // After RemoveAll the vector can still hold capacity, so the empty case is tested to give null
    // rather than a leftover address.
    const TYPE *GetData() const { return data_.empty() ? nullptr : data_.data(); }
    TYPE *GetData() { return data_.empty() ? nullptr : data_.data(); }

    void SetAtGrow(INT_PTR index, ARG_TYPE newElement) {
        if (index < 0)
            AfxThrowInvalidArgException();
        if (index >= GetSize()) {
            // newElement may refer into this array and resize can move the storage, so it is
            // copied first. With 3 elements, SetAtGrow(5, x) resizes to 6: slots 3 and 4 get
            // default elements and slot 5 gets x.
            TYPE copy = newElement;
            data_.resize(static_cast<size_t>(index) + 1);
            data_[static_cast<size_t>(index)] = std::move(copy);
            return;
        }
        data_[static_cast<size_t>(index)] = newElement;
    }
    INT_PTR Add(ARG_TYPE newElement) {
        data_.push_back(newElement);
        return GetSize() - 1;
    }
    INT_PTR Append(const ArrayBase &source) {
        INT_PTR oldSize = GetSize();
        // A vector may not insert a range of its own iterators, so appending an array to itself
        // goes through a copy.
        if (&source == this) {
            std::vector<TYPE> copy = data_;
            data_.insert(data_.end(), copy.begin(), copy.end());
        } else {
            data_.insert(data_.end(), source.data_.begin(), source.data_.end());
        }
        return oldSize;
    }
    void Copy(const ArrayBase &source) {
        if (&source != this)
            data_ = source.data_;
    }

    // At or beyond the end, the array first grows to index + count.
    void InsertAt(INT_PTR index, ARG_TYPE newElement, INT_PTR count = 1) {
        if (index < 0 || count < 0)
            AfxThrowInvalidArgException();
        TYPE copy = newElement;
        // With 2 elements, InsertAt(4, x, 2) resizes to 6: slots 2 and 3 stay default, 4 and 5
        // become x.
        if (index >= GetSize()) {
            data_.resize(static_cast<size_t>(index + count));
            std::fill(data_.begin() + index, data_.end(), copy);
            return;
        }
        data_.insert(data_.begin() + index, static_cast<size_t>(count), copy);
    }
    void InsertAt(INT_PTR startIndex, ArrayBase *newArray) {
        if (newArray == nullptr || startIndex < 0)
            AfxThrowInvalidArgException();
        // The copy lets an array be inserted into itself.
        std::vector<TYPE> copy = newArray->data_;
        if (startIndex > GetSize())
            data_.resize(static_cast<size_t>(startIndex));
        data_.insert(data_.begin() + startIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR index, INT_PTR count = 1) {
        // upper is one past the last element removed. With 5 elements, RemoveAt(3, 2) gives 5 and
        // passes, while RemoveAt(3, 3) gives 6 and throws.
        INT_PTR upper = index + count;
        if (index < 0 || count < 0 || upper > GetSize() || upper < index)
            AfxThrowInvalidArgException();
        data_.erase(data_.begin() + index, data_.begin() + upper);
    }

    void Serialize(CArchive &archive) override {
        if (archive.IsStoring()) {
            archive.WriteCount(static_cast<DWORD_PTR>(GetSize()));
        } else {
            DWORD_PTR count = archive.ReadCount();
            SetSize(static_cast<INT_PTR>(count));
        }
        // The pointer is fetched after SetSize because resizing can move the storage; an empty
        // array passes null and 0.
        SerializeElements<TYPE>(archive, GetData(), GetSize());
    }

private:
    size_t Checked(INT_PTR index) const {
        if (index < 0 || index >= GetSize())
            AfxThrowInvalidArgException();
        return static_cast<size_t>(index);
    }

    std::vector<TYPE> data_;
};

} // namespace lumarc::mfc
