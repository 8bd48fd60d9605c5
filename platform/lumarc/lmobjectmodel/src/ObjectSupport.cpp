// The object model's error convention and array helpers.
#include "ObjectSupport.h"

namespace lumarc::objectmodel {

// Throws by value for Guarded to catch. Call it only beneath Guarded, since a C++ exception must
// not cross a COM method boundary.
void Refuse(const CString &text) { throw Refusal{text}; }

HRESULT ReportFailure(const CString &text, const IID &iid, const wchar_t *source) {
    ICreateErrorInfo *create = nullptr;
    // Without an error object the caller still gets E_FAIL, just not this text.
    if (FAILED(CreateErrorInfo(&create)) || !create)
        return E_FAIL;
    create->SetGUID(iid);
    create->SetSource(const_cast<LPOLESTR>(source));
    create->SetDescription(const_cast<LPOLESTR>(static_cast<LPCWSTR>(text)));
    IErrorInfo *info = nullptr;
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)))) {
        // The thread's slot takes its own reference, so both local ones are released.
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return E_FAIL;
}

namespace {

// Builds a zero-based array: count 3 fills indexes 0 to 2, and count 0 gives a valid empty array.
// The caller owns the result and clears it.
template <class Fill> VARIANT MakeArray(size_t count, Fill fill) {
    VARIANT result;
    VariantInit(&result);
    SAFEARRAY *array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (!array)
        Refuse(L"Out of memory.");
    for (size_t i = 0; i < count; ++i) {
        VARIANT element;
        VariantInit(&element);
        fill(i, element);
        LONG index = static_cast<LONG>(i);
        HRESULT hr = SafeArrayPutElement(array, &index, &element);
        // SafeArrayPutElement stored a copy, so the local element is cleared whether or not that
        // succeeded.
        VariantClear(&element);
        if (FAILED(hr)) {
            // Refuse does not return, so the array and the elements already stored must go first.
            SafeArrayDestroy(array);
            Refuse(L"Out of memory.");
        }
    }
    result.vt = VT_ARRAY | VT_VARIANT;
    result.parray = array;
    return result;
}

} // namespace

VARIANT TextArray(const CStringArray &texts) {
    return MakeArray(static_cast<size_t>(texts.GetSize()), [&](size_t i, VARIANT &element) {
        element.vt = VT_BSTR;
        element.bstrVal = SysAllocString(texts[static_cast<INT_PTR>(i)]);
    });
}

VARIANT TextArray(const std::vector<CString> &texts) {
    return MakeArray(texts.size(), [&](size_t i, VARIANT &element) {
        element.vt = VT_BSTR;
        element.bstrVal = SysAllocString(texts[i]);
    });
}

VARIANT ObjectArray(std::vector<IDispatch *> &objects) {
    // As a destructor this also runs when MakeArray refuses, so the caller's vector ends up empty
    // either way.
    struct Release {
        std::vector<IDispatch *> &objects;
        ~Release() {
            for (IDispatch *object : objects)
                if (object)
                    object->Release();
            objects.clear();
        }
    } release{objects};
    // The array holds its own references; ours go when `release` ends.
    return MakeArray(objects.size(), [&](size_t i, VARIANT &element) {
        element.vt = VT_DISPATCH;
        element.pdispVal = objects[i];
        // Balances VariantClear in MakeArray. From one reference the count goes to 2 here, 3 with
        // the array's copy, 2 after the clear and 1 after the guard.
        objects[i]->AddRef();
    });
}

} // namespace lumarc::objectmodel
