// The record object over lmuserdata's AdEntity, and its field values and attachment fields.
#include "EntityObject.h"

namespace lumarc::objectmodel {

// ---- field value ----

IDispatch *CFieldInfoObject::Make(AdFieldInfoPtr info) {
    // The object keeps the field info itself and no link to the record object it came from, so a
    // client may release that one first.
    CComObject<CFieldInfoObject> *object = NewObject<CFieldInfoObject>();
    object->m_info = info;
    return Handed<CFieldInfoObject, IOMFieldInfo>(object);
}

STDMETHODIMP CFieldInfoObject::GetName(BSTR *name) {
    *name = NewText(m_info->GetName());
    return S_OK;
}

STDMETHODIMP CFieldInfoObject::GetValue(BSTR *value) {
    *value = NewText(m_info->GetValue());
    return S_OK;
}

// Callers test for "no values" by the answer not being an array.
STDMETHODIMP CFieldInfoObject::GetValueAsList(VARIANT *values) {
    return Guarded(IID_IOMFieldInfo, kSessionSource, [&] {
        CStringArray texts;
        m_info->GetValue(texts);
        // With no values, *values is left as it was passed in; an empty array would break the
        // callers' test.
        if (texts.GetSize() > 0)
            *values = TextArray(texts);
    });
}

STDMETHODIMP CFieldInfoObject::GetType(LONG *type) {
    *type = m_info->GetType();
    return S_OK;
}

STDMETHODIMP CFieldInfoObject::GetValueStatus(LONG *status) {
    *status = m_info->GetValueStatus();
    return S_OK;
}

// ---- record ----

IDispatch *CEntityObject::Make(AdEntityPtr record) {
    CComObject<CEntityObject> *object = NewObject<CEntityObject>();
    object->m_record = record;
    return Handed<CEntityObject, IOMEntity>(object);
}

// Each call makes a new value object with its own reference for the caller. An exception from the
// platform leaves the lambda and is turned into an HRESULT by Guarded.
STDMETHODIMP CEntityObject::GetFieldValue(BSTR name, IDispatch **value) {
    return Run([&] { *value = CFieldInfoObject::Make(m_record->GetFieldValue(Text(name))); });
}

STDMETHODIMP CEntityObject::GetFieldOriginalValue(BSTR name, IDispatch **value) {
    return Run(
        [&] { *value = CFieldInfoObject::Make(m_record->GetFieldOriginalValue(Text(name))); });
}

STDMETHODIMP CEntityObject::GetFieldType(BSTR name, LONG *type) {
    return Run([&] { *type = m_record->GetFieldType(Text(name)); });
}

STDMETHODIMP CEntityObject::GetFieldRequiredness(BSTR name, LONG *requiredness) {
    return Run([&] { *requiredness = m_record->GetFieldRequiredness(Text(name)); });
}

// There are two ways to fail. A value the record turns down comes back as text in *error while the
// call itself succeeds; an exception becomes a failed call through Run. Callers have to look at
// both.
STDMETHODIMP CEntityObject::SetFieldValue(BSTR name, BSTR value, BSTR *error) {
    return Run([&] { *error = NewText(m_record->SetFieldValue(Text(name), Text(value))); });
}

STDMETHODIMP CEntityObject::AddFieldValue(BSTR name, BSTR value, BSTR *error) {
    return Run([&] { *error = NewText(m_record->AddFieldValue(Text(name), Text(value))); });
}

STDMETHODIMP CEntityObject::Validate(BSTR *error) {
    return Run([&] { *error = NewText(m_record->Validate()); });
}

// As with SetFieldValue, a call that succeeds may still carry an error text, so the HRESULT alone
// does not tell whether the record was stored.
STDMETHODIMP CEntityObject::Commit(BSTR *error) {
    return Run([&] { *error = NewText(m_record->Commit()); });
}

STDMETHODIMP CEntityObject::Revert() {
    return Run([&] { m_record->Revert(); });
}

// Automation's true is -1, not 1, so the platform's answer is mapped to the constants instead of
// being cast.
STDMETHODIMP CEntityObject::IsEditable(VARIANT_BOOL *editable) {
    return Run([&] { *editable = m_record->IsEditable() ? VARIANT_TRUE : VARIANT_FALSE; });
}

STDMETHODIMP CEntityObject::GetActionName(BSTR *name) {
    return Run([&] { *name = NewText(m_record->GetActionName()); });
}

STDMETHODIMP CEntityObject::GetActionType(LONG *type) {
    return Run([&] { *type = m_record->GetActionType(); });
}

STDMETHODIMP CEntityObject::GetDisplayName(BSTR *name) {
    return Run([&] { *name = NewText(m_record->GetDisplayName()); });
}

STDMETHODIMP CEntityObject::GetEntityDefName(BSTR *name) {
    return Run([&] { *name = NewText(m_record->GetEntityDef()->GetName()); });
}

STDMETHODIMP CEntityObject::GetFieldNames(VARIANT *names) {
    return Run([&] {
        CStringArray texts;
        m_record->GetFieldNames(texts);
        *names = TextArray(texts);
    });
}

STDMETHODIMP CEntityObject::LookupStateName(BSTR *name) {
    return Run([&] { *name = NewText(m_record->LookupStateName()); });
}

// No changed field gives a value that is no array, as callers test it.
STDMETHODIMP CEntityObject::GetFieldsUpdatedThisEntireAction(VARIANT *values) {
    // Works in two passes: the names of the changed fields come first, then one value object is
    // made for each, in the same order.
    return Run([&] {
        CStringArray names;
        m_record->GetFieldsUpdatedThisAction(names);
        // Leaves only the lambda: Run still finishes normally and *values stays untouched.
        if (names.GetSize() == 0)
            return;
        // Holds plain pointers, each owning one reference; the vector's destructor would not
        // release them.
        std::vector<IDispatch *> objects;
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            try {
                objects.push_back(CFieldInfoObject::Make(m_record->GetFieldValue(names[i])));
            } catch (...) {
                // If the third of five fields fails, the two objects already made are released
                // here; otherwise nobody would hold their pointers any more.
                for (IDispatch *object : objects)
                    object->Release();
                // Passes the original exception on, so that Guarded reports the real cause.
                throw;
            }
        }
        *values = ObjectArray(objects);
    });
}

