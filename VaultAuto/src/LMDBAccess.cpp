// The database access class. Every failure of the platform below reaches the caller as E_FAIL
// with the platform's text; nothing the platform throws leaves a method.
#include "LMDBAccess.h"

#include "ErrorReport.h"

#include <AdMetadataMgr.h>
#include <PdDatabase.h>
#include <PdException.h>

#include <new>

namespace {

constexpr UINT kConnectedElsewhere = 120;

} // namespace

CLMDBAccess::CLMDBAccess() = default;

CLMDBAccess::~CLMDBAccess() {
    // A script that forgets CloseConnection still logs off when it lets the object go.
    if (m_pLock)
        CloseConnection();
}

HRESULT CLMDBAccess::FinalConstruct() {
    m_pLock.reset(new (std::nothrow) CComCriticalSection);
    if (!m_pLock)
        return E_OUTOFMEMORY;
    HRESULT hr = m_pLock->Init();
    if (FAILED(hr))
        m_pLock.reset();
    return hr;
}

STDMETHODIMP CLMDBAccess::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_ILMDBAccess ? S_OK : S_FALSE;
}

HRESULT CLMDBAccess::Report(CException *exception) {
    return ReportExceptionError(exception, CLSID_LMDBAccess, IID_ILMDBAccess);
}

void CLMDBAccess::Disconnect() {
    m_pDb = nullptr;
    m_session = nullptr;
}

STDMETHODIMP CLMDBAccess::Initialize(BSTR bsDbName, BSTR bsDBSetName) {
    Guard guard(*m_pLock);
    CString dbName = ArgumentText(bsDbName);
    CString dbSetName = ArgumentText(bsDBSetName);
    if (m_session) {
        // Answering S_OK for another database would let a script write to the wrong one.
        if (dbName.CompareNoCase(m_strDbName) != 0 ||
            dbSetName.CompareNoCase(m_strDBSetName) != 0) {
            CString text =
                ResourceText(kConnectedElsewhere, m_strDbName, m_strDBSetName, dbName, dbSetName);
            return ReportTextError(text, CLSID_LMDBAccess, IID_ILMDBAccess);
        }
        return S_OK;
    }
    m_strDbName = dbName;
    m_strDBSetName = dbSetName;
    try {
        m_session = AdSessionMgr::UserSystemLogon(m_strDbName, m_strDBSetName, 1);
        m_pDb = m_session->GetDbConn();
        m_pDb->SetAutoCommit(0);
        m_pDb->SetReadUncommitted(1);
    } catch (CException *exception) {
        // A session obtained before the failure is logged off, not left open behind a
        // disconnected object.
        if (m_session) {
            try {
                AdSessionMgr::UserLogoff(m_session);
            } catch (CException *ignored) {
                ignored->Delete();
            }
        }
        Disconnect();
        return Report(exception);
    }
    return S_OK;
}

STDMETHODIMP CLMDBAccess::Execute(BSTR bsSQL, int *piRowsAffected) {
    if (!m_pDb)
        return ReportPreconditionFailure();
    Guard guard(*m_pLock);
    CString sql = ArgumentText(bsSQL);
    try {
        *piRowsAffected = static_cast<int>(m_pDb->ExecuteSQL(sql));
    } catch (CException *exception) {
        return Report(exception);
    }
    return S_OK;
}

STDMETHODIMP CLMDBAccess::FetchLong(BSTR bsSQL, LONG *rv) {
    if (!m_pDb)
        return ReportPreconditionFailure();
    Guard guard(*m_pLock);
    CString sql = ArgumentText(bsSQL);
    try {
        // The automation long is 32 bits; the connection reads into the platform's long.
        long value = *rv;
        m_pDb->FetchLong(sql, &value);
        *rv = static_cast<LONG>(value);
    } catch (CException *exception) {
        return Report(exception);
    }
    return S_OK;
}

STDMETHODIMP CLMDBAccess::AllocateDbid(int iCount, int *iFirstID) {
    if (!m_pDb)
        return ReportPreconditionFailure();
    if (iCount < 1) {
        SetErrorInfo(0, nullptr);
        return E_INVALIDARG;
    }
    Guard guard(*m_pLock);
    try {
        long site = 0;
        long objectId = 0;
        AdDbIdMgr::GenerateAuxEntityIds(m_pDb, iCount, site, objectId);
        *iFirstID = static_cast<int>(AdDbIdMgr::BuildDbIdFromSiteAndObjectId(site, objectId));
    } catch (CException *exception) {
        return Report(exception);
    }
    return S_OK;
}

STDMETHODIMP CLMDBAccess::CloseConnection() {
    Guard guard(*m_pLock);
    if (m_session) {
        try {
            AdSessionMgr::UserLogoff(m_session);
        } catch (CException *exception) {
            // Closing never fails: the session is dropped whatever the log-off said.
            exception->Delete();
        }
        Disconnect();
    }
    return S_OK;
}
