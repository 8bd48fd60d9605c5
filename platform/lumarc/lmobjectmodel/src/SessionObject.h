// "LUMARC.SESSION": the logon, the session's named values (any VARIANT, objects included, given
// back as the very same object), records, record types, query definitions and result sets; and
// the database description objects its listing of databases hands out.
#pragma once

#include "ObjectBase.h"

#include <AdSession.h>

#include <map>
#include <string>

namespace lumarc::objectmodel {

class CSessionObject : public ObjectBase<IOMSession>,
                       public CComCoClass<CSessionObject, &CLSID_OMSession> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    DECLARE_NOT_AGGREGATABLE(CSessionObject)
    LUMARC_OBJECT_MODEL_MAP(CSessionObject, IOMSession)

    ~CSessionObject();

    // A session object over a platform session a host already holds.
    static IDispatch *Make(AdSessionPtr session);

    // The platform session; a refusal when not logged on.
    AdSessionPtr Session() const;

    STDMETHODIMP GetEntityDefNames(VARIANT *names) override;
    STDMETHODIMP GetEntityDef(BSTR name, IDispatch **entityDef) override;
    STDMETHODIMP UserLogon(BSTR login, BSTR password, BSTR database, SHORT sessionType,
                           BSTR dbSet) override;
    STDMETHODIMP GetDatabaseDescriptions(BSTR repository, BSTR login, BSTR dbSet,
                                         VARIANT *descriptions) override;
    STDMETHODIMP GetConnectionSetNames(VARIANT *names, VARIANT *count) override;
    STDMETHODIMP Logoff() override;
    STDMETHODIMP SetBasicReturnStringMode(LONG mode, LONG *previous) override;
    STDMETHODIMP GetBasicReturnStringMode(LONG *mode) override;
    STDMETHODIMP ClearNameValues() override;
    STDMETHODIMP HasValue(BSTR name, VARIANT_BOOL *has) override;
    STDMETHODIMP get_NameValue(BSTR name, VARIANT *value) override;
    STDMETHODIMP put_NameValue(BSTR name, VARIANT value) override;
    STDMETHODIMP putref_NameValue(BSTR name, VARIANT value) override;
    STDMETHODIMP GetEntity(BSTR typeName, BSTR displayId, IDispatch **record) override;
    STDMETHODIMP GetEntityByDbId(BSTR typeName, LONG dbid, IDispatch **record) override;
    STDMETHODIMP BuildEntity(BSTR typeName, IDispatch **record) override;
    STDMETHODIMP EditEntity(IDispatch *record, BSTR actionName) override;
    STDMETHODIMP DeleteEntity(IDispatch *record, BSTR actionName, BSTR *error) override;
    STDMETHODIMP BuildQuery(BSTR typeName, IDispatch **queryDef) override;
    STDMETHODIMP BuildResultSet(IDispatch *queryDef, IDispatch **resultSet) override;
    STDMETHODIMP GetWorkSpace(IDispatch **workspace) override;
    STDMETHODIMP OutputDebugString(BSTR text) override;
    STDMETHODIMP GetUserEmail(BSTR *email) override;
    STDMETHODIMP GetUserLoginName(BSTR *login) override;
    STDMETHODIMP GetSessionDatabaseName(BSTR *name) override;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMSession, kSessionSource, body);
    }
    void StoreValue(BSTR name, const VARIANT &value);
    void EndSession();

    AdSessionPtr m_session;
    // Keyed by the folded name, so names compare without case.
    std::map<std::wstring, CComVariant> m_values;
    // The mode before logon, handed to the platform session when it starts.
    int m_stringMode = 0;
};

class CDatabaseDescObject : public ObjectBase<IOMDatabaseDesc> {
public:
    LUMARC_OBJECT_MODEL_MAP(CDatabaseDescObject, IOMDatabaseDesc)

    static IDispatch *Make(const CString &name, const CString &dbSet, const CString &description);

    STDMETHODIMP GetDatabaseName(BSTR *name) override;
    STDMETHODIMP GetDatabaseSetName(BSTR *name) override;
    STDMETHODIMP GetDescription(BSTR *text) override;

private:
    CString m_name;
    CString m_dbSet;
    CString m_description;
};

} // namespace lumarc::objectmodel