STDMETHODIMP CEntityObject::GetDbId(LONG *dbid) {
    return Run([&] { *dbid = m_record->GetDbId(); });
}

STDMETHODIMP CEntityObject::get_AttachmentFields(IDispatch **fields) {
    return Run([&] { *fields = CAttachmentFieldsObject::Make(m_record); });
}

// ---- attachment fields ----

IDispatch *CAttachmentFieldsObject::Make(AdEntityPtr record) {
    CComObject<CAttachmentFieldsObject> *object = NewObject<CAttachmentFieldsObject>();
    object->m_record = record;
    // The names are read once, here. Count and Item work on this list, so they agree with each
    // other for as long as the object lives.
    record->GetEntityDef()->GetAttachmentFieldDefNames(object->m_names);
    return Handed<CAttachmentFieldsObject, IOMAttachmentFields>(object);
}

STDMETHODIMP CAttachmentFieldsObject::get_Count(LONG *count) {
    *count = static_cast<LONG>(m_names.GetSize());
    return S_OK;
}

// Numbers run from 1 to Count while the array starts at 0. With two names, 1 gives m_names[0] and
// 2 gives m_names[1]; 0, 3 and negative numbers are refused before the array is touched.
STDMETHODIMP CAttachmentFieldsObject::Item(LONG index, IDispatch **field) {
    return Guarded(IID_IOMAttachmentFields, kSessionSource, [&] {
        if (index < 1 || index > m_names.GetSize())
            Refuse(L"There is no attachment field of that number.");
        *field = CAttachmentFieldObject::Make(m_record, m_names[index - 1]);
    });
}

// Keeps the field's name, not its number, because the attachments are later read and added by
// name.
IDispatch *CAttachmentFieldObject::Make(AdEntityPtr record, const CString &fieldName) {
    CComObject<CAttachmentFieldObject> *object = NewObject<CAttachmentFieldObject>();
    object->m_record = record;
    object->m_field = fieldName;
    return Handed<CAttachmentFieldObject, IOMAttachmentField>(object);
}

STDMETHODIMP CAttachmentFieldObject::get_fieldname(BSTR *name) {
    *name = NewText(m_field);
    return S_OK;
}

STDMETHODIMP CAttachmentFieldObject::get_Attachments(IDispatch **attachments) {
    return Guarded(IID_IOMAttachmentField, kSessionSource,
                   [&] { *attachments = CAttachmentsObject::Make(m_record, m_field); });
}

IDispatch *CAttachmentsObject::Make(AdEntityPtr record, const CString &fieldName) {
    CComObject<CAttachmentsObject> *object = NewObject<CAttachmentsObject>();
    object->m_record = record;
    object->m_field = fieldName;
    return Handed<CAttachmentsObject, IOMAttachments>(object);
}

// Asks the record for the field's values on each call and counts them, unlike the count of
// attachment fields, which is fixed when that object is made.
STDMETHODIMP CAttachmentsObject::get_Count(LONG *count) {
    return Guarded(IID_IOMAttachments, kSessionSource, [&] {
        CStringArray values;
        m_record->GetFieldValue(m_field)->GetValue(values);
        *count = static_cast<LONG>(values.GetSize());
    });
}

// A refused file answers false rather than raising: callers go on with the next attachment.
STDMETHODIMP CAttachmentsObject::Add(BSTR path, BSTR description, VARIANT_BOOL *added) {
    // The record can turn a file down by returning an error text or by throwing an MFC exception;
    // both end as false. Exceptions of other kinds are not caught here and still reach Guarded.
    return Guarded(IID_IOMAttachments, kSessionSource, [&] {
        CString error;
        try {
            error = m_record->AddAttachment(m_field, Text(path), Text(description));
        } catch (CException *exception) {
            // MFC exceptions are thrown by pointer, and whoever catches one without passing it on
            // has to delete it.
            exception->Delete();
            // Only that this is not empty counts, since it makes the answer below false; the text
            // itself never reaches the caller.
            error = L"refused";
        }
        *added = error.IsEmpty() ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

} // namespace lumarc::objectmodel
