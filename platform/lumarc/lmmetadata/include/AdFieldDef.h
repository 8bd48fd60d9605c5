// AdFieldDef, a field of a record type, and AdFieldPath, the way to a field from a record type
// through reference fields ("owner.login"). Both belong to the session.
#pragma once

#include "AdSets.h"

namespace lumarc::store {
struct FieldDef;
}

class AdFieldDef : public AdDataObject {
    DECLARE_DYNAMIC(AdFieldDef)

public:
    AdFieldDef(AdSession *owner, long id);
    ~AdFieldDef() override;

    CString GetName() const override;
    AdFieldType_t GetFieldType() const;
    AdEntityDef *GetEntityDef() const;
    // The record type a reference or reference-list field refers to (null for other kinds).
    AdEntityDef *GetReferenceEntityDef() const;
    AdEntityDef *LookupReferenceEntityDef() const;
    void SetReferenceEntityDef(AdEntityDef *entityDef);
    long GetMaxLength() const;
    void SetMaxLength(long length);
    AdRequiredness_t GetRequiredness() const;
    BOOL IsChoiceListDefined() const;
    // The choice list's members (empty without one).
    void GetChoiceList(CStringArray &members) const;
    BOOL IsVisible() const;
    BOOL IsSystem() const;
    // The column (or side-table key) of the field's values.
    CString GetDbName() const;

    const lumarc::store::FieldDef &Def() const;
    lumarc::store::FieldDef &WorkingDef();
};

class AdFieldPath : public AdSessionObject {
    DECLARE_DYNAMIC(AdFieldPath)

public:
    AdFieldPath(AdSession *owner, long typeId, const CString &path, long fieldId);
    ~AdFieldPath() override;

    // The text form, e.g. "owner.login".
    CString GetName() const override;
    // The last field of the path.
    virtual AdFieldDef *GetFieldDef() const;
    // The paths that continue this one through its reference field (empty for other fields).
    virtual AdFieldPathSetPtr GetSubPaths(int includeSystem = 1) const;
    virtual int NumSubPaths(int includeSystem = 1) const;
    // The record type the path starts from.
    AdEntityDef *GetEntityDef() const;

private:
    long m_typeId;
    CString m_path;
    long m_fieldId;
};

// Non-zero when a query may use the path as a column, a filter or a chart field.
int AdIsFieldPathLegalForQuery(const AdFieldPath *path);

