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

// One line of a menu as a person sees it.
struct MenuLine {
    UINT id = 0;
    // The text without its access-key marks and without the number in front of an action.
    std::wstring label;
    bool greyed = false;
    bool isDefault = false;
    bool separator = false;
};

class RecordFormTest : public gridrows_test::GridRowsTest {
protected:
    // Runs the grid query `name` over this test's defects showing `fields` and keeps its
    // record-form document; FALSE (with a failure) when no record-form window opened.
    bool OpenForm(const std::wstring &name = L"Form",
                  const std::vector<std::wstring> &fields = {L"headline"});

    // Stores the grid query `name` over every Thread (a record type without a stored form),
    // showing the id, in the personal folder; RunStoredQuery runs it.
    void StoreThreadQuery(const std::wstring &name);

    // A family of two record types: makes Thread a second member of the family WorkItems (beside
    // Defect) in this test's own copy of the schema, through the designer, upgrades the sample
    // database to it and logs alice on again, so that her session knows the family as it is now.
    void MakeThreadAWorkItem();
    // A thread of this test (its text carries the test's marker); its dbid.
    long AddThread(const std::wstring &text);
    // Runs the grid query `name` over the family WorkItems, showing the id and the headline, that
    // finds the records of `dbids` (defects and threads of this test), and keeps its record-form
    // document; FALSE (with a failure) when no record-form window opened.
    bool OpenFamilyForm(const std::wstring &name, const std::vector<long> &dbids);
    // The grid row that shows the record of `dbid` (0 when none).
    ROWCOL RowOfRecord(long dbid);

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
    // The window of the sheet the view shows now (null when none).
    HWND SheetWindow() const;

    // A menu choice on the main window's bar: WM_COMMAND to the main window, which routes it to
    // the active record-form window. Pumps afterwards.
    void MenuCommand(UINT id);
    // Opens the Actions menu of the main window's bar as a person does (the frame hears
    // WM_INITMENUPOPUP and the view rebuilds its items) and reads the lines from the first action
    // item, mastership notice or placeholder on.
    std::vector<MenuLine> OpenActionsMenu();
    // Picks the Actions menu's item that shows `label` (the menu opened first); a greyed or
    // missing item fails the test.
    void PickAction(const std::wstring &label);

    CPFormDoc *m_formDoc = nullptr;
};

} // namespace recordform_test
