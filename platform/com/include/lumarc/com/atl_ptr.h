// Interface smart pointers: CComPtr (one reference held for the pointer's lifetime), CComQIPtr
// (obtained by QueryInterface), and CComPtr<IDispatch> with the late-bound call helpers.
#pragma once

#include "lumarc/com/late_binding.h"
#include "oleauto.h"

#include <memory>
#include <utility>

// Holds a COM interface pointer in p that is either null or stands for one counted reference. The
// constructors and Assign add a reference, Attach and Take receive one that already exists, and
// Release, Detach and the destructor give it up. The default constructor, the counting constructor
// and the assignment helpers are protected, so the derived classes decide which conversions and
// copies callers get.
template <class T> class CComPtrBase {
public:
    ~CComPtrBase() {
        if (p)
            p->Release();
    }

    // Lends the raw pointer without an AddRef, so it stays good only while something still holds
    // the object.
    operator T *() const { return p; }
    T &operator*() const { return *p; }
    T *operator->() const { return p; }
    // For out parameters: the pointer must be empty, as whatever it held would leak.
    T **operator&() { return &p; }
    bool operator!() const { return p == nullptr; }
    // Compares raw addresses only. Two interfaces of one object can have different addresses, and
    // IsEqualObject covers that case.
    bool operator==(T *other) const { return p == other; }
    bool operator!=(T *other) const { return p != other; }

    // Empties p before the call, because the last Release can run a destructor that comes back to
    // this pointer. It then finds null and cannot release the same reference twice.
    void Release() {
        T *held = p;
        if (held) {
            p = nullptr;
            held->Release();
        }
    }
    // Takes over a reference the caller owns.
    void Attach(T *other) {
        if (p)
            p->Release();
        p = other;
    }
    // The reference passes to the caller, who must release it; the count does not change.
    T *Detach() { return std::exchange(p, nullptr); }
    // An empty pointer copies as null with S_OK, whereas QueryInterface below answers E_POINTER
    // for it. A non-null copy carries its own reference, which the caller releases.
    HRESULT CopyTo(T **target) const {
        if (!target)
            return E_POINTER;
        *target = p;
        if (p)
            p->AddRef();
        return S_OK;
    }
    template <class Q> HRESULT QueryInterface(Q **target) const {
        if (!target)
            return E_POINTER;
        *target = nullptr;
        if (!p)
            return E_POINTER;
        return p->QueryInterface(lumarc::com::IidOf<Q>::value, reinterpret_cast<void **>(target));
    }
    // Both pointers lead to the same object (their IUnknown identities agree).
    bool IsEqualObject(IUnknown *other) const {
        if (!p && !other)
            return true;
        if (!p || !other)
            return false;
        // COM promises a stable address only for IID_IUnknown, so both sides are asked for it and
        // the answers are compared. If both queries fail, mine is null and the result is false,
        // not a match of two nulls.
        IUnknown *mine = nullptr;
        IUnknown *theirs = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&mine));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&theirs));
        bool same = mine && mine == theirs;
        if (mine)
            mine->Release();
        if (theirs)
            theirs->Release();
        return same;
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer = nullptr,
                             DWORD context = CLSCTX_ALL) {
        // Drops the held reference first, since the call writes straight over p. The old object is
        // therefore gone even when creation fails.
        Release();
        return ::CoCreateInstance(clsid, outer, context, lumarc::com::IidOf<T>::value,
                                  reinterpret_cast<void **>(&p));
    }
    HRESULT CoCreateInstance(LPCOLESTR progId, IUnknown *outer = nullptr,
                             DWORD context = CLSCTX_ALL) {
        CLSID clsid;
        // A ProgID that cannot be resolved returns before the other overload runs, so the held
        // pointer survives that failure.
        HRESULT hr = ::CLSIDFromProgID(progId, &clsid);
        if (FAILED(hr))
            return hr;
        return CoCreateInstance(clsid, outer, context);
    }

    // Public, so a direct write bypasses the counting: whatever is stored here gets released
    // later.
    T *p = nullptr;

