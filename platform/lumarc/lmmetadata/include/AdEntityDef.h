// AdEntityDef: a record type (or a family of record types) of the session's schema revision,
// with its fields, field paths, states, actions, forms, hooks and unique key. The session owns
// the object and gives the same one back for the same record type. The design operations
// (Build*, Unbuild*, AddUniqueKey ...) work only on a designer's checked-out revision.
#pragma once

#include "AdSets.h"

#include <afxcoll.h>

namespace lumarc::store {
struct RecordTypeDef;
}

class AdEntityDef : public AdDataObject {
    DECLARE_DYNAMIC(AdEntityDef)

public:
    AdEntityDef(AdSession *owner, long id);
    ~AdEntityDef() override;

    CString GetName() const override;
    AdEntityType_t GetType() const;
    BOOL IsType(AdEntityType_t type) const;
    BOOL IsFamily() const;
    BOOL IsSystemOwned() const;

    // Family members (in the family's order).
    AdEntityDefSetPtr GetFamilyMembers() const;
    int NumFamilyMembers() const;
    void GetFamilyMemberNames(CStringArray &names) const;

    // Field paths: "field" or "reference.field..." through reference fields; null when the text
    // names no path of this record type.
    AdFieldPath *GetFieldPath(const wchar_t *path, int reserved = 0) const;
    AdFieldPathSetPtr GetLocalFieldPaths(int includeSystem = 1, int reserved = 0) const;
    int NumFieldPaths(int includeSystem = 1, int reserved = 0) const;
    // Paths for trend charts; the first is the state field.
    AdFieldPathSetPtr GetTrendFieldPaths() const;

    // Fields by name; `byDbName` 1 also finds a field by its column name.
    AdFieldDef *GetFieldDef(const wchar_t *name, int byDbName = 0) const;
    AdFieldDef *LookupFieldDef(const wchar_t *name, int byDbName = 0) const;
    // All fields in definition order; a non-empty filter keeps the field of that name only.
    AdFieldDefSetPtr GetFieldDefs(const wchar_t *filter = nullptr) const;
    int NumFieldDefs() const;
    AdFieldDef *GetDbIdFieldDef() const;
    AdFieldDef *GetStateFieldDef() const;
    void GetAttachmentFieldDefNames(CStringArray &names) const;

    // Unique key.
    AdFieldDefSetPtr GetUniqueKeyFieldDefs() const;
    int NumUniqueKeyFieldDefs() const;
    void GetUniqueKeyFieldDefLabels(CStringArray &labels) const;
    void AddUniqueKey(const wchar_t *fieldName, int sequence);
    void ClearUniqueKey();

    AdStateDefSetPtr GetStateDefs(int reserved = 0, void *filter = nullptr) const;

    // Actions: the same objects come back from every call.
    AdActionDefSetPtr GetActionDefs() const;
    AdActionDef *LookupActionDef(AdActionType_t kind) const;
    AdActionDef *LookupActionDef(const wchar_t *name) const;
    AdActionDef *BuildActionDef(const wchar_t *name, AdActionType_t kind);

    AdFormDef *GetDefaultFormDef() const;
    AdFormDefSetPtr GetFormDefs() const;

    // Design of the checked-out revision.
    AdFieldDef *BuildFieldDef(const wchar_t *name, AdFieldType_t type, int reserved = 1);
    void UnbuildFieldDef(const wchar_t *name);
    void RepairMissingStatusDefs();
    AdHookDef *LookupHookDef(const wchar_t *name) const;
    AdHookDef *GetHookDef(const wchar_t *name) const;
    AdHookDef *BuildHookDef(const wchar_t *name, int kind);
    void UnbuildHookDef(const wchar_t *name);

    // The engine's definition (kUnknownRecordType when the session's schema no longer has it).
    const lumarc::store::RecordTypeDef &Def() const;
    lumarc::store::RecordTypeDef &WorkingDef();
};
