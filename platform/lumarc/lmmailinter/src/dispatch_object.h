// A base for the host's automation objects: IDispatch written by hand from a table of member
// names (no type library to register), arguments handed over in natural order with references
// read through, and failures returned as DISP_E_EXCEPTION carrying a description.
#pragma once

#include "atlcom.h"
#include "oleauto.h"

#include <atomic>
#include <string>
#include <vector>

namespace lumarc::mailhost {

// A failure of a member, as the caller will see it.
struct HostError {
    HRESULT number;
    std::wstring description;
};

struct MemberName {
    const wchar_t *name;
    DISPID id;
};

class DispatchObject : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT *count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *argumentError) override;

protected:
    explicit DispatchObject(std::vector<MemberName> members) : members_(std::move(members)) {}
    virtual ~DispatchObject() = default;

    // Runs member `id`; throws HostError. DISP_E_BADPARAMCOUNT when the count is wrong.
    virtual HRESULT Call(DISPID id, const std::vector<CComVariant> &args, CComVariant *result) = 0;

    static std::wstring TextArgument(const CComVariant &value);

private:
    std::atomic<ULONG> references_{1};
    std::vector<MemberName> members_;
};

} // namespace lumarc::mailhost
