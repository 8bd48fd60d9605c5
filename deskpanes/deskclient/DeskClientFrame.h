// The headless desktop client's MDI main frame: the main window deskpanes posts and sends its
// notices to (record counts and selection, toolbar and title-bar updates, form notifications,
// query editing, status-line texts). It records each message as it arrives, with the text of a
// status-line message copied while it is still valid, and answers the ones that want an answer
// with values tests may set. The record form's requests it carries out: a referenced record
// opened in a form window of its own, a text shown in the status line. Its menu bar carries the
// active child frame's menu after its own popups. Before it closes it lets the application ask
// about unsaved items.
// It holds the workspace pane with its tree, offers commands to the tree while the tree has the
// focus, fills its query menu with the user's favourites and records the messages the tree sends
// its own window.
#pragma once

#include "CWkspWnd.h"

#include <AdSession.h>
#include <afxcoll.h>

#include <RFormProtocol.h>

#include <afxwin.h>

#include <functional>
#include <vector>

// The entries of a recording whose field `what` is `value`, in order.
template <class Entry, class Field>
std::vector<Entry> RecordedOf(const std::vector<Entry> &recorded, Field Entry::*what, Field value) {
    std::vector<Entry> found;
    for (const Entry &entry : recorded)
        if (entry.*what == value)
            found.push_back(entry);
    return found;
}

struct DeskClientMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // WM_SETMESSAGESTRING: the text (of the string id when wParam names one); UM_EDITQUERYDEF:
    // the item's label as it came; UM_FORMMSG 106: the status-line text.
    CString text;
};

// A message the workspace tree sent its own window, with the paths it carries copied while they
// were valid (`first` from wParam, `second` from lParam; empty when the parameter is no path).
struct TreeMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    CString first;
    CString second;
};

// The text of the query menu's item 33001 while the user has no favourites.
constexpr UINT IDS_DESKCLIENT_NO_FAVORITES = 132;
// The message for a referenced record that cannot be found (%1 its id).
constexpr UINT IDS_DESKCLIENT_RECORD_GONE = 133;
// The position of the query popup on the main frame's menu bar.
constexpr int kQueryMenuPosition = 0;
// The Tools popup after it: Find Record, Options, Print Record Setup and the Named Lists popup
// (one item per named list of the schema while a session is open).
constexpr int kToolsMenuPosition = 1;
constexpr UINT kFindRecordCommand = 34001;
constexpr UINT kOptionsCommand = 34002;
constexpr UINT kPrintRecordSetupCommand = 34003;
constexpr UINT kFirstNamedListCommand = 34010;
constexpr UINT kMaxNamedLists = 30;

class CDeskClientFrame : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CDeskClientFrame)
public:
    // Every recorded message in order, and those of one kind.
    std::vector<DeskClientMessage> m_received;
    std::vector<DeskClientMessage> Received(UINT message) const {
        return RecordedOf(m_received, &DeskClientMessage::message, message);
    }

    // UM_FORMMSG code 118: what is written into its int (non-zero lets an editing record form
    // close without asking).
    int m_formMayClose = 0;
    // UM_EDITQUERYDEF: the answer of the host's query editor (0 refuses and ends the edit); the
    // definition is kept as it is.
    LRESULT m_editQueryAnswer = 1;
    // UM_NOREPORTFORMATS: non-zero when no report format may be made.
    LRESULT m_noReportFormats = 0;

    // The workspace pane and its tree (created with the frame; filled at logon).
    CWkspWnd &GetPane() { return m_pane; }
    CWkspTree &GetTree() { return m_pane.GetTree(); }
    // Frees the items the workspace tree holds (and those of any other holder a test adds in
    // `m_emptyItems`) while the documents' windows and the session still exist: before logoff and
    // when the frame goes.
    void EmptyTrees();
    std::function<void()> m_emptyItems;

    // The messages the workspace tree sent its own window (the tree's requests to open, edit and
    // save, renames, selection changes, deletions and modified marks), in order.
    std::vector<TreeMessage> m_treeMessages;
    std::vector<TreeMessage> TreeMessages(UINT message) const {
        return RecordedOf(m_treeMessages, &TreeMessage::message, message);
    }

    // The named lists of the session's schema on the Named Lists popup (none without a session).
    void FillNamedListMenu(AdSessionPtr session);
    const CStringArray &NamedLists() const { return m_namedLists; }

    // What the Tools commands answered last: the dialog's or the sheet's DoModal result, and the
    // options sheet's stored mask.
    INT_PTR m_lastToolResult = 0;
    int m_lastOptionsMask = 0;

    // The popups of a child frame's menu shown after the bar's own while that child is active
    // (the popups stay the child's); hiding takes them off again, only when they are `menu`'s.
    void ShowChildMenu(CMenu *menu);
    void HideChildMenu(CMenu *menu);

    // While the workspace tree has the focus its commands come first.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnClose();
    // F1 in any of the client's windows that does not answer it itself is the help command: the
    // window under the mouse capture, the focused one or the active one, with their parents,
    // answers WM_COMMANDHELP (a record form shows its topic).
    afx_msg BOOL OnHelpInfo(HELPINFO *pHelpInfo);
    afx_msg void OnUpdateQueryMenu(CCmdUI *pCmdUI);
    afx_msg void OnQueryMenuCommand(UINT id);
    // The Tools commands, each a modal dialog over the session (nothing happens without one).
    afx_msg void OnFindRecord();
    afx_msg void OnOptions();
    afx_msg void OnPrintRecordSetup();
    // A named list in its editor, read-only unless the person may change it.
    afx_msg void OnNamedList(UINT id);

    DECLARE_MESSAGE_MAP()

private:
    // The menu bar with the query popup (the window owns it once set).
    BOOL CreateMenuBar();
    // UM_FORMMSG code 105: opens the record the reference names in a form window of its own
    // (the record type's stored form, else every field); non-zero when a window was made.
    LRESULT OpenReferencedRecord(const lumarc::rform::RFormReference *reference);
    // Puts the recorder in front of the tree window's procedure.
    void RecordTreeMessages();
    static LRESULT CALLBACK TreeRecorder(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CWkspWnd m_pane;
    CStringArray m_namedLists;
    WNDPROC m_treeProcedure = nullptr;
    // The child menu the bar shows now and how many popups of it were appended.
    HMENU m_childMenu = nullptr;
    int m_childPopups = 0;
};
