// VARIANT lifetime (VariantInit, VariantClear, VariantCopy, VariantCopyInd) and the bare
// storage of values that arrays and records share.
#include "variant_internal.h"

#include <cstring>

namespace lumarc::com::detail {
namespace {

// Carries out the lifetime rules of VARIANT and the same rules for bare values in array elements
// and record fields. Copies are built in full before the old content is cleared, so a failed copy
// leaves the target as it was. CopyStored, ClearStored and the two conversions work on untyped
// storage whose kind the caller supplies, and lean on the VARIANT functions for nested variants.
// ReadThrough yields a borrowed view that owns nothing, which its callers copy or convert but must
// not clear.
bool IsScalarKind(VARTYPE kind) {
    switch (kind) {
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1:
    case VT_INT:
    case VT_I8:
        return true;
    default:
        return false;
    }
}

// Copies by stored length, so embedded null characters survive, and null stays null instead of
// becoming an empty string.
BSTR CopyText(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

// Deep copy of a by-value variant into `target`, which holds nothing.
HRESULT CopyByValue(const VARIANT &source, VARIANT *target) {
    *target = source;
    VARTYPE type = source.vt;
    // A by-reference variant owns nothing, so copying the pointer is the whole copy; both variants
    // then refer to the same caller's storage.
    if (type & VT_BYREF)
        return S_OK;
    if (type & VT_ARRAY) {
        // The assignment above copied the source's pointer. It is dropped first, so that a failed
        // copy does not leave two variants owning one array.
        target->parray = nullptr;
        return source.parray ? SafeArrayCopy(source.parray, &target->parray) : S_OK;
    }
    switch (type) {
    case VT_BSTR:
        target->bstrVal = CopyText(source.bstrVal);
        if (source.bstrVal && !target->bstrVal) {
            VariantInit(target);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Serves VT_DISPATCH too: both pointers share the union's storage, and IDispatch derives
        // from IUnknown.
        if (source.punkVal)
            source.punkVal->AddRef();
        return S_OK;
    case VT_RECORD: {
        target->pvRecord = nullptr;
        if (!source.pRecInfo)
            return S_OK;
        if (source.pvRecord) {
            HRESULT hr = source.pRecInfo->RecordCreateCopy(source.pvRecord, &target->pvRecord);
            if (FAILED(hr)) {
                VariantInit(target);
                return hr;
            }
        }
        // The copy needs its own reference on the record info, because VariantClear uses it to
        // destroy the record and then releases it.
        source.pRecInfo->AddRef();
        return S_OK;
    }
    default:
        return S_OK;
    }
}

} // namespace

// Plain VT_VARIANT is refused but valid with VT_ARRAY or VT_BYREF; VT_EMPTY and VT_NULL take no
// modifier; VT_RECORD may be an array but not by reference. The scalar kinds accept either
// modifier or both.
bool IsValidVariantType(VARTYPE type) {
    VARTYPE kind = type & VT_TYPEMASK;
    VARTYPE modifiers = type & ~VT_TYPEMASK;
    if (modifiers & ~(VT_ARRAY | VT_BYREF))
        return false;
    if (kind == VT_EMPTY || kind == VT_NULL)
        return modifiers == 0;
    if (kind == VT_VARIANT)
        return modifiers != 0;
    if (kind == VT_RECORD)
        return modifiers == 0 || modifiers == VT_ARRAY;
    return IsScalarKind(kind);
}

bool IsStorableKind(VARTYPE kind) { return IsScalarKind(kind) || kind == VT_VARIANT; }

// Bytes one value takes in an array or record. Kinds without a fixed size here, VT_RECORD among
// them, give 0.
size_t StoredSize(VARTYPE kind) {
    switch (kind) {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return 4;
    case VT_R8:
    case VT_DATE:
    case VT_I8:
        return 8;
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_UNKNOWN:
        return sizeof(void *);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

// For the plain kinds the size is also the alignment; a VARIANT is larger than its alignment and
// needs its own case.
size_t StoredAlignment(VARTYPE kind) {
    return kind == VT_VARIANT ? alignof(VARIANT) : StoredSize(kind);
}

// Treats `target` as raw storage: for strings, interfaces and variants, old content is overwritten
// without being freed, so the caller clears it first if there is any.
HRESULT CopyStored(VARTYPE kind, IRecordInfo *record, const void *source, void *target) {
    switch (kind) {
    case VT_BSTR: {
        BSTR text;
        std::memcpy(&text, source, sizeof text);
        BSTR copy = CopyText(text);
        std::memcpy(target, &copy, sizeof copy);
        return (text && !copy) ? E_OUTOFMEMORY : S_OK;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown *object;
        std::memcpy(&object, source, sizeof object);
        if (object)
            object->AddRef();
        std::memcpy(target, &object, sizeof object);
        return S_OK;
    }
    case VT_VARIANT:
        // VariantCopy clears its target, so raw bytes must first be made a valid empty variant.
        VariantInit(static_cast<VARIANT *>(target));
        return VariantCopy(static_cast<VARIANT *>(target), static_cast<const VARIANT *>(source));
    case VT_RECORD:
        return record->RecordCopy(const_cast<void *>(source), target);
    default:
        std::memcpy(target, source, StoredSize(kind));
        return S_OK;
    }
}

// Frees what the value owns and leaves zero bytes, so clearing the same storage twice does no
// harm.
void ClearStored(VARTYPE kind, IRecordInfo *record, void *storage) {
    switch (kind) {
    case VT_BSTR: {
        BSTR text;
        std::memcpy(&text, storage, sizeof text);
        SysFreeString(text);
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        IUnknown *object;
        std::memcpy(&object, storage, sizeof object);
        if (object)
            object->Release();
        break;
    }
    case VT_VARIANT:
        VariantClear(static_cast<VARIANT *>(storage));
        break;
    case VT_RECORD:
        record->RecordClear(storage);
        // Skips the memset, as StoredSize knows no size for records.
        return;
    default:
        break;
    }
    std::memset(storage, 0, StoredSize(kind));
}

HRESULT StoredToVariant(VARTYPE kind, IRecordInfo *record, const void *storage, VARIANT *value) {
    VariantInit(value);
    if (kind == VT_VARIANT)
        return VariantCopy(value, static_cast<const VARIANT *>(storage));
    if (kind == VT_RECORD) {
        HRESULT hr = record->RecordCreateCopy(const_cast<void *>(storage), &value->pvRecord);
        if (FAILED(hr))
            return hr;
        value->vt = VT_RECORD;
        value->pRecInfo = record;
        record->AddRef();
        return S_OK;
    }
    // The scalar members share the start of the union, so writing at `llVal` fills the one that
    // `kind` selects. `vt` is set only on success; until then the variant counts as empty.
    HRESULT hr = CopyStored(kind, record, storage, &value->llVal);
    if (SUCCEEDED(hr))
        value->vt = kind;
    return hr;
}

// The value is converted before the old one is cleared, so a type mismatch leaves `storage`
// unchanged.
HRESULT VariantToStored(VARTYPE kind, IRecordInfo *record, const VARIANT *value, void *storage) {
    if (kind == VT_VARIANT)
        return VariantCopyInd(static_cast<VARIANT *>(storage), value);
    VARIANT view = ReadThrough(*value);
    if (kind == VT_RECORD) {
        if (view.vt != VT_RECORD || !view.pRecInfo || !record->IsMatchingType(view.pRecInfo))
            return DISP_E_TYPEMISMATCH;
        return record->RecordCopy(view.pvRecord, storage);
    }
    VARIANT converted;
    VariantInit(&converted);
    HRESULT hr = VariantChangeType(&converted, &view, 0, kind);
    if (FAILED(hr))
        return hr;
    ClearStored(kind, record, storage);
    // The stored value takes over what `converted` owned.
    std::memcpy(storage, &converted.llVal, StoredSize(kind));
    return S_OK;
}

// Follows references down to a value: VT_BYREF | VT_I4 gives a VT_I4 holding the number pointed
// to. A null reference gives VT_EMPTY.
VARIANT ReadThrough(const VARIANT &source) {
    if (!(source.vt & VT_BYREF))
        return source;
    VARIANT view;
    VariantInit(&view);
    if (!source.byref)
        return view;
    VARTYPE type = source.vt & ~VT_BYREF;
    if (type == VT_VARIANT)
        return ReadThrough(*source.pvarVal);
    view.vt = type;
    if (type & VT_ARRAY)
        view.parray = *source.pparray;
    else
        std::memcpy(&view.llVal, source.byref, StoredSize(type));
    return view;
}

} // namespace lumarc::com::detail

using lumarc::com::detail::IsValidVariantType;

extern "C" {

void WINAPI VariantInit(VARIANTARG *value) {
    if (value)
        std::memset(value, 0, sizeof *value);
}

HRESULT WINAPI VariantClear(VARIANTARG *value) {
    if (!value)
        return E_INVALIDARG;
    VARTYPE type = value->vt;
    if (!IsValidVariantType(type))
        return DISP_E_BADVARTYPE;
    if (!(type & VT_BYREF)) {
        if (type & VT_ARRAY) {
            if (value->parray) {
                // If the array cannot be destroyed, the variant keeps it and stays unchanged.
                HRESULT hr = SafeArrayDestroy(value->parray);
                if (FAILED(hr))
                    return hr;
            }
        } else if (type == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if (type == VT_DISPATCH || type == VT_UNKNOWN) {
            if (value->punkVal)
                value->punkVal->Release();
        } else if (type == VT_RECORD && value->pRecInfo) {
            // The record is destroyed first, since that call needs the record info released after
            // it.
            if (value->pvRecord)
                value->pRecInfo->RecordDestroy(value->pvRecord);
            value->pRecInfo->Release();
        }
    }
    VariantInit(value);
    return S_OK;
}

HRESULT WINAPI VariantCopy(VARIANTARG *target, const VARIANTARG *source) {
    if (!target || !source)
        return E_INVALIDARG;
    if (target == source)
        return S_OK;
    if (!IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    // The copy comes before the clear because `source` may lie inside something `target` owns,
    // such as an element of its array.
    VARIANT copy;
    HRESULT hr = lumarc::com::detail::CopyByValue(*source, &copy);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(target);
    if (FAILED(hr)) {
        // The target could not take the copy, so it is freed here.
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

HRESULT WINAPI VariantCopyInd(VARIANT *target, const VARIANTARG *source) {
    if (!target || !source)
        return E_INVALIDARG;
    if (!IsValidVariantType(source->vt))
        return DISP_E_BADVARTYPE;
    if (!(source->vt & VT_BYREF))
        return VariantCopy(target, source);
    // The view borrows the referenced value, hence the deep copy and no clearing of `view`.
    // Copying first also lets `target` be the same variant as `source`.
    VARIANT view = lumarc::com::detail::ReadThrough(*source);
    VARIANT copy;
    HRESULT hr = lumarc::com::detail::CopyByValue(view, &copy);
    if (FAILED(hr))
        return hr;
    hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *target = copy;
    return S_OK;
}

} // extern "C"
