// LMToolHelpDlg: a small pop-up that shows a help text at a point of the screen (what an action
// of a menu does, say) until the person closes it: Escape or Enter, a click on it, closing it, or
// moving on to another window. Its owner is the parent's top-level window, so it goes with it.
//
// The object belongs to itself: make it with new, call Create once, and never delete it - it
// deletes itself when its window is gone, or at once when Create fails. The UI driver is told of
// every pop-up shown (lumarc::mfc::PopupWindowRequest) and may close it as a person would.
#pragma once

#include <afxwin.h>

class LMToolHelpDlg : public CWnd {
public:
    explicit LMToolHelpDlg(CWnd *parent);

    // Shows `text` with the pop-up's top left at `screen`. FALSE (and the object deleted) for an
    // empty text or when the window cannot be made.
    BOOL Create(CPoint screen, const CString &text);

    // The child that shows the text.
    static constexpr int kTextId = 101;

protected:
    ~LMToolHelpDlg() override;
    void PostNcDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CWnd *m_parent;
    // Set once the window is on its way out, so that what its going sends closes nothing twice.
    bool m_closing = false;
};
