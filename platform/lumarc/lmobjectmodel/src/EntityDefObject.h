// The record type object: names of its actions and fields, their kinds, and the translation
// between field names and column names.
#pragma once

#include "ObjectBase.h"

#include <AdEntityDef.h>
#include <AdSession.h>

namespace lumarc::objectmodel {

class CEntityDefObject : public ObjectBase<IOMEntityDef> {
public:
    LUMARC_OBJECT_MODEL_MAP(CEntityDefObject, IOMEntityDef)

    // A new object for the caller.
    static IDispatch *Make(AdSessionPtr session, AdEntityDef *entityDef);
    AdEntityDef *Def() const { return m_def; }

    STDMETHODIMP GetName(BSTR *name) override;
    STDMETHODIMP GetType(LONG *type) override;
    STDMETHODIMP GetActionDefNames(VARIANT *names) override;
    STDMETHODIMP GetActionDefType(BSTR name, LONG *type) override;
    STDMETHODIMP GetFieldDefNames(VARIANT *names) override;
    STDMETHODIMP GetFieldDefType(BSTR name, LONG *type) override;
    STDMETHODIMP LookupFieldDefNamebyDbName(BSTR dbName, BSTR *name) override;
    STDMETHODIMP LookupFieldDefDbNameByName(BSTR name, BSTR *dbName) override;
    STDMETHODIMP IsFieldDefName(BSTR name, VARIANT_BOOL *is) override;
    STDMETHODIMP GetFieldReferenceEntityDef(BSTR name, IDispatch **entityDef) override;

private:
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMEntityDef, kSessionSource, body);
    }

    // The session keeps the definition alive.
    AdSessionPtr m_session;
    AdEntityDef *m_def = nullptr;
};

} // namespace lumarc::objectmodel
