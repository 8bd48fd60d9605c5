// The class the mail-reader host creates for a mailbox ("postrider.MessageHandler"): the
// host's MailHandler interface and the handler's own dispatch interface, which also offers the
// MailHandler members by name. Apartment threaded, no lock: one object serves one mailbox on
// its caller's thread.
#pragma once

#include "MailHandlerCore.h"
#include "PostriderIds.h"

#include "atlcom.h"
#include "lumarc/mailhost/mail_handler.h"

class CMessageHandler
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CMessageHandler, &CLSID_MessageHandler>,
      public ISupportErrorInfo,
      public IDispatchImpl<_MessageHandler, &IID__MessageHandler, &LIBID_postrider>,
      public IDispatchImpl<MailHandler, &IID_MailHandler, &LIBID_postrider> {
public:
    CMessageHandler();
    ~CMessageHandler();

    DECLARE_REGISTRY_RESOURCEID(101)

    BEGIN_COM_MAP(CMessageHandler)
    COM_INTERFACE_ENTRY(_MessageHandler)
    COM_INTERFACE_ENTRY(MailHandler)
    COM_INTERFACE_ENTRY2(IDispatch, _MessageHandler)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    // _MessageHandler
    STDMETHODIMP GetRest(SHORT *Index, BSTR *str, BSTR *Token, VARIANT_BOOL *result) override;
    STDMETHODIMP GetNextToken(SHORT *Index, BSTR *str, BSTR *Token, VARIANT_BOOL *result) override;
    STDMETHODIMP MailHandler_MboxUpdate(BSTR *MailBoxName, IDispatch **Sess,
                                        VARIANT_BOOL *result) override;
    STDMETHODIMP MailHandler_MboxDelete(BSTR *MailBoxName) override;
    STDMETHODIMP getRegistryString(LONG *hKey, BSTR *strPath, BSTR *strValue,
                                   VARIANT *result) override;

    // MailHandler, on both interfaces: never raise to the host. HandleMessage takes the mail
    // as a VARIANT by name, so Nothing gives an error text, and as an object through the
    // host's interface.
    STDMETHODIMP Initialize(BSTR Name, IDispatch *MBUser) override;
    STDMETHODIMP HandleMessage(VARIANT Mess, BSTR *result) override;
    STDMETHODIMP HandleMessage(IDispatch *Mess, BSTR *result) override;
    STDMETHODIMP Finalize() override;
    STDMETHODIMP Configure(SHORT AddMode, BSTR *MailBoxName, BSTR *ProductName, IDispatch *Sess,
                           VARIANT_BOOL *result) override;
    STDMETHODIMP MboxUpdate(BSTR MailBoxName, IDispatch *Sess, VARIANT_BOOL *result) override;
    STDMETHODIMP MboxDelete(BSTR MailBoxName) override;

private:
    HRESULT HandleMail(IDispatch *mail, BSTR *result);

    postrider::MailHandlerCore core_;
};
