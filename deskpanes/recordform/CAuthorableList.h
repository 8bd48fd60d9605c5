// CAuthorableList: the editable list box of the named-list dialog. Every edit a person makes in
// the box is mirrored into the dialog's member array, so the array always holds the entries in
// the box's order.
#pragma once

#include "DeskpanesApi.h"

#include <CPEditListBox.h>

class DESKPANES_API CAuthorableList : public CPEditListBox {
public:
    explicit CAuthorableList(int features = kAllowAdd | kAllowDelete) : CPEditListBox(features) {}

    // The array kept in step with the box (null: none).
    void SetMembers(CStringArray *members) { m_members = members; }

protected:
    void PostAdd(int index) override;
    void PostInsert(int index) override;
    void PostDelete(int index) override;
    // An entry the array does not hold means the two went apart: the framework's
    // invalid-argument exception.
    void PostModify(int index) override;

    CStringArray *m_members = nullptr;
};
