// The database access class: logs on to one user database as the system, runs SQL statements
// and single-value queries on the session's connection and reserves record ids, each call
// under the object's own lock.
#pragma once

#include "VaultAutoIds.h"

#include "atlcom.h"

#include <AdSession.h>
#include <afx.h>

#include <memory>

class PdDatabase;

class CLMDBAccess : public CComObjectRootEx<CComSingleThreadModel>,
                    public CComCoClass<CLMDBAccess, &CLSID_LMDBAccess>,
                    public ISupportErrorInfo,
                    public IDispatchImpl<ILMDBAccess, &IID_ILMDBAccess, &LIBID_VAULTAUTOLib> {
public:
    CLMDBAccess();
    virtual ~CLMDBAccess();

    DECLARE_REGISTRY_RESOURCEID(103)

    BEGIN_COM_MAP(CLMDBAccess)
    COM_INTERFACE_ENTRY(ILMDBAccess)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT FinalConstruct();

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    STDMETHODIMP Initialize(BSTR bsDbName, BSTR bsDBSetName) override;
    STDMETHODIMP Execute(BSTR bsSQL, int *piRowsAffected) override;
    STDMETHODIMP CloseConnection() override;
    STDMETHODIMP FetchLong(BSTR bsSQL, LONG *rv) override;
    STDMETHODIMP AllocateDbid(int iCount, int *iFirstID) override;

private:
    // Holds the object's lock for a scope, so every return and every caught failure leaves it.
    class Guard {
    public:
        explicit Guard(CComCriticalSection &lock) : lock_(lock) { lock_.Lock(); }
        ~Guard() { lock_.Unlock(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;

    private:
        CComCriticalSection &lock_;
    };

    HRESULT Report(CException *exception);
    void Disconnect();

    AdSessionPtr m_session;
    PdDatabase *m_pDb = nullptr;
    CString m_strDbName;
    CString m_strDBSetName;
    std::unique_ptr<CComCriticalSection> m_pLock;
};