protected:
    CComPtrBase() = default;
    explicit CComPtrBase(T *other) : p(other) {
        if (p)
            p->AddRef();
    }
    // A memberwise copy would duplicate p without an AddRef and lead to one Release too many.
    // Derived classes define their own copying through the counting constructor and Assign.
    CComPtrBase(const CComPtrBase &) = delete;
    CComPtrBase &operator=(const CComPtrBase &) = delete;

    // The new reference is taken before the old one is dropped. Assigning the object already held
    // at count 1 goes 1, 2, 1; the other order would reach 0 and destroy it.
    void Assign(T *other) {
        if (other)
            other->AddRef();
        T *old = std::exchange(p, other);
        if (old)
            old->Release();
    }
    // Moves the reference without touching its count. If this holds A and other holds B, this ends
    // with B, other with null, and A is released once, last. The self test needs std::addressof
    // because operator& is overloaded to return the address of p.
    void Take(CComPtrBase &&other) noexcept {
        if (this == std::addressof(other))
            return;
        T *old = std::exchange(p, std::exchange(other.p, nullptr));
        if (old)
            old->Release();
    }
};

template <class T> class CComPtr : public CComPtrBase<T> {
public:
    CComPtr() = default;
    CComPtr(T *other) : CComPtrBase<T>(other) {}
    CComPtr(const CComPtr &other) : CComPtrBase<T>(other.p) {}
    // p is already null from its member initializer, so Take finds nothing old to release.
    CComPtr(CComPtr &&other) noexcept { this->Take(std::move(other)); }
    T *operator=(T *other) {
        this->Assign(other);
        return this->p;
    }
    T *operator=(const CComPtr &other) {
        this->Assign(other.p);
        return this->p;
    }
    CComPtr &operator=(CComPtr &&other) noexcept {
        this->Take(std::move(other));
        return *this;
    }
};

// The dispatch pointer adds late-bound calls (lumarc/com/late_binding.h). Arguments of
// Invoke1/Invoke2 come in natural order; InvokeN takes them as DISPPARAMS holds them, last
// argument first. The result variant is cleared first. A failure through DISP_E_EXCEPTION
// returns the exception's own number (as a script host shows it), except from InvokeN, which
// returns Invoke's result as it is.
template <> class CComPtr<IDispatch> : public CComPtrBase<IDispatch> {
public:
    // A specialization inherits nothing from the primary template, so the constructors and
    // assignments are repeated here.
    CComPtr() = default;
    CComPtr(IDispatch *other) : CComPtrBase<IDispatch>(other) {}
    CComPtr(const CComPtr &other) : CComPtrBase<IDispatch>(other.p) {}
    CComPtr(CComPtr &&other) noexcept { Take(std::move(other)); }
    IDispatch *operator=(IDispatch *other) {
        Assign(other);
        return p;
    }
    IDispatch *operator=(const CComPtr &other) {
        Assign(other.p);
        return p;
    }
    CComPtr &operator=(CComPtr &&other) noexcept {
        Take(std::move(other));
        return *this;
    }

    HRESULT GetIDOfName(LPCOLESTR name, DISPID *id) const {
        return lumarc::com::GetDispatchId(p, name, id);
    }
    HRESULT GetProperty(DISPID id, VARIANT *value) const {
        return lumarc::com::CallById(p, id, DISPATCH_PROPERTYGET, nullptr, 0, value, nullptr);
    }
    HRESULT PutProperty(DISPID id, VARIANT *value) const {
        return lumarc::com::CallById(p, id, DISPATCH_PROPERTYPUT, value, 1, nullptr, nullptr);
    }
    HRESULT GetPropertyByName(LPCOLESTR name, VARIANT *value) const {
        return lumarc::com::CallByName(p, name, DISPATCH_PROPERTYGET, nullptr, 0, value, nullptr);
    }
    HRESULT PutPropertyByName(LPCOLESTR name, VARIANT *value) const {
        return lumarc::com::CallByName(p, name, DISPATCH_PROPERTYPUT, value, 1, nullptr, nullptr);
    }
    HRESULT Invoke0(DISPID id, VARIANT *result = nullptr) const {
        return lumarc::com::CallById(p, id, DISPATCH_METHOD, nullptr, 0, result, nullptr);
    }
    HRESULT Invoke0(LPCOLESTR name, VARIANT *result = nullptr) const {
        return lumarc::com::CallByName(p, name, DISPATCH_METHOD, nullptr, 0, result, nullptr);
    }
    HRESULT Invoke1(DISPID id, VARIANT *argument, VARIANT *result = nullptr) const {
        return lumarc::com::CallById(p, id, DISPATCH_METHOD, argument, 1, result, nullptr);
    }
    HRESULT Invoke1(LPCOLESTR name, VARIANT *argument, VARIANT *result = nullptr) const {
        return lumarc::com::CallByName(p, name, DISPATCH_METHOD, argument, 1, result, nullptr);
    }
    HRESULT Invoke2(DISPID id, VARIANT *first, VARIANT *second, VARIANT *result = nullptr) const {
        // These are plain structure copies: strings and interfaces inside still belong to the
        // caller's variants, and the array lasts only for the call.
        VARIANT arguments[2] = {*first, *second};
        return lumarc::com::CallById(p, id, DISPATCH_METHOD, arguments, 2, result, nullptr);
    }
    HRESULT Invoke2(LPCOLESTR name, VARIANT *first, VARIANT *second,
                    VARIANT *result = nullptr) const {
        VARIANT arguments[2] = {*first, *second};
        return lumarc::com::CallByName(p, name, DISPATCH_METHOD, arguments, 2, result, nullptr);
    }
    HRESULT InvokeN(DISPID id, VARIANT *reversed, int count, VARIANT *result = nullptr) const {
        // For a call f(a, b, c), reversed holds {c, b, a} and count is 3. There are no named
        // arguments, and count must not be negative because it is cast to unsigned.
        DISPPARAMS params = {reversed, nullptr, static_cast<UINT>(count), 0};
        if (!p)
            return E_POINTER;
        // VariantClear reads the old contents, so a result passed in must be an initialised
        // variant.
        if (result)
            VariantClear(result);
        return p->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result,
                         nullptr, nullptr);
    }
    HRESULT InvokeN(LPCOLESTR name, VARIANT *reversed, int count, VARIANT *result = nullptr) const {
        DISPID id;
        // When the name lookup fails, Invoke is not reached and result is left untouched.
        HRESULT hr = GetIDOfName(name, &id);
        return FAILED(hr) ? hr : InvokeN(id, reversed, count, result);
    }
};

