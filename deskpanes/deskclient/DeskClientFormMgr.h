// The client's form manager: the record form's view gets a form sheet of the record type as a
// child of its own, any other caller (a read-only view of a record, Find Record) a form window
// of its own that shows the record. Each call is recorded for tests and the demo.
#pragma once

#include <CPFormMgr.h>
#include <RFormLayout.h>
#include <RFormSheet.h>
#include <afxwin.h>

#include <vector>

// A record shown in a window of its own: the form sheet in a top-level window owned by the
// caller's top-level window, titled with the record type and the record's id. The window closes
// when the sheet is closed and passes the sheet's requests for the main window on to it. Make it
// with new: it deletes itself when it goes, and at once when Create fails.
class CDeskClientFormWnd : public CWnd {
public:
    BOOL Create(AdSessionPtr session, AdEntityDef *entityDef, RFormLayout layout,
                AdEntityPtr record, CWnd *parent);
    RFormSheet *GetSheet() const { return m_sheet; }

protected:
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    RFormSheet *m_sheet = nullptr;
};

class CDeskClientFormMgr : public CPFormMgr {
public:
    CWnd *CreateNamedForm(const wchar_t *formName, AdEntityPtr record, AdSessionPtr session,
                          CWnd *parent, int reserved) override;
    CWnd *CreateStoredForm(const wchar_t *entityDefName, const wchar_t *formName,
                           AdSessionPtr session, AdEntityPtr record, CWnd *parent, int showRecord,
                           int flag2, int flag3, int flag4, int flag5, int *ownWindow, int flag7,
                           int flag8) override;

    // One call as it came, and what it made (null when nothing).
    struct Call {
        bool stored = false;
        CString entityDefName;
        CString formName;
        HWND parent = nullptr;
        HWND made = nullptr;
        bool ownWindow = false;
        // CreateStoredForm's eight flags as passed (the sixth: 1 when an out-value was given).
        std::vector<int> flags;
    };
    std::vector<Call> m_calls;

private:
    // A sheet in the record form's view, or a window of its own for any other parent.
    CWnd *Make(Call &call, AdSessionPtr session, AdEntityDef *entityDef, RFormLayout layout,
               AdEntityPtr record, CWnd *parent, bool showRecord);
};
