// The schema design class's record type methods: auxiliary record types with their standard
// actions, fields, unique keys and hooks of the checked-out revision. Each call either finishes
// and saves its work, or fails and leaves the revision in memory as it was.
#include "VaultAutoObject.h"

#include "ErrorReport.h"

#include <AdDesignSnapshot.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdHookDef.h>
#include <AdMetadataFunctions.h>
#include <AdSchema.h>

#include <optional>

namespace {

constexpr AdActionType_t kModifyAction = 2;
constexpr AdActionType_t kDeleteAction = 7;
constexpr AdFieldType_t kTextField = 1;
constexpr AdFieldType_t kReferenceField = 5;
constexpr long kTextFieldLength = 254;
constexpr int kHookKind = 1;

// Putting the copy back can fail only when memory runs out; the call reports its own failure
// (or its result) either way.
void Restore(AdDesignSnapshot &snapshot) noexcept {
    try {
        snapshot.Restore();
    } catch (CException *exception) {
        exception->Delete();
    } catch (...) {
    }
}

} // namespace

// The platform's design operations change the revision in memory one step at a time; restoring
// the snapshot takes back every step of a call that failed half-way, so no later save of other
// work can store a half-done change.
HRESULT CVaultAutoObject::Designing(const std::function<HRESULT()> &body) {
    std::optional<AdDesignSnapshot> snapshot;
    HRESULT hr = Guarded([&] {
        snapshot.emplace(m_session);
        return body();
    });
    if (FAILED(hr) && snapshot)
        Restore(*snapshot);
    return hr;
}

HRESULT CVaultAutoObject::ChangeEntityDef(BSTR bsTableName,
                                          const std::function<bool(AdEntityDef &type)> &change) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    CString typeName = ArgumentText(bsTableName);
    return Designing([&] {
        if (change(*GetEntityDef(m_session, typeName)))
            m_pSchema->SaveWork(nullptr);
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::CreateEntityDef(BSTR bsTableName) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    CString name = ArgumentText(bsTableName);
    return Designing([&] {
        AdEntityDef *type = BuildAuxEntityDef(m_session, name, 1);
        type->BuildActionDef(L"modify", kModifyAction);
        type->BuildActionDef(L"delete", kDeleteAction);
        m_pSchema->SaveWork(nullptr);
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::CreateModifyAndDeleteActions(BSTR bsTableName) {
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        if (!type.LookupActionDef(L"modify"))
            type.BuildActionDef(L"modify", kModifyAction);
        if (!type.LookupActionDef(L"delete"))
            type.BuildActionDef(L"delete", kDeleteAction);
        return true;
    });
}

STDMETHODIMP CVaultAutoObject::UpgradeFieldDef(BSTR bsTableName, BSTR bsFieldName, INT iFieldType,
                                               BSTR bsRelatedTable) {
    CString fieldName = ArgumentText(bsFieldName);
    CString relatedName = ArgumentText(bsRelatedTable);
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        // Looked up before anything changes: an unknown referenced type fails the call while
        // the old field is still in place.
        AdEntityDef *related =
            iFieldType == kReferenceField ? GetEntityDef(m_session, relatedName) : nullptr;
        AdFieldDef *field = type.LookupFieldDef(fieldName);
        bool keep = false;
        if (field && field->GetFieldType() == iFieldType) {
            if (iFieldType == kReferenceField) {
                AdEntityDef *referenced = field->LookupReferenceEntityDef();
                keep = referenced && referenced->GetName().CompareNoCase(relatedName) == 0;
            } else {
                if (iFieldType == kTextField)
                    field->SetMaxLength(kTextFieldLength);
                keep = true;
            }
        }
        if (!keep) {
            if (field)
                type.UnbuildFieldDef(fieldName);
            AdFieldDef *built = type.BuildFieldDef(fieldName, iFieldType, 1);
            if (iFieldType == kReferenceField)
                built->SetReferenceEntityDef(related);
            else if (iFieldType == kTextField)
                built->SetMaxLength(kTextFieldLength);
        }
        type.RepairMissingStatusDefs();
        return true;
    });
}

STDMETHODIMP CVaultAutoObject::DeleteEntityDef(BSTR bsTableName) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    CString name = ArgumentText(bsTableName);
    return Designing([&] {
        if (LookupEntityDef(m_session, name)) {
            UnbuildEntityDef(m_session, name);
            m_pSchema->SaveWork(nullptr);
        }
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::DeleteFieldDef(BSTR bsTableName, BSTR bsFieldName) {
    CString fieldName = ArgumentText(bsFieldName);
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        if (!type.LookupFieldDef(fieldName))
            return false;
        type.UnbuildFieldDef(fieldName);
        return true;
    });
}

