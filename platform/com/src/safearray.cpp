// SAFEARRAY: one block holding a hidden prefix (element kind, record type), the descriptor and
// its bounds; the elements in a second block. Elements are stored bare (see
// variant_internal.h), dimension 1 varying fastest.
#include "variant_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using lumarc::com::detail::ClearStored;
using lumarc::com::detail::CopyStored;

// Implements the SAFEARRAY functions over memory that Allocate lays out and FreeArray releases.
// Calls that touch elements find the element kind in the hidden prefix and work through ElementAt
// on the raw bytes, so that strings, interface pointers, variants and records are copied and
// released by the rules of their kind. Only descriptors made here can be passed in, because the
// prefix is looked up in front of the pointer. A lock count in the descriptor holds off
// SafeArrayDestroy.
struct ArrayPrefix {
    IRecordInfo *record;
    VARTYPE kind;
};
// Keeps the descriptor as aligned as the allocation itself.
constexpr size_t kPrefixSize = 16;
static_assert(sizeof(ArrayPrefix) <= kPrefixSize, "the prefix must fit its slot");

// The result is also the start of the allocated block, so freeing the prefix frees the descriptor
// and its bounds with it.
ArrayPrefix *PrefixOf(SAFEARRAY *array) {
    return reinterpret_cast<ArrayPrefix *>(reinterpret_cast<unsigned char *>(array) - kPrefixSize);
}

// Bounds through a pointer: the declared array has one entry, the allocation cDims.
SAFEARRAYBOUND *StoredBounds(SAFEARRAY *array) { return array->rgsabound; }

// Dimension `dim` (1-based); stored last dimension first.
SAFEARRAYBOUND &BoundOf(SAFEARRAY *array, UINT dim) {
    // With three dimensions, dimension 1 is found at index 2 and dimension 3 at index 0.
    return StoredBounds(array)[array->cDims - dim];
}

// One empty dimension makes the whole count 0.
size_t ElementCount(SAFEARRAY *array) {
    size_t count = 1;
    for (UINT dim = 1; dim <= array->cDims; ++dim)
        count *= BoundOf(array, dim).cElements;
    return count;
}

unsigned char *ElementAt(SAFEARRAY *array, size_t index) {
    return static_cast<unsigned char *>(array->pvData) + index * array->cbElements;
}

// Turns one index per dimension into an element number, with indices[0] belonging to dimension 1.
// For 3 elements from 0 and 4 elements from 1, the indices 2 and 3 give 2 * 1 + (3 - 1) * 3 = 8.
HRESULT OffsetOf(SAFEARRAY *array, const LONG *indices, size_t *offset) {
    if (!indices)
        return E_INVALIDARG;
    size_t result = 0;
    size_t stride = 1;
    for (UINT dim = 1; dim <= array->cDims; ++dim) {
        const SAFEARRAYBOUND &bound = BoundOf(array, dim);
        // Widened to 64 bits, since the difference of two LONG values may not fit in a LONG.
        int64_t index = static_cast<int64_t>(indices[dim - 1]) - bound.lLbound;
        if (index < 0 || index >= static_cast<int64_t>(bound.cElements))
            return DISP_E_BADINDEX;
        result += static_cast<size_t>(index) * stride;
        stride *= bound.cElements;
    }
    *offset = result;
    return S_OK;
}

USHORT FeaturesOf(VARTYPE kind) {
    switch (kind) {
    case VT_BSTR:
        return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN:
        return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH:
        return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT:
        return FADF_HAVEVARTYPE | FADF_VARIANT;
    // Records do not carry FADF_HAVEVARTYPE; their kind is still kept in the prefix, where
    // SafeArrayGetVartype reads it.
    case VT_RECORD:
        return FADF_RECORD;
    default:
        return FADF_HAVEVARTYPE;
    }
}

