// RFormLayout: what a form sheet shows - its pages, in order, each with the fields it shows in
// order. It is read from a stored form's layout block or made from the fields of a record type.
//
// The layout block of a stored form: the four bytes "FORM", the format version as a 32-bit
// little-endian number (1), then UTF-8 text, one entry per line (LF or CR LF):
//   page<TAB>caption        starts a page
//   field<TAB>name          shows the field on the current page (a field before any page line
//                           goes on a page named after the form)
// Blank lines are skipped. A field the record type does not have, or one already shown, is left
// out (the record type may have changed since the form was drawn). A block that names no field
// shows every field of the record type.
#pragma once

#include <AdEntityDef.h>
#include <AdFormDef.h>
#include <afxstr.h>

#include <vector>

struct RFormPage {
    CString caption;
    // Field names as the record type spells them.
    std::vector<CString> fields;
};

class RFormLayout {
public:
    // Limits on what a layout block may ask for; a block beyond them is refused.
    static constexpr size_t kMaxBlockBytes = 1 << 20;
    static constexpr size_t kMaxPages = 64;
    static constexpr size_t kMaxFields = 2000;

    // One page named `caption` with every field of the record type a person reads on a form (the
    // database id and the history are left out), in the record type's order.
    static RFormLayout EveryField(AdEntityDef *entityDef, const CString &caption);
    // The layout of the record type's stored form named `formName` (compared without case).
    // Throws a KeMsgException when the record type has no such form or its block cannot be read.
    static RFormLayout StoredForm(AdEntityDef *entityDef, const wchar_t *formName);
    // The layout of a stored form of the record type. Throws a KeMsgException when the block is
    // not a layout this format can read.
    static RFormLayout FromStoredForm(AdFormDef *form, AdEntityDef *entityDef);
    // The same for a block of bytes (`formName` names the form in messages and the first page).
    static RFormLayout FromBlock(const unsigned char *bytes, size_t size, AdEntityDef *entityDef,
                                 const CString &formName);

    const std::vector<RFormPage> &Pages() const { return m_pages; }
    size_t FieldCount() const;

private:
    std::vector<RFormPage> m_pages;
};
