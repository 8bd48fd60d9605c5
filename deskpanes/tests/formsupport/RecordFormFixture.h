// The fixture of the record form's tests: the grid rows fixture (alice logged on, defects of the
// test's own, a grid query over them run from the workspace tree), and the record-form document,
// its form view and the form sheet the view shows, as the client's record-form frame holds them,
// with what the form's tests commonly do and read as a person would.
#pragma once

#include "GridRowsFixture.h"

#include <CPFormDoc.h>
#include <CPFormView.h>
#include <RFormSheet.h>

#include <string>
#include <vector>

class CDeskClientFormFrame;
class CDeskClientFormMgr;

namespace recordform_test {

class RecordFormTest : public gridrows_test::GridRowsTest {
protected:
    // Runs the grid query `name` over this test's defects showing `fields` and keeps its
    // record-form document; FALSE (with a failure) when no record-form window opened.
    bool OpenForm(const std::wstring &name = L"Form",
                  const std::vector<std::wstring> &fields = {L"headline"});

    // Stores the grid query `name` over every Thread (a record type without a stored form),
    // showing the id, in the personal folder; RunStoredQuery runs it.
    void StoreThreadQuery(const std::wstring &name);

    CPFormDoc *FormDoc() const { return m_formDoc; }
    CPFormView *FormView() const;
    // The form sheet the view shows now (null when none).
    RFormSheet *Sheet() const;
    CDeskClientFormFrame *FormFrame() const;
    // The client's form manager, whose calls are recorded.
    CDeskClientFormMgr &FormManager();

    // Clicks a cell of the grid row as a person does and lets what it posted happen.
    void ClickRow(ROWCOL row);
    // The form view's state (0 no record, 1 shown, 2 edited).
    int State() const;
    // What the shown sheet's control of the field reads ("" without a sheet).
    std::wstring Field(const wchar_t *field) const;
    // A menu choice or an accelerator in the record-form window: the command reaches the views
    // through the frame's routing. Pumps afterwards.
    void Command(UINT id);
    // Whether the command is enabled in the record-form window, as the frame's menu update
    // finds it (FALSE when nobody handles its update).
    bool Enabled(UINT id);
    // The Actions menu command of the record's action named `name` as the form's action list
    // holds it now (0 when it holds none of that name).
    UINT ActionCommand(const wchar_t *name) const;
    // The grid's "dbid" text of a row.
    CString DbIdOfRow(ROWCOL row);

    CPFormDoc *m_formDoc = nullptr;
};

} // namespace recordform_test