// The descriptor and empty element storage; null when the kind or the bounds are not usable.
SAFEARRAY *Allocate(VARTYPE kind, UINT dims, const SAFEARRAYBOUND *bounds, IRecordInfo *record) {
    // cDims is a USHORT, so a larger number of dimensions could not be recorded.
    if (dims == 0 || dims > std::numeric_limits<USHORT>::max() || !bounds)
        return nullptr;
    ULONG elementSize = 0;
    if (kind == VT_RECORD) {
        if (!record || FAILED(record->GetSize(&elementSize)) || elementSize == 0)
            return nullptr;
    } else if (lumarc::com::detail::IsStorableKind(kind)) {
        elementSize = static_cast<ULONG>(lumarc::com::detail::StoredSize(kind));
    } else {
        return nullptr;
    }
    size_t count = 1;
    for (UINT i = 0; i < dims; ++i) {
        // Divides instead of multiplying so that the test itself cannot overflow. With a limit of
        // 100 and 4-byte elements, bounds of 5 and 6 are refused at the second step: 100 / 6 / 4
        // is 4, less than the 5 counted so far, and 120 bytes would be needed.
        if (bounds[i].cElements &&
            count > std::numeric_limits<size_t>::max() / bounds[i].cElements / elementSize)
            return nullptr;
        count *= bounds[i].cElements;
    }
    size_t descriptor = offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
    auto *block = static_cast<unsigned char *>(std::calloc(1, kPrefixSize + descriptor));
    if (!block)
        return nullptr;
    auto *array = reinterpret_cast<SAFEARRAY *>(block + kPrefixSize);
    array->cDims = static_cast<USHORT>(dims);
    array->fFeatures = FeaturesOf(kind);
    array->cbElements = elementSize;
    // The caller lists dimension 1 first; BoundOf stores the bounds in reverse.
    for (UINT dim = 1; dim <= dims; ++dim)
        BoundOf(array, dim) = bounds[dim - 1];
    // An array without elements is valid and keeps pvData null, which FreeArray and SafeArrayCopy
    // test for.
    if (count) {
        array->pvData = std::calloc(count, elementSize);
        if (!array->pvData) {
            std::free(block);
            return nullptr;
        }
    }
    ArrayPrefix *prefix = PrefixOf(array);
    prefix->kind = kind;
    prefix->record = record;
    // The array holds its own reference to the record type, taken only after both allocations have
    // succeeded, so the failure paths above have nothing to release.
    if (record) {
        record->AddRef();
        for (size_t i = 0; i < count; ++i)
            record->RecordInit(ElementAt(array, i));
    }
    return array;
}

// The order matters: elements are cleared while the record type is still referenced, and the
// prefix goes last because its block holds the bounds as well. Locks are not looked at here.
void FreeArray(SAFEARRAY *array) {
    ArrayPrefix *prefix = PrefixOf(array);
    size_t count = array->pvData ? ElementCount(array) : 0;
    for (size_t i = 0; i < count; ++i)
        ClearStored(prefix->kind, prefix->record, ElementAt(array, i));
    std::free(array->pvData);
    if (prefix->record)
        prefix->record->Release();
    std::free(prefix);
}

} // namespace

extern "C" {

// VT_RECORD yields null, as no record type can be passed; SafeArrayCreateEx is the call for
// records.
SAFEARRAY *WINAPI SafeArrayCreate(VARTYPE type, UINT dims, SAFEARRAYBOUND *bounds) {
    return Allocate(type, dims, bounds, nullptr);
}

// The extra argument counts only for VT_RECORD and is ignored for other kinds.
SAFEARRAY *WINAPI SafeArrayCreateEx(VARTYPE type, UINT dims, SAFEARRAYBOUND *bounds, PVOID extra) {
    return Allocate(type, dims, bounds,
                    type == VT_RECORD ? static_cast<IRecordInfo *>(extra) : nullptr);
}

SAFEARRAY *WINAPI SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements) {
    SAFEARRAYBOUND bound = {elements, lowerBound};
    return Allocate(type, 1, &bound, nullptr);
}

SAFEARRAY *WINAPI SafeArrayCreateVectorEx(VARTYPE type, LONG lowerBound, ULONG elements,
                                          PVOID extra) {
    SAFEARRAYBOUND bound = {elements, lowerBound};
    return SafeArrayCreateEx(type, 1, &bound, extra);
}

// A null array is a success. A locked one is refused, since a caller may still be using a pointer
// from SafeArrayAccessData.
HRESULT WINAPI SafeArrayDestroy(SAFEARRAY *array) {
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    FreeArray(array);
    return S_OK;
}

UINT WINAPI SafeArrayGetDim(SAFEARRAY *array) { return array ? array->cDims : 0; }

UINT WINAPI SafeArrayGetElemsize(SAFEARRAY *array) { return array ? array->cbElements : 0; }

HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY *array, UINT dim, LONG *bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    *bound = BoundOf(array, dim).lLbound;
    return S_OK;
}

// The upper bound is inclusive: 3 elements from 1 give 3. An empty dimension gives one less than
// its lower bound, so -1 for a lower bound of 0.
HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY *array, UINT dim, LONG *bound) {
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim < 1 || dim > array->cDims)
        return DISP_E_BADINDEX;
    const SAFEARRAYBOUND &b = BoundOf(array, dim);
    *bound = static_cast<LONG>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY *array, VARTYPE *type) {
    if (!array || !type)
        return E_INVALIDARG;
    *type = PrefixOf(array)->kind;
    return S_OK;
}

// The caller gets a reference of its own to release. An array of another kind gives a null pointer
// and E_INVALIDARG.
HRESULT WINAPI SafeArrayGetRecordInfo(SAFEARRAY *array, IRecordInfo **recordInfo) {
    if (!array || !recordInfo)
        return E_INVALIDARG;
    *recordInfo = PrefixOf(array)->record;
    if (!*recordInfo)
        return E_INVALIDARG;
    (*recordInfo)->AddRef();
    return S_OK;
}

