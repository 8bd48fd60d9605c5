// Shared knowledge of the value kinds: which VARTYPEs are valid, how large a value of a kind is
// when stored bare (array elements, record fields), and how such stored values are copied and
// freed.
#pragma once

#include "oleauto.h"

namespace lumarc::com::detail {

// A VARTYPE VariantClear and VariantCopy accept.
bool IsValidVariantType(VARTYPE type);
// A kind that can be stored bare (array element, record field); VT_RECORD needs its record type.
bool IsStorableKind(VARTYPE kind);
// The bytes one bare value of `kind` takes (0 for kinds that cannot be stored bare).
size_t StoredSize(VARTYPE kind);
size_t StoredAlignment(VARTYPE kind);

// Deep copy of one stored value into storage that holds nothing yet.
HRESULT CopyStored(VARTYPE kind, IRecordInfo *record, const void *source, void *target);
// Frees what one stored value owns and zeroes it.
void ClearStored(VARTYPE kind, IRecordInfo *record, void *storage);

// A stored value as a by-value variant (deep copy) and back (converted to `kind`).
HRESULT StoredToVariant(VARTYPE kind, IRecordInfo *record, const void *storage, VARIANT *value);
HRESULT VariantToStored(VARTYPE kind, IRecordInfo *record, const VARIANT *value, void *storage);

// A by-value view of `source`: a by-reference variant is read through (once, or twice for a
// variant reference to a by-reference variant); the view owns nothing.
VARIANT ReadThrough(const VARIANT &source);

} // namespace lumarc::com::detail