// A pointer to `T` obtained from any interface of the object by QueryInterface (null when the
// object does not have it).
template <class T, const IID *piid = &lumarc::com::IidOf<T>::value>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    // Chosen when the argument is already a T pointer: it only adds a reference, with no query.
    CComQIPtr(T *other) : CComPtr<T>(other) {}
    CComQIPtr(const CComQIPtr &other) : CComPtr<T>(other.p) {}
    CComQIPtr(IUnknown *other) { Query(other); }
    T *operator=(T *other) { return CComPtr<T>::operator=(other); }
    T *operator=(const CComQIPtr &other) { return CComPtr<T>::operator=(other.p); }
    T *operator=(IUnknown *other) {
        // Query first: `other` may be the only thing keeping the object alive.
        T *found = nullptr;
        if (other)
            other->QueryInterface(*piid, reinterpret_cast<void **>(&found));
        // QueryInterface has already counted the reference, so Attach is used; Assign would add a
        // second and leak it. A null other or a failed query leaves found null, which empties this
        // pointer.
        this->Attach(found);
        return this->p;
    }

private:
    // Writes directly into p, so it suits only construction, while p is still null.
    void Query(IUnknown *other) {
        if (other)
            other->QueryInterface(*piid, reinterpret_cast<void **>(&this->p));
    }
};

// IUnknown needs no query: every interface is one.
template <> class CComQIPtr<IUnknown, &IID_IUnknown> : public CComPtr<IUnknown> {
public:
    CComQIPtr() = default;
    // With T as IUnknown, the general template's two pointer constructors would have the same
    // signature, hence this specialization. It keeps the pointer as given, which need not be the
    // object's identity.
    CComQIPtr(IUnknown *other) : CComPtr<IUnknown>(other) {}
    CComQIPtr(const CComQIPtr &other) : CComPtr<IUnknown>(other.p) {}
    IUnknown *operator=(IUnknown *other) { return CComPtr<IUnknown>::operator=(other); }
    IUnknown *operator=(const CComQIPtr &other) { return CComPtr<IUnknown>::operator=(other.p); }
};

// Combines the query on construction and assignment with the late-bound helpers of
// CComPtr<IDispatch>.
typedef CComQIPtr<IDispatch> CComDispatchDriver;
