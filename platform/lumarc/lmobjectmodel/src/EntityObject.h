// The record object and the objects it hands out: field values, and the attachment fields
// collection (1-based) with each field's attachments.
#pragma once

#include "ObjectBase.h"

#include <AdEntity.h>

namespace lumarc::objectmodel {

// A view of one field's value that can only be read: changes go through the record object. It
// keeps the platform's field info and needs no record.
class CFieldInfoObject : public ObjectBase<IOMFieldInfo> {
public:
    // ATL's map declares AddRef and Release as pure virtual, so the class cannot be created
    // directly; Make creates it inside a CComObject, which supplies them. The classes below follow
    // the same pattern.
    LUMARC_OBJECT_MODEL_MAP(CFieldInfoObject, IOMFieldInfo)

    static IDispatch *Make(AdFieldInfoPtr info);

    STDMETHODIMP GetName(BSTR *name) override;
    STDMETHODIMP GetValue(BSTR *value) override;
    STDMETHODIMP GetValueAsList(VARIANT *values) override;
    STDMETHODIMP GetType(LONG *type) override;
    STDMETHODIMP GetValueStatus(LONG *status) override;

private:
    AdFieldInfoPtr m_info;
};

// The client's handle on one platform record. It keeps no field values of its own: each method
// asks m_record, and values and attachment fields are handed out as separate objects.
class CEntityObject : public ObjectBase<IOMEntity> {
public:
    LUMARC_OBJECT_MODEL_MAP(CEntityObject, IOMEntity)

    static IDispatch *Make(AdEntityPtr record);
    // For C++ code in the server only: it is not part of IOMEntity, so automation clients cannot
    // call it.
    AdEntityPtr Record() const { return m_record; }

    STDMETHODIMP GetFieldValue(BSTR name, IDispatch **value) override;
    STDMETHODIMP GetFieldOriginalValue(BSTR name, IDispatch **value) override;
    STDMETHODIMP GetFieldType(BSTR name, LONG *type) override;
    STDMETHODIMP GetFieldRequiredness(BSTR name, LONG *requiredness) override;
    STDMETHODIMP SetFieldValue(BSTR name, BSTR value, BSTR *error) override;
    STDMETHODIMP AddFieldValue(BSTR name, BSTR value, BSTR *error) override;
    STDMETHODIMP Validate(BSTR *error) override;
    STDMETHODIMP Commit(BSTR *error) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP IsEditable(VARIANT_BOOL *editable) override;
    STDMETHODIMP GetActionName(BSTR *name) override;
    STDMETHODIMP GetActionType(LONG *type) override;
    STDMETHODIMP GetDisplayName(BSTR *name) override;
    STDMETHODIMP GetEntityDefName(BSTR *name) override;
    STDMETHODIMP GetFieldNames(VARIANT *names) override;
    STDMETHODIMP LookupStateName(BSTR *name) override;
    STDMETHODIMP GetFieldsUpdatedThisEntireAction(VARIANT *values) override;
    STDMETHODIMP GetDbId(LONG *dbid) override;
    STDMETHODIMP get_AttachmentFields(IDispatch **fields) override;

private:
    // Ties the error information to IOMEntity, so it must not be used for methods of another
    // interface. The lambdas capture by reference, which holds because the body runs before Run
    // returns.
    template <class Body> HRESULT Run(Body &&body) {
        return Guarded(IID_IOMEntity, kSessionSource, body);
    }

    AdEntityPtr m_record;
};

// First of three steps from a record to its files: this collection gives a field, the field gives
// its attachments, and those can be counted and added to. Each step passes the platform record on.
class CAttachmentFieldsObject : public ObjectBase<IOMAttachmentFields> {
public:
    LUMARC_OBJECT_MODEL_MAP(CAttachmentFieldsObject, IOMAttachmentFields)

    static IDispatch *Make(AdEntityPtr record);

    STDMETHODIMP get_Count(LONG *count) override;
    STDMETHODIMP Item(LONG index, IDispatch **field) override;

private:
    AdEntityPtr m_record;
    // Filled by Make and not changed afterwards; positions count from 0 here and from 1 for
    // clients.
    CStringArray m_names;
};

// Middle step: just a record and a field name. It does no reading of its own, so the attachments
// object it makes does the work.
class CAttachmentFieldObject : public ObjectBase<IOMAttachmentField> {
public:
    LUMARC_OBJECT_MODEL_MAP(CAttachmentFieldObject, IOMAttachmentField)

    static IDispatch *Make(AdEntityPtr record, const CString &fieldName);

    STDMETHODIMP get_fieldname(BSTR *name) override;
    STDMETHODIMP get_Attachments(IDispatch **attachments) override;

private:
    AdEntityPtr m_record;
    CString m_field;
};

// Holds no list of attachments, only where to find them, so what it reports comes from the record
// at the time of the call.
class CAttachmentsObject : public ObjectBase<IOMAttachments> {
public:
    LUMARC_OBJECT_MODEL_MAP(CAttachmentsObject, IOMAttachments)

    static IDispatch *Make(AdEntityPtr record, const CString &fieldName);

    STDMETHODIMP get_Count(LONG *count) override;
    STDMETHODIMP Add(BSTR path, BSTR description, VARIANT_BOOL *added) override;

private:
    AdEntityPtr m_record;
    CString m_field;
};

} // namespace lumarc::objectmodel