STDMETHODIMP CVaultAutoObject::SetUniqueKey(BSTR bsTableName, BSTR bsUniqueKey, INT iSequence) {
    CString keyField = ArgumentText(bsUniqueKey);
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        type.AddUniqueKey(keyField, iSequence);
        return true;
    });
}

STDMETHODIMP CVaultAutoObject::ClearUniqueKey(BSTR bsTableName) {
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        type.ClearUniqueKey();
        return true;
    });
}

STDMETHODIMP CVaultAutoObject::CreateHookDef(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                             BSTR bsBody) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    CString typeName = ArgumentText(bsTableName);
    CString hookName = ArgumentText(bsHookName);
    CString body = ArgumentText(bsBody);
    return Designing([&] {
        AdEntityDef *type = GetEntityDef(m_session, typeName);
        AdHookDef *hook = type->LookupHookDef(hookName);
        if (!hook)
            hook = type->BuildHookDef(hookName, kHookKind);
        hook->SetProgram(iLanguage, body);
        AdTextMessageHandler handler;
        hook->GetSyntaxErrors(iLanguage, handler);
        if (handler.GetMessageCount() > 0) {
            // A program with errors is taken back with the rest of the call (Designing), so a
            // later save of other work cannot store it.
            CStringArray messages;
            messages.Copy(handler.GetMessages());
            return ReportList(messages);
        }
        m_pSchema->SaveWork(nullptr);
        return S_OK;
    });
}

STDMETHODIMP CVaultAutoObject::DeleteHookDef(BSTR bsTableName, BSTR bsHookName) {
    CString hookName = ArgumentText(bsHookName);
    return ChangeEntityDef(bsTableName, [&](AdEntityDef &type) {
        if (!type.LookupHookDef(hookName))
            return false;
        type.UnbuildHookDef(hookName);
        return true;
    });
}

HRESULT CVaultAutoObject::AnswerHookTexts(BSTR bsTableName, BSTR bsHookName, VARIANT *Prologue,
                                          VARIANT *Body, VARIANT *Epilogue, bool designing,
                                          const std::function<void(HookTexts &)> &read) {
    if (!InDesignState())
        return ReportPreconditionFailure();
    if (!Prologue || !Body || !Epilogue) {
        SetErrorInfo(0, nullptr);
        return E_POINTER;
    }
    HookTexts texts;
    CString typeName = ArgumentText(bsTableName);
    texts.hookName = ArgumentText(bsHookName);
    auto answer = [&] {
        texts.type = GetEntityDef(m_session, typeName);
        read(texts);
        SetVariantText(Prologue, texts.prologue);
        SetVariantText(Body, texts.body);
        SetVariantText(Epilogue, texts.epilogue);
        return S_OK;
    };
    return designing ? Designing(answer) : Guarded(answer);
}

STDMETHODIMP CVaultAutoObject::GetHookTemplate(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                               VARIANT *Prologue, VARIANT *Body,
                                               VARIANT *Epilogue) {
    return AnswerHookTexts(
        bsTableName, bsHookName, Prologue, Body, Epilogue, true, [&](HookTexts &texts) {
            AdDesignSnapshot beforeBuild(m_session);
            AdHookDef *hook = texts.type->LookupHookDef(texts.hookName);
            bool builtHere = false;
            if (!hook) {
                hook = texts.type->BuildHookDef(texts.hookName, kHookKind);
                builtHere = true;
            }
            hook->GetHookTemplate(iLanguage, texts.prologue, texts.body, texts.epilogue);
            if (builtHere) {
                texts.type->UnbuildHookDef(texts.hookName);
                // A hook built only to read its template is no change of the schema: without this
                // a check-in would store a revision that differs in nothing.
                beforeBuild.Restore();
            }
            m_pSchema->SaveWork(nullptr);
        });
}

STDMETHODIMP CVaultAutoObject::GetHookProperties(BSTR bsTableName, BSTR bsHookName, INT iLanguage,
                                                 VARIANT *Prologue, VARIANT *Body,
                                                 VARIANT *Epilogue) {
    return AnswerHookTexts(
        bsTableName, bsHookName, Prologue, Body, Epilogue, false, [&](HookTexts &texts) {
            AdHookDef *hook = texts.type->GetHookDef(texts.hookName);
            hook->GetHookProgram(iLanguage, &texts.prologue, &texts.body, &texts.epilogue);
        });
}
