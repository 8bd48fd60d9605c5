// The IUnknown of the run time's own objects that expose one interface: QueryInterface answers
// IUnknown and that interface, and the last Release deletes the object. Private to platcom.
#pragma once

#include "objbase.h"

#include <atomic>

namespace lumarc::com {

template <class Derived, class Interface> class SingleInterfaceObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object)
            return E_POINTER;
        if (iid != IID_IUnknown && iid != IidOf<Interface>::value) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<Interface *>(this);
        this->AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG count = --references_;
        if (count == 0)
            delete static_cast<Derived *>(this);
        return count;
    }

private:
    std::atomic<ULONG> references_{1};
};

} // namespace lumarc::com
