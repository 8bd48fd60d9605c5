// The schema design class: a designer session that checks a schema of the repository out,
// changes its record types, fields, unique keys and hooks, validates and checks it in, and
// upgrades user databases to the newest revision of their schema.
#pragma once

#include "VaultAutoIds.h"

#include "atlcom.h"

#include <AdSession.h>
#include <afx.h>

#include <functional>

class AdSchema;
class AdEntityDef;
class AdSchemaRev;

class CVaultAutoObject
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CVaultAutoObject, &CLSID_VaultAutoObject>,
      public ISupportErrorInfo,
      public IDispatchImpl<IVaultAutoObject, &IID_IVaultAutoObject, &LIBID_VAULTAUTOLib> {
public:
    CVaultAutoObject();
    virtual ~CVaultAutoObject();

    DECLARE_REGISTRY_RESOURCEID(102)

    BEGIN_COM_MAP(CVaultAutoObject)
    COM_INTERFACE_ENTRY(IVaultAutoObject)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override;

    // Session, check-out cycle, validation, upgrade and script languages.
    STDMETHODIMP Login(BSTR bsDbName, BSTR bsUserName, BSTR bsPassword, BSTR bsDBSetName) override;
    STDMETHODIMP UpgradeDatabase(BSTR bsDbName) override;
    STDMETHODIMP Logoff() override;
    STDMETHODIMP CheckoutSchema(BSTR bsSchema, BSTR bsComment) override;
    STDMETHODIMP CheckinSchema(BSTR bsComment) override;
    STDMETHODIMP UnCheckoutSchema() override;
    STDMETHODIMP IsOKToCheckOutSchema(BSTR bsSchema) override;
    STDMETHODIMP IsSchemaCheckedOut(BSTR bsSchema) override;
    STDMETHODIMP CanUpgradeDatabase(BSTR bsDbName) override;
    STDMETHODIMP ValidateSchema() override;
    STDMETHODIMP GetPlatformScriptLanguage(INT iPlatform, INT *iLanguage) override;
    STDMETHODIMP SetPlatformScriptLanguage(INT iPlatform, INT iLanguage) override;

    // Record type design (VaultAutoObjectDesign.cpp).
    STDMETHODIMP CreateEntityDef(BSTR bsTableName) override;
    STDMETHODIMP UpgradeFieldDef(BSTR bsTableName, BSTR bsFieldName, INT iFieldType,
                                 BSTR bsRelatedTable) override;
    STDMETHODIMP DeleteEntityDef(BSTR bsTableName) override;
    STDMETHODIMP DeleteFieldDef(BSTR bsTableName, BSTR bsFieldName) override;
    STDMETHODIMP SetUniqueKey(BSTR bsTableName, BSTR bsUniqueKey, INT iSequence) override;
    STDMETHODIMP ClearUniqueKey(BSTR bsTableName) override;
    STDMETHODIMP CreateHookDef(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                               BSTR bsBody) override;
    STDMETHODIMP DeleteHookDef(BSTR bsTableName, BSTR bsHookName) override;
    STDMETHODIMP GetHookTemplate(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                 VARIANT *Prologue, VARIANT *Body, VARIANT *Epilogue) override;
    STDMETHODIMP GetHookProperties(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                   VARIANT *Prologue, VARIANT *Body, VARIANT *Epilogue) override;
    STDMETHODIMP CreateModifyAndDeleteActions(BSTR bsTableName) override;

private:
    bool InDesignState() const { return m_session && m_pSchema && m_pSchemaRev; }

    HRESULT Report(CException *exception);
    HRESULT ReportText(CString text);
    HRESULT ReportList(CStringArray &messages);

    // Runs platform work under the error convention: every failure, of whatever kind, becomes
    // E_FAIL with the error information set.
    HRESULT Guarded(const std::function<HRESULT()> &body);
    // As Guarded, for work that changes the checked-out revision: a failed call leaves the
    // revision in memory exactly as it found it.
    HRESULT Designing(const std::function<HRESULT()> &body);

    void LoadSchema(const CString &schemaName);
    // Saves the work on the checked-out revision and validates it: S_OK, or its problems
    // reported as one list.
    HRESULT SaveAndValidate();
    // Logged on: loads the named schema and gives `answer`'s result under the convention.
    HRESULT AnswerOnSchema(BSTR bsSchema, const std::function<HRESULT()> &answer);
    // Logged on: finds the named database's upgrade target (reporting a database that follows
    // no revision) and gives `answer`'s result for it under the convention.
    HRESULT AnswerOnUpgradeTarget(BSTR bsDbName,
                                  const std::function<HRESULT(AdSchemaRev &target, long current,
                                                              const CString &dbName)> &answer);
    // In the design state: `change` works on the named record type of the checked-out revision
    // (Designing), and the revision is saved when it says it changed something.
    // A hook's three texts as a method reads them; `type` is the record type the script named.
    struct HookTexts {
        AdEntityDef *type = nullptr;
        CString hookName;
        CString prologue, body, epilogue;
    };
    // In the design state, with all three result pointers given: `read` fills the texts of the
    // named hook (under Designing when `designing`, else Guarded) and the results receive them.
    HRESULT AnswerHookTexts(BSTR bsTableName, BSTR bsHookName, VARIANT *Prologue, VARIANT *Body,
                            VARIANT *Epilogue, bool designing,
                            const std::function<void(HookTexts &)> &read);
    HRESULT ChangeEntityDef(BSTR bsTableName, const std::function<bool(AdEntityDef &type)> &change);
    // The revision a database should follow: the newest checked-in one of its schema; null when
    // the database follows no schema revision. `current` receives the database's own.
    AdSchemaRev *UpgradeTarget(const CString &dbName, long &current);

    AdSessionPtr m_session;
    AdSchema *m_pSchema = nullptr;
    AdSchemaRev *m_pSchemaRev = nullptr;
};
