// KEINET.MAILMSG: one mail being composed by an automation client (sender, To and Cc in call
// order, subject, body pieces) and delivered to the outbox.
#pragma once

#include "inet_ids.h"
#include "lumarc/inet/outbox.h"

#include "atlcom.h"

class CKeMailMessage : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CKeMailMessage, &CLSID_KeMailMessage>,
                       public ISupportErrorInfo,
                       public IDispatchImpl<IKeMailMessage, &IID_IKeMailMessage, &LIBID_KEINETLib> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CKeMailMessage)
    COM_INTERFACE_ENTRY(IKeMailMessage)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    STDMETHODIMP SetFrom(BSTR *address) override;
    STDMETHODIMP AddTo(BSTR *address) override;
    STDMETHODIMP AddCc(BSTR *address) override;
    STDMETHODIMP SetSubject(BSTR *subject) override;
    STDMETHODIMP MoreBody(BSTR *text) override;
    STDMETHODIMP DeliverWithStatus(BSTR *status) override;

private:
    lumarc::inet::OutgoingMail mail_;
};
