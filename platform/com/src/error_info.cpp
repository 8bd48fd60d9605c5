// Error information: the object CreateErrorInfo makes (one object answering both
// ICreateErrorInfo and IErrorInfo) and the thread's current one.
#include "thread_state.h"

#include <atomic>
#include <new>
#include <optional>
#include <string>

namespace {

// Carries the details of a failure from the code that raises it to the caller that reports it.
// CreateErrorInfo makes an object that is filled through ICreateErrorInfo and read through
// IErrorInfo, both faces sharing one reference count and one set of fields. SetErrorInfo parks an
// IErrorInfo reference in the thread's state, and GetErrorInfo takes it out again. The creator
// therefore has to query for IErrorInfo before parking the object.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
public:
    // IUnknown appears through both interfaces; both bases share these members.
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object)
            return E_POINTER;
        // IUnknown is answered with the IErrorInfo base from either face, because COM compares
        // IUnknown pointers to decide whether two interfaces belong to one object.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo *>(this);
        else if (iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because references_ no longer exists once the object is
        // deleted.
        ULONG count = --references_;
        if (count == 0)
            delete this;
        return count;
    }

    STDMETHODIMP GetGUID(GUID *guid) override {
        if (!guid)
            return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR *source) override { return Give(source_, source); }
    STDMETHODIMP GetDescription(BSTR *description) override {
        return Give(description_, description);
    }
    STDMETHODIMP GetHelpFile(BSTR *helpFile) override { return Give(helpFile_, helpFile); }
    STDMETHODIMP GetHelpContext(DWORD *helpContext) override {
        if (!helpContext)
            return E_INVALIDARG;
        *helpContext = helpContext_;
        return S_OK;
    }

    STDMETHODIMP SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR source) override { return Keep(source, &source_); }
    STDMETHODIMP SetDescription(LPOLESTR description) override {
        return Keep(description, &description_);
    }
    STDMETHODIMP SetHelpFile(LPOLESTR helpFile) override { return Keep(helpFile, &helpFile_); }
    STDMETHODIMP SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    ~ErrorInfo() = default;

    // A text never set reads as null, as callers test for "no source".
    static HRESULT Give(const std::wstring *text, BSTR *target) {
        if (!target)
            return E_INVALIDARG;
        *target = text ? SysAllocStringLen(text->data(), static_cast<UINT>(text->size())) : nullptr;
        // A null result is an allocation failure only if there was text to copy. Text set to zero
        // length still yields a non-null, empty BSTR, which keeps it distinct from unset text.
        return (text && !*target) ? E_OUTOFMEMORY : S_OK;
    }
    // Maps an unset optional to a null pointer so that the other overload handles both cases.
    static HRESULT Give(const std::optional<std::wstring> &text, BSTR *target) {
        return Give(text ? &*text : nullptr, target);
    }
    // Copies the text, so the caller's buffer may go away afterwards. Null returns the field to
    // its unset state.
    static HRESULT Keep(LPOLESTR text, std::optional<std::wstring> *target) {
        if (text)
            *target = std::wstring(text);
        else
            target->reset();
        return S_OK;
    }

    // Starts at one: that reference belongs to the caller of CreateErrorInfo.
    std::atomic<ULONG> references_{1};
    GUID guid_ = GUID_NULL;
    std::optional<std::wstring> source_;
    std::optional<std::wstring> description_;
    std::optional<std::wstring> helpFile_;
    DWORD helpContext_ = 0;
};

} // namespace

extern "C" {

HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo **errorInfo) {
    if (!errorInfo)
        return E_INVALIDARG;
    auto *created = new (std::nothrow) ErrorInfo();
    *errorInfo = created;
    return created ? S_OK : E_OUTOFMEMORY;
}

HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo *errorInfo) {
    if (reserved != 0)
        return E_INVALIDARG;
    auto &state = lumarc::com::detail::CurrentThread();
    // The new reference is taken before the old one is released, so setting the object that is
    // already current cannot destroy it.
    if (errorInfo)
        errorInfo->AddRef();
    IErrorInfo *old = state.errorInfo;
    // The slot is updated before Release, which may run the old object's destructor, so the state
    // does not hold a dying object meanwhile.
    state.errorInfo = errorInfo;
    if (old)
        old->Release();
    return S_OK;
}

HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo **errorInfo) {
    if (reserved != 0 || !errorInfo)
        return E_INVALIDARG;
    auto &state = lumarc::com::detail::CurrentThread();
    *errorInfo = state.errorInfo;
    // The thread's reference passes to the caller without an AddRef, and the slot is emptied. A
    // second call in a row therefore returns S_FALSE and null.
    state.errorInfo = nullptr;
    return *errorInfo ? S_OK : S_FALSE;
}

} // extern "C"
