// The hand-written IDispatch of the host's objects.
#include "dispatch_object.h"

#include "lumarc/text.h"

namespace lumarc::mailhost {

// Both supported interfaces get the same pointer, which keeps COM's rule of one identity per
// object. Success adds a reference that the caller must release; for other ids the output is set
// to null.
STDMETHODIMP DispatchObject::QueryInterface(REFIID iid, void **object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispatchObject::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) DispatchObject::Release() {
    // The new count is kept in a local because the object may be deleted before the return, and
    // its counter can then no longer be read.
    ULONG left = --references_;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP DispatchObject::GetTypeInfoCount(UINT *count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo **info) {
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP DispatchObject::GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // Names after the first are parameter names, which the table does not hold, so their ids stay
    // DISPID_UNKNOWN.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    std::wstring wanted = lumarc::text::FoldCase(names[0] ? names[0] : L"");
    for (const MemberName &member : members_)
        if (lumarc::text::FoldCase(member.name) == wanted) {
            // The member's id is filled in even when parameter names were asked for too; the call
            // then still returns DISP_E_UNKNOWNNAME.
            ids[0] = member.id;
            return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    return DISP_E_UNKNOWNNAME;
}

STDMETHODIMP DispatchObject::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params,
                                    VARIANT *result, EXCEPINFO *exception, UINT *) {
    // Only ids from the object's own table get past this check, so a Call implementation may treat
    // its last member as the default case.
    bool known = false;
    for (const MemberName &member : members_)
        known = known || member.id == id;
    if (!known)
        return DISP_E_MEMBERNOTFOUND;
    std::vector<CComVariant> args;
    if (params) {
        // A property put names its value DISPID_PROPERTYPUT by convention, so it is refused here
        // as well.
        if (params->cNamedArgs != 0)
            return DISP_E_NONAMEDARGS;
        // Arguments arrive last first; references are read through.
        for (UINT i = params->cArgs; i > 0; --i) {
            // For a call f(a, b), rgvarg holds {b, a}: i = 2 reads rgvarg[1], which is a, and i =
            // 1 then reads b.
            CComVariant value;
            HRESULT hr = VariantCopyInd(&value, &params->rgvarg[i - 1]);
            if (FAILED(hr))
                return hr;
            args.push_back(std::move(value));
        }
    }
    try {
        CComVariant answer;
        HRESULT hr = Call(id, args, &answer);
        if (FAILED(hr))
            return hr;
        // The caller may not want the answer. The local variant frees its own value either way,
        // and the caller gets an independent copy or reference.
        if (result)
            return VariantCopy(result, &answer);
        return S_OK;
    } catch (const HostError &error) {
        // Without an EXCEPINFO the description is dropped, but the caller still gets
        // DISP_E_EXCEPTION. When one is filled in, its strings are the caller's to free.
        if (exception) {
            *exception = EXCEPINFO{};
            exception->bstrSource = SysAllocString(L"lmmailinter");
            exception->bstrDescription = SysAllocString(error.description.c_str());
            exception->scode = error.number;
        }
        return DISP_E_EXCEPTION;
    }
}

std::wstring DispatchObject::TextArgument(const CComVariant &value) {
    CComVariant text;
    if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR)))
        throw HostError{DISP_E_TYPEMISMATCH, L"Type mismatch"};
    // The length comes from the BSTR itself, so embedded zeros survive, and a null BSTR gives an
    // empty text.
    return std::wstring(text.bstrVal ? text.bstrVal : L"", SysStringLen(text.bstrVal));
}

} // namespace lumarc::mailhost
