// Which field paths a query may use (AdFieldDef.h): the rule lmquery's SQL follows, said once so
// the field lists offer only what a query can select, compare and group.
#include "AdEntityDef.h"
#include "AdFieldDef.h"

namespace {

// Kinds whose value is a whole list (attachment names, history lines, referenced records): a
// query shows them as one joined text but cannot group or compare by a member.
bool IsSelectableKind(AdFieldType_t type) {
    switch (type) {
    case AD_FIELD_REFERENCE_LIST:
    case AD_FIELD_ATTACHMENTS:
    case AD_FIELD_HISTORY:
        return false;
    default:
        return true;
    }
}

// Walks the path from its record type: every step before the last must be a single reference
// whose record type still exists (queries join through those and nothing else).
bool IsLegal(const AdFieldPath &path) {
    const CString name = path.GetName();
    AdEntityDef *type = path.GetEntityDef();
    int start = 0;
    while (type != nullptr) {
        const int dot = name.Find(L'.', start);
        const CString step = dot < 0 ? name.Mid(start) : name.Mid(start, dot - start);
        if (step.IsEmpty())
            return false;
        AdFieldDef *field = type->LookupFieldDef(step);
        if (field == nullptr)
            return false;
        if (dot < 0)
            return IsSelectableKind(field->GetFieldType());
        if (field->GetFieldType() != AD_FIELD_REFERENCE)
            return false;
        type = field->LookupReferenceEntityDef();
        start = dot + 1;
    }
    return false;
}

} // namespace

int AdIsFieldPathLegalForQuery(const AdFieldPath *path) {
    if (path == nullptr)
        return 0;
    try {
        return IsLegal(*path) ? 1 : 0;
    } catch (CException *e) {
        // A path whose session or schema is gone can be used by no query.
        e->Delete();
        return 0;
    }
}