// Hands out an address inside the array's storage, without a copy or a lock, so it is good only
// while the array exists.
HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY *array, LONG *indices, void **element) {
    if (!array || !element)
        return E_INVALIDARG;
    size_t offset;
    HRESULT hr = OffsetOf(array, indices, &offset);
    if (FAILED(hr))
        return hr;
    *element = ElementAt(array, offset);
    return S_OK;
}

HRESULT WINAPI SafeArrayGetElement(SAFEARRAY *array, LONG *indices, void *value) {
    if (!array || !value)
        return E_INVALIDARG;
    size_t offset;
    HRESULT hr = OffsetOf(array, indices, &offset);
    if (FAILED(hr))
        return hr;
    ArrayPrefix *prefix = PrefixOf(array);
    const unsigned char *element = ElementAt(array, offset);
    // VariantCopy clears its destination first, so the caller's VARIANT must be initialised.
    if (prefix->kind == VT_VARIANT)
        return VariantCopy(static_cast<VARIANT *>(value),
                           reinterpret_cast<const VARIANT *>(element));
    return CopyStored(prefix->kind, prefix->record, element, value);
}

// Stores a copy of the value and releases the old element. Strings and interface pointers are
// passed themselves, other kinds by address. Null is accepted just for the former and leaves a
// null element.
HRESULT WINAPI SafeArrayPutElement(SAFEARRAY *array, LONG *indices, void *value) {
    if (!array)
        return E_INVALIDARG;
    size_t offset;
    HRESULT hr = OffsetOf(array, indices, &offset);
    if (FAILED(hr))
        return hr;
    ArrayPrefix *prefix = PrefixOf(array);
    unsigned char *element = ElementAt(array, offset);
    switch (prefix->kind) {
    case VT_BSTR: {
        // The text itself is passed, not its address.
        BSTR text = static_cast<BSTR>(value);
        // Copied before the old string is cleared, so a failed allocation leaves the element as it
        // was, and the element's own string may be passed in. Taking the length from SysStringLen
        // keeps embedded nulls.
        BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
        if (text && !copy)
            return E_OUTOFMEMORY;
        ClearStored(VT_BSTR, nullptr, element);
        std::memcpy(element, &copy, sizeof copy);
        return S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        auto *object = static_cast<IUnknown *>(value);
        // AddRef comes before the release, or putting back the object already stored could destroy
        // it.
        if (object)
            object->AddRef();
        ClearStored(prefix->kind, nullptr, element);
        std::memcpy(element, &object, sizeof object);
        return S_OK;
    }
    case VT_VARIANT:
        if (!value)
            return E_INVALIDARG;
        return VariantCopy(reinterpret_cast<VARIANT *>(element), static_cast<VARIANT *>(value));
    case VT_RECORD:
        if (!value)
            return E_INVALIDARG;
        return prefix->record->RecordCopy(value, element);
    default:
        if (!value)
            return E_INVALIDARG;
        // Reads a full element, so the caller's variable must be at least cbElements bytes long.
        std::memcpy(element, value, array->cbElements);
        return S_OK;
    }
}

// Locks nest, and each needs its own SafeArrayUnlock before the array can be destroyed.
HRESULT WINAPI SafeArrayLock(SAFEARRAY *array) {
    if (!array)
        return E_INVALIDARG;
    ++array->cLocks;
    return S_OK;
}

HRESULT WINAPI SafeArrayUnlock(SAFEARRAY *array) {
    if (!array)
        return E_INVALIDARG;
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}

// Counts as a lock, to be ended with SafeArrayUnaccessData. An array without elements gives a null
// pointer and S_OK.
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY *array, void **data) {
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY *array) { return SafeArrayUnlock(array); }

// Makes a second array with the same kind and bounds, sharing the record type by reference. The
// copy starts unlocked whatever the source's count is.
HRESULT WINAPI SafeArrayCopy(SAFEARRAY *source, SAFEARRAY **copy) {
    if (!source || !copy)
        return E_INVALIDARG;
    *copy = nullptr;
    ArrayPrefix *prefix = PrefixOf(source);
    std::vector<SAFEARRAYBOUND> bounds(source->cDims);
    // Puts the bounds back in the caller's order, because Allocate reverses them again.
    for (UINT dim = 1; dim <= source->cDims; ++dim)
        bounds[dim - 1] = BoundOf(source, dim);
    SAFEARRAY *result = Allocate(prefix->kind, source->cDims, bounds.data(), prefix->record);
    if (!result)
        return E_OUTOFMEMORY;
    size_t count = source->pvData ? ElementCount(source) : 0;
    for (size_t i = 0; i < count; ++i) {
        HRESULT hr =
            CopyStored(prefix->kind, prefix->record, ElementAt(source, i), ElementAt(result, i));
        // FreeArray also walks the elements not reached yet, which are still in the initial state
        // Allocate gave them.
        if (FAILED(hr)) {
            FreeArray(result);
            return hr;
        }
    }
    *copy = result;
    return S_OK;
}

} // extern "C"
