// The schema design class: logon, the check-out cycle, validation, database upgrade and the
// platforms' script languages. Nothing the platform throws leaves a method.
#include "VaultAutoObject.h"

#include "ErrorReport.h"

#include <AdMetadataFunctions.h>
#include <AdSchema.h>

namespace {

constexpr UINT kObjectUnexpectedFailure = 117;
constexpr UINT kOtherSchemaHeld = 118;
constexpr UINT kNoSchemaRevision = 119;

} // namespace

CVaultAutoObject::CVaultAutoObject() = default;

// The session is released, never logged off: a script that lets the object go keeps a schema
// it checked out for a later session to pick up.
CVaultAutoObject::~CVaultAutoObject() = default;

STDMETHODIMP CVaultAutoObject::InterfaceSupportsErrorInfo(REFIID iid) {
    return iid == IID_IVaultAutoObject ? S_OK : S_FALSE;
}

HRESULT CVaultAutoObject::Report(CException *exception) {
    return ReportExceptionError(exception, CLSID_VaultAutoObject, IID_IVaultAutoObject);
}

HRESULT CVaultAutoObject::ReportText(CString text) {
    return ReportTextError(text, CLSID_VaultAutoObject, IID_IVaultAutoObject);
}

HRESULT CVaultAutoObject::ReportList(CStringArray &messages) {
    return ReportMessageListError(messages, CLSID_VaultAutoObject, IID_IVaultAutoObject);
}

HRESULT CVaultAutoObject::Guarded(const std::function<HRESULT()> &body) {
    try {
        return body();
    } catch (CException *exception) {
        // Any MFC exception, not only the platform's message exception, carries a text.
        return Report(exception);
    } catch (...) {
        return ReportText(ResourceText(kObjectUnexpectedFailure));
    }
}

void CVaultAutoObject::LoadSchema(const CString &schemaName) {
    if (!m_pSchema)
        m_pSchema = GetSchema(m_session, schemaName);
}

HRESULT CVaultAutoObject::SaveAndValidate() {
    m_pSchema->SaveWork(nullptr);
    CStringArray problems;
    if (!m_pSchema->Validate(problems))
        return ReportList(problems);
    return S_OK;
}

HRESULT CVaultAutoObject::AnswerOnSchema(BSTR bsSchema, const std::function<HRESULT()> &answer) {
    if (!m_session)
        return ReportPreconditionFailure();
    CString schemaName = ArgumentText(bsSchema);
    return Guarded([&] {
        LoadSchema(schemaName);
        return answer();
    });
}

