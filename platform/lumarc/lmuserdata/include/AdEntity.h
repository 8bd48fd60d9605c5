// AdEntity, a record, and AdFieldInfo, one field's value as read from it.
//
// A record is in an action (IsEditable) from EditEntity, BuildEntity or ImportEntity until it is
// committed or reverted. Changing operations report by an error text ("" = done); Commit writes
// everything in one transaction and leaves nothing behind when it fails. Values have text forms:
// references show the target's display id, states their name, the mastership its site's name,
// dates "YYYY-MM-DD HH:MM:SS"; list fields give one text per value, joined by LF in GetValue().
// An attachment's text is four lines: its id, file name, size in bytes and description.
#pragma once

#include <AdActionDef.h>
#include <AdEntityDef.h>
#include <AdObject.h>
#include <KeMessage.h>
#include <afxcoll.h>

#include <memory>

namespace lumarc::store {
class Record;
}

class AdFieldInfo : public AdRefCountObject {
    DECLARE_DYNAMIC(AdFieldInfo)

public:
    AdFieldInfo(const CString &name, AdFieldType_t type, AdRequiredness_t requiredness,
                const CStringArray &values, BOOL hasValue);
    ~AdFieldInfo() override;

    CString GetName() const override;
    // The value as text; the values of a list joined by LF.
    CString GetValue() const;
    // The values of a list field one by one (a single value for other fields; none when empty).
    void GetValue(CStringArray &values) const;
    AdValueStatus_t GetValueStatus() const;
    AdRequiredness_t GetRequiredness() const;
    AdFieldType_t GetType() const;

private:
    CString m_name;
    AdFieldType_t m_type;
    AdRequiredness_t m_requiredness;
    CStringArray m_values;
    BOOL m_hasValue;
};

typedef AdSmartPtr<AdFieldInfo> AdFieldInfoPtr;

class AdEntity : public AdDataObject {
    DECLARE_DYNAMIC(AdEntity)

public:
    AdEntity(AdSessionPtr session, std::unique_ptr<lumarc::store::Record> record);
    ~AdEntity() override;

    // The display name: the display id, or the key text of a stateless record.
    CString GetName() const override;
    CString GetDisplayName() const;
    long GetDbId() const override;
    AdEntityDef *GetEntityDef() const;

    // Fields. An unknown field name throws.
    AdFieldInfoPtr GetFieldValue(const wchar_t *fieldName) const;
    AdFieldInfoPtr GetFieldOriginalValue(const wchar_t *fieldName) const;
    void GetFieldNames(CStringArray &names) const;
    AdFieldType_t GetFieldType(const wchar_t *fieldName) const;
    AdRequiredness_t GetFieldRequiredness(const wchar_t *fieldName) const;
    CString GetFieldReferencedEntityDefName(const wchar_t *fieldName) const;
    // The fields changed since the action began.
    void GetFieldsUpdatedThisAction(CStringArray &names) const;
    CString SetFieldValue(const wchar_t *fieldName, const wchar_t *value, int flag = 0);
    CString AddFieldValue(const wchar_t *fieldName, const wchar_t *value, int flag = 0);
    CString DeleteFieldValue(const wchar_t *fieldName, const wchar_t *value, int flag = 0);

    // The action.
    CString Validate();
    CString Commit();
    // The same checks; the message's number is 0 when all is well.
    void Validate(KeMessage &message);
    void Commit(KeMessage &message);
    void Revert();
    void Reload();
    BOOL IsEditable() const;
    BOOL IsDeleted() const;
    CString GetActionName() const;
    AdActionType_t GetActionType() const;
    AdActionDef *GetDefaultActionDef() const;

    // State and mastership.
    AdStateDef *LookupState() const;
    CString LookupStateName() const;
    BOOL SiteHasMastership() const;
    AdReplica *GetMastership() const override;
    AdReplica *GetMasteringReplica() const;

    // Duplicates.
    BOOL IsDuplicate() const;
    // The display id of the record this one duplicates ("" when it is no duplicate).
    CString GetOriginalId() const;

    // History: the header names (name 0 is the entry's id, a column not shown) and one
    // TAB-separated text per entry, in header order; field 1 is the date and time.
    void GetHistoryDisplayNameHeader(CStringArray &names) const;
    AdFieldInfoPtr GetHistoryList() const;

    // Attachments.
    CString AddAttachment(const wchar_t *fieldName, const wchar_t *path,
                          const wchar_t *description);
    CString DeleteAttachment(const wchar_t *fieldName, const wchar_t *attachment);
    // Writes the content of a committed attachment to a file.
    CString SaveAttachment(const wchar_t *fieldName, const wchar_t *attachment,
                           const wchar_t *path) const;

    lumarc::store::Record &EngineRecord() const;

private:
    std::unique_ptr<lumarc::store::Record> m_record;
};

typedef AdSmartPtr<AdEntity> AdEntityPtr;
