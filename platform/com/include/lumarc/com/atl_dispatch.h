// IDispatchImpl: the IDispatch half of a dual interface, answered from the interface's type
// information in the REGISTERED type library (LoadRegTypeLib of the library id and version), so
// late-bound calls fail with TYPE_E_LIBNOTREGISTERED until the library is registered. The
// dispatch never catches for the object: a member converts its own failures. Also
// ISupportErrorInfoImpl, answering S_OK for one interface.
#pragma once

#include "oleauto.h"

namespace lumarc::com {

// The type information of one interface, loaded on the first call that needs it and kept with
// the object (which keeps the type library, and the module holding it, loaded).
class TypeInfoHolder {
public:
    TypeInfoHolder() = default;
    ~TypeInfoHolder();
    TypeInfoHolder(const TypeInfoHolder &) = delete;
    TypeInfoHolder &operator=(const TypeInfoHolder &) = delete;

    // A borrowed pointer, valid while the holder lives.
    HRESULT Get(const IID &iid, const GUID &libid, WORD major, WORD minor, ITypeInfo **typeInfo);

private:
    ITypeInfo *typeInfo_ = nullptr;
};

} // namespace lumarc::com

template <class T, const IID *piid = &lumarc::com::IidOf<T>::value, const GUID *plibid = &GUID_NULL,
          WORD wMajor = 1, WORD wMinor = 0>
class IDispatchImpl : public T {
public:
    STDMETHOD(GetTypeInfoCount)(UINT *count) override {
        if (!count)
            return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT index, LCID, ITypeInfo **typeInfo) override {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        if (index != 0)
            return DISP_E_BADINDEX;
        ITypeInfo *info = nullptr;
        HRESULT hr = typeInfo_.Get(*piid, *plibid, wMajor, wMinor, &info);
        if (FAILED(hr))
            return hr;
        info->AddRef();
        *typeInfo = info;
        return S_OK;
    }
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo *info = nullptr;
        HRESULT hr = typeInfo_.Get(*piid, *plibid, wMajor, wMinor, &info);
        return FAILED(hr) ? hr : info->GetIDsOfNames(names, count, ids);
    }
    STDMETHOD(Invoke)
    (DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
     EXCEPINFO *exception, UINT *argumentError) override {
        if (iid != IID_NULL)
            return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo *info = nullptr;
        HRESULT hr = typeInfo_.Get(*piid, *plibid, wMajor, wMinor, &info);
        if (FAILED(hr))
            return hr;
        return info->Invoke(static_cast<T *>(this), id, flags, params, result, exception,
                            argumentError);
    }

private:
    lumarc::com::TypeInfoHolder typeInfo_;
};

template <const IID *piid> class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID iid) override {
        return iid == *piid ? S_OK : S_FALSE;
    }
};