STDMETHODIMP CVaultAutoObject::Login(BSTR bsDbName, BSTR bsUserName, BSTR bsPassword,
                                     BSTR bsDBSetName) {
    CString dbName = ArgumentText(bsDbName);
    CString userName = ArgumentText(bsUserName);
    CString password = ArgumentText(bsPassword);
    CString dbSetName = ArgumentText(bsDBSetName);
    return Guarded([&] {
        AdSessionPtr session =
            AdSessionMgr::DesignerLogon(userName, password, dbName, dbSetName, 0, 1, 0);
        m_session = session;
        // The schema objects belong to the session that produced them; keeping them past it
        // would let design work go through a session that no longer holds the check-out.
        m_pSchema = nullptr;
        m_pSchemaRev = nullptr;
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::Logoff() {
    if (!m_session)
        return S_OK;
    return Guarded([&] {
        AdSessionMgr::DesignerLogoff(m_session);
        m_session = nullptr;
        m_pSchema = nullptr;
        m_pSchemaRev = nullptr;
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::CheckoutSchema(BSTR bsSchema, BSTR bsComment) {
    if (!m_session)
        return ReportPreconditionFailure();
    CString schemaName = ArgumentText(bsSchema);
    CString comment = ArgumentText(bsComment);
    return Guarded([&] {
        LoadSchema(schemaName);
        if (m_pSchemaRev) {
            CString held = m_pSchema->GetName();
            if (held.CompareNoCase(schemaName) != 0) {
                // Answering as for the same schema would let the script go on designing the
                // held schema while it believes it works on the one it named.
                return ReportText(ResourceText(kOtherSchemaHeld, held, schemaName));
            }
            return ReportPreconditionFailure();
        }
        if (!m_pSchema->IsCheckedOut()) {
            m_pSchemaRev = m_pSchema->CheckOut(comment);
            return S_OK;
        }
        if (m_pSchema->IsCheckedOutToSessionUser()) {
            m_pSchemaRev = m_pSchema->LoadCheckedOut();
            return S_OK;
        }
        return ReportPreconditionFailure();
    });
}

STDMETHODIMP CVaultAutoObject::CheckinSchema(BSTR bsComment) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    CString comment = ArgumentText(bsComment);
    return Guarded([&] {
        if (!m_pSchema->IsCheckedOut())
            return ReportPreconditionFailure();
        // The store counts work saved by earlier calls and sessions as changes, so this discards
        // only a check-out that really holds nothing.
        if (!IsDirty(m_session))
            return UnCheckoutSchema();
        HRESULT validated = SaveAndValidate();
        if (validated != S_OK)
            return validated;
        m_pSchema->CheckIn(comment);
        m_pSchemaRev = nullptr;
        m_pSchema = nullptr;
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::UnCheckoutSchema() {
    if (!InDesignState())
        return S_OK;
    return Guarded([&] {
        if (m_pSchema->IsCheckedOut()) {
            m_pSchema->UnCheckOut(0);
            m_pSchemaRev = nullptr;
            m_pSchema = nullptr;
        }
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::IsOKToCheckOutSchema(BSTR bsSchema) {
    return AnswerOnSchema(bsSchema, [&] {
        if (!m_pSchema->IsCheckedOut() || m_pSchema->IsCheckedOutToSessionUser())
            return S_OK;
        return ReportPreconditionFailure();
    });
}

STDMETHODIMP CVaultAutoObject::IsSchemaCheckedOut(BSTR bsSchema) {
    return AnswerOnSchema(
        bsSchema, [&] { return m_pSchema->IsCheckedOut() ? S_OK : ReportPreconditionFailure(); });
}

STDMETHODIMP CVaultAutoObject::ValidateSchema() {
    if (!InDesignState())
        return ReportPreconditionFailure();
    return Guarded([&] {
        if (!m_pSchema->IsCheckedOut())
            return ReportPreconditionFailure();
        return SaveAndValidate();
    });
}

AdSchemaRev *CVaultAutoObject::UpgradeTarget(const CString &dbName, long &current) {
    AdDatabase *database = GetDatabase(m_session, dbName);
    AdSchemaRev *databaseRev = database->GetSchemaRev();
    if (!databaseRev)
        return nullptr;
    AdSchema *schema = databaseRev->GetSchema();
    current = databaseRev->GetRev();
    AdSchemaRevSetPtr revisions = schema->GetSchemaRevs();
    int index = revisions->GetLength() - 1;
    // While the schema is checked out its newest revision is the work in progress.
    if (schema->IsCheckedOut())
        --index;
    return index >= 0 ? revisions->GetItem(index) : nullptr;
}

namespace {

CString NoSchemaRevisionText(const CString &dbName) {
    return ResourceText(kNoSchemaRevision, dbName);
}

} // namespace

HRESULT CVaultAutoObject::AnswerOnUpgradeTarget(
    BSTR bsDbName,
    const std::function<HRESULT(AdSchemaRev &target, long current, const CString &dbName)>
        &answer) {
    if (!m_session)
        return ReportPreconditionFailure();
    CString dbName = ArgumentText(bsDbName);
    return Guarded([&] {
        long current = 0;
        AdSchemaRev *target = UpgradeTarget(dbName, current);
        if (!target)
            return ReportText(NoSchemaRevisionText(dbName));
        return answer(*target, current, dbName);
    });
}

STDMETHODIMP CVaultAutoObject::UpgradeDatabase(BSTR bsDbName) {
    return AnswerOnUpgradeTarget(bsDbName,
                                 [&](AdSchemaRev &target, long current, const CString &dbName) {
                                     if (target.GetRev() > current) {
                                         AdDatabase *database = GetDatabase(m_session, dbName);
                                         // The platform answers a finished upgrade with no text; a
                                         // text reports why it did not finish, and dropping it
                                         // would tell the script the database was upgraded.
                                         CString problem = database->Upgrade(&target);
                                         if (!problem.IsEmpty())
                                             return ReportText(problem);
                                     }
                                     return S_OK;
                                 });
}

STDMETHODIMP CVaultAutoObject::CanUpgradeDatabase(BSTR bsDbName) {
    return AnswerOnUpgradeTarget(bsDbName, [&](AdSchemaRev &target, long current, const CString &) {
        return target.GetRev() > current ? S_OK : ReportPreconditionFailure();
    });
}

STDMETHODIMP CVaultAutoObject::GetPlatformScriptLanguage(INT iPlatform, INT *iLanguage) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    if (!iLanguage) {
        SetErrorInfo(0, nullptr);
        return E_POINTER;
    }
    return Guarded([&] {
        *iLanguage = ::GetPlatformScriptLanguage(m_session, iPlatform);
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::SetPlatformScriptLanguage(INT iPlatform, INT iLanguage) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    return Guarded([&] {
        ::SetPlatformScriptLanguage(m_session, iPlatform, iLanguage);
        return S_OK;
    });
}
