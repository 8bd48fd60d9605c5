// The record type object over lmmetadata's AdEntityDef.
#include "EntityDefObject.h"

#include <AdActionDef.h>
#include <AdFieldDef.h>

namespace lumarc::objectmodel {

namespace {

// Finds a field or refuses with a message naming the record type and the field. Callers use the
// result without a null check, which relies on Refuse leaving by an exception.
AdFieldDef *FieldOf(AdEntityDef *def, BSTR name) {
    AdFieldDef *field = def->LookupFieldDef(Text(name));
    if (!field)
        Refuse(L"The record type " + def->GetName() + L" has no field " + Text(name) + L".");
    return field;
}

} // namespace

// Both members are filled before Handed gives the interface out, so no client meets an object
// whose m_def is still null.
IDispatch *CEntityDefObject::Make(AdSessionPtr session, AdEntityDef *entityDef) {
    CComObject<CEntityDefObject> *object = NewObject<CEntityDefObject>();
    object->m_session = session;
    object->m_def = entityDef;
    return Handed<CEntityDefObject, IOMEntityDef>(object);
}

STDMETHODIMP CEntityDefObject::GetName(BSTR *name) {
    return Run([&] { *name = NewText(m_def->GetName()); });
}

STDMETHODIMP CEntityDefObject::GetType(LONG *type) {
    return Run([&] { *type = m_def->GetType(); });
}

// A null set of actions is handled by the loop condition and gives an empty list, not an error.
STDMETHODIMP CEntityDefObject::GetActionDefNames(VARIANT *names) {
    return Run([&] {
        AdActionDefSetPtr actions = m_def->GetActionDefs();
        CStringArray texts;
        for (int i = 0; actions && i < actions->GetLength(); ++i)
            texts.Add(actions->GetItem(i)->GetName());
        *names = TextArray(texts);
    });
}

// Unlike the lookups that translate names, an unknown action is refused here, since no number
// could stand for "none".
STDMETHODIMP CEntityDefObject::GetActionDefType(BSTR name, LONG *type) {
    return Run([&] {
        AdActionDef *action = m_def->LookupActionDef(static_cast<const wchar_t *>(Text(name)));
        if (!action)
            Refuse(L"The record type " + m_def->GetName() + L" has no action " + Text(name) + L".");
        *type = action->GetType();
    });
}

STDMETHODIMP CEntityDefObject::GetFieldDefNames(VARIANT *names) {
    return Run([&] {
        AdFieldDefSetPtr fields = m_def->GetFieldDefs();
        CStringArray texts;
        for (int i = 0; fields && i < fields->GetLength(); ++i)
            texts.Add(fields->GetItem(i)->GetName());
        *names = TextArray(texts);
    });
}

STDMETHODIMP CEntityDefObject::GetFieldDefType(BSTR name, LONG *type) {
    return Run([&] { *type = FieldOf(m_def, name)->GetFieldType(); });
}

// Unknown names give "", so callers can test the answer with IsFieldDefName.
STDMETHODIMP CEntityDefObject::LookupFieldDefNamebyDbName(BSTR dbName, BSTR *name) {
    // The extra argument 1 is the only thing that sets this lookup apart from the others in the
    // class; dropping it would search as they do.
    return Run([&] {
        AdFieldDef *field = m_def->LookupFieldDef(Text(dbName), 1);
        *name = NewText(field ? field->GetName() : CString());
    });
}

// Does not go through FieldOf, so an unknown field gives "" here instead of an error.
STDMETHODIMP CEntityDefObject::LookupFieldDefDbNameByName(BSTR name, BSTR *dbName) {
    return Run([&] {
        AdFieldDef *field = m_def->LookupFieldDef(Text(name));
        *dbName = NewText(field ? field->GetDbName() : CString());
    });
}

STDMETHODIMP CEntityDefObject::IsFieldDefName(BSTR name, VARIANT_BOOL *is) {
    return Run([&] {
        // The empty text is ruled out before the lookup, so the "" that LookupFieldDefNamebyDbName
        // gives for an unknown column answers false. VARIANT_TRUE is -1, hence the explicit choice
        // of constants.
        CString text = Text(name);
        *is = (!text.IsEmpty() && m_def->LookupFieldDef(text)) ? VARIANT_TRUE : VARIANT_FALSE;
    });
}

// Refuses in two cases: FieldOf rejects an unknown name, and a known field without a target record
// type is rejected here. The new object gets the same session, which its definition pointer
// depends on.
STDMETHODIMP CEntityDefObject::GetFieldReferenceEntityDef(BSTR name, IDispatch **entityDef) {
    return Run([&] {
        AdEntityDef *target = FieldOf(m_def, name)->GetReferenceEntityDef();
        if (!target)
            Refuse(L"The field " + Text(name) + L" is no reference field.");
        *entityDef = Make(m_session, target);
    });
}

} // namespace lumarc::objectmodel
