// The client's main frame (see DeskClientFrame.h).
#include "DeskClientFrame.h"

#include "CFindDefect.h"
#include "CListSetupDlg.h"
#include "DeskClientApp.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "LMOptionsSheet.h"
#include "LMPrintDefect.h"

#include <AdFormDef.h>
#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>

IMPLEMENT_DYNCREATE(CDeskClientFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CDeskClientFrame, CMDIFrameWnd)
ON_WM_CLOSE()
ON_WM_HELPINFO()
ON_UPDATE_COMMAND_UI(kFirstFavoriteCommand, OnUpdateQueryMenu)
ON_COMMAND_RANGE(kFirstFavoriteCommand, kFirstFavoriteCommand + kMaxFavorites - 1,
                 OnQueryMenuCommand)
ON_COMMAND(kFindRecordCommand, OnFindRecord)
ON_COMMAND(kOptionsCommand, OnOptions)
ON_COMMAND(kPrintRecordSetupCommand, OnPrintRecordSetup)
ON_COMMAND_RANGE(kFirstNamedListCommand, kFirstNamedListCommand + kMaxNamedLists - 1, OnNamedList)
END_MESSAGE_MAP()

namespace {

// Control-bar id of the workspace pane.
constexpr UINT kWorkspacePaneId = AFX_IDW_CONTROLBAR_FIRST + 32;

// The tree's messages whose wParam, and those whose lParam, is a path (when not 0).
bool PathInWParam(UINT message) {
    return message == UM_OPENSELECTED || message == UM_EDITSELECTED || message == UM_SAVESELECTED ||
           message == UM_ITEMRENAMED;
}

bool PathInLParam(UINT message) {
    return message == UM_ITEMRENAMED || message == UM_SELCHANGED || message == UM_ITEMDELETED ||
           message == UM_ITEMMODIFIED;
}

bool IsTreeMessage(UINT message) {
    return PathInWParam(message) || PathInLParam(message) || message == UM_SAVEALL;
}

CString PathOf(UINT_PTR parameter) {
    return parameter != 0 ? CString(reinterpret_cast<LPCTSTR>(parameter)) : CString();
}

} // namespace

BOOL CDeskClientFrame::OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext *pContext) {
    if (!CMDIFrameWnd::OnCreateClient(lpcs, pContext) || !CreateMenuBar() ||
        !m_pane.Create(this, L"Workspace", WS_CHILD | WS_VISIBLE | CBRS_LEFT, 0, kWorkspacePaneId))
        return FALSE;
    RecordTreeMessages();
    return TRUE;
}

BOOL CDeskClientFrame::CreateMenuBar() {
    CMenu bar;
    CMenu queries;
    CMenu tools;
    CMenu lists;
    CString noFavorites;
    noFavorites.LoadString(IDS_DESKCLIENT_NO_FAVORITES);
    if (!bar.CreateMenu() || !queries.CreatePopupMenu() ||
        !queries.AppendMenu(MF_STRING, kFirstFavoriteCommand, noFavorites) ||
        !bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(queries.GetSafeHmenu()), L"&Query"))
        return FALSE;
    queries.Detach();
    if (!tools.CreatePopupMenu() || !lists.CreatePopupMenu() ||
        !tools.AppendMenu(MF_STRING, kFindRecordCommand, L"&Find Record...") ||
        !tools.AppendMenu(MF_STRING, kOptionsCommand, L"&Options...") ||
        !tools.AppendMenu(MF_STRING, kPrintRecordSetupCommand, L"&Print Record Setup...") ||
        !tools.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(lists.GetSafeHmenu()),
                          L"Named &Lists"))
        return FALSE;
    lists.Detach();
    if (!bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(tools.GetSafeHmenu()), L"&Tools"))
        return FALSE;
    tools.Detach();
    if (!::SetMenu(GetSafeHwnd(), bar.GetSafeHmenu()))
        return FALSE;
    bar.Detach();
    return TRUE;
}

void CDeskClientFrame::RecordTreeMessages() {
    HWND tree = GetTree().GetSafeHwnd();
    if (tree == nullptr)
        return;
    m_treeProcedure = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(tree, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TreeRecorder)));
}

LRESULT CALLBACK CDeskClientFrame::TreeRecorder(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
    auto *frame = DYNAMIC_DOWNCAST(CDeskClientFrame,
                                   CWnd::FromHandlePermanent(::GetAncestor(window, GA_ROOT)));
    if (frame == nullptr || frame->m_treeProcedure == nullptr)
        return ::DefWindowProcW(window, message, wParam, lParam);
    if (IsTreeMessage(message))
        frame->m_treeMessages.push_back({message, wParam, lParam,
                                         PathInWParam(message) ? PathOf(wParam) : CString(),
                                         PathInLParam(message) ? PathOf(lParam) : CString()});
    return ::CallWindowProcW(frame->m_treeProcedure, window, message, wParam, lParam);
}

BOOL CDeskClientFrame::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra,
                                AFX_CMDHANDLERINFO *pHandlerInfo) {
    CWkspTree &tree = GetTree();
    if (tree.GetSafeHwnd() != nullptr && tree.HasFocus() &&
        tree.OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CMDIFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDeskClientFrame::OnUpdateQueryMenu(CCmdUI *pCmdUI) { GetTree().UpdateQueryMenu(pCmdUI); }

void CDeskClientFrame::OnQueryMenuCommand(UINT id) {
    GetTree().RunByIndex(id - kFirstFavoriteCommand);
}

void CDeskClientFrame::FillNamedListMenu(AdSessionPtr session) {
    m_namedLists.RemoveAll();
    if (session != nullptr)
        DeskpanesReported<int>([&] {
            GetListNames(session, m_namedLists);
            return 0;
        });
    HMENU tools = ::GetSubMenu(::GetMenu(m_hWnd), kToolsMenuPosition);
    HMENU lists = tools != nullptr ? ::GetSubMenu(tools, ::GetMenuItemCount(tools) - 1) : nullptr;
    if (lists == nullptr)
        return;
    while (::GetMenuItemCount(lists) > 0)
        ::DeleteMenu(lists, 0, MF_BYPOSITION);
    for (INT_PTR index = 0; index < m_namedLists.GetSize() && index < kMaxNamedLists; ++index)
        ::AppendMenuW(lists, MF_STRING, kFirstNamedListCommand + static_cast<UINT>(index),
                      m_namedLists[index]);
}

void CDeskClientFrame::OnFindRecord() {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app == nullptr || !app->IsLoggedOn())
        return;
    CFindDefect dialog(&app->m_formMgr, app->GetSession(), this);
    m_lastToolResult = dialog.DoModal();
}

void CDeskClientFrame::OnOptions() {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app == nullptr || !app->IsLoggedOn())
        return;
    LMOptionsSheet sheet(this);
    sheet.SetSession(app->GetSession());
    m_lastToolResult = sheet.DoModal();
    m_lastOptionsMask = sheet.GetStoredMask();
}

void CDeskClientFrame::OnPrintRecordSetup() {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app == nullptr || !app->IsLoggedOn())
        return;
    LMPrintDefect dialog(app->GetSession(), nullptr, this);
    m_lastToolResult = dialog.DoModal();
}

void CDeskClientFrame::OnNamedList(UINT id) {
    CDeskClientApp *app = CDeskClientApp::Get();
    const INT_PTR index = static_cast<INT_PTR>(id - kFirstNamedListCommand);
    if (app == nullptr || !app->IsLoggedOn() || index >= m_namedLists.GetSize())
        return;
    const CString name = m_namedLists[index];
    const BOOL mayEdit =
        DeskpanesReported<BOOL>([&] { return MayEditListMembers(app->GetSession(), name); });
    CListSetupDlg dialog(app->GetSession(), name, this, mayEdit ? 0 : 1);
    m_lastToolResult = dialog.DoModal();
}

void CDeskClientFrame::EmptyTrees() {
    if (GetTree().GetSafeHwnd() != nullptr)
        GetTree().EmptyTree();
    if (m_emptyItems)
        m_emptyItems();
}

LRESULT CDeskClientFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        // The tree's items close their documents while the document windows still exist.
        EmptyTrees();
        break;
    case UM_RECORDCOUNT:
    case UM_RECORDSELECTION:
    case UM_UPDATETOOLBAR:
    case UM_UPDATETITLEBAR:
        m_received.push_back({message, wParam, lParam, CString()});
        return 0;
    case UM_FORMMSG:
        if (wParam == lumarc::rform::kFormStatusText) {
            // The text lives only for the length of the send.
            CString text(lParam != 0 ? reinterpret_cast<const wchar_t *>(lParam) : L"");
            m_received.push_back({message, wParam, lParam, text});
            SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
            return 1;
        }
        m_received.push_back({message, wParam, lParam, CString()});
        if (wParam == lumarc::rform::kFormOpenReference)
            return OpenReferencedRecord(
                reinterpret_cast<const lumarc::rform::RFormReference *>(lParam));
        if (wParam == kFormMsgMayClose && lParam != 0)
            *reinterpret_cast<int *>(lParam) = m_formMayClose;
        return 0;
    case UM_NOREPORTFORMATS:
        m_received.push_back({message, wParam, lParam, CString()});
        return m_noReportFormats;
    case UM_EDITQUERYDEF:
        m_received.push_back(
            {message, wParam, lParam,
             CString(wParam != 0 ? reinterpret_cast<const wchar_t *>(wParam) : L"")});
        return m_editQueryAnswer;
    case WM_SETMESSAGESTRING: {
        // The text lives only for the length of the send.
        CString text;
        if (lParam != 0)
            text = reinterpret_cast<LPCTSTR>(lParam);
        else if (wParam != 0)
            GetMessageString(static_cast<UINT>(wParam), text);
        m_received.push_back({message, wParam, lParam, text});
        break;
    }
    default:
        break;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

LRESULT CDeskClientFrame::OpenReferencedRecord(const lumarc::rform::RFormReference *reference) {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app == nullptr || !app->IsLoggedOn() || reference == nullptr ||
        reference->entityDefName == nullptr || reference->recordId == nullptr)
        return 0;
    AdSessionPtr session = app->GetSession();
    // A record type or record that cannot be read is one the person can no longer open.
    AdEntityPtr record = DeskpanesSilent<AdEntityPtr>([&] {
        AdEntityDef *entityDef = GetEntityDef(session, reference->entityDefName);
        return entityDef != nullptr ? GetEntity(session, entityDef, reference->recordId)
                                    : AdEntityPtr();
    });
    if (record == nullptr) {
        CString text;
        AfxFormatString1(text, IDS_DESKCLIENT_RECORD_GONE, reference->recordId);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    AdEntityDef *entityDef = record->GetEntityDef();
    AdFormDef *form = entityDef->GetDefaultFormDef();
    CWnd *made = DeskpanesReported<CWnd *>([&]() -> CWnd * {
        if (form != nullptr)
            return app->m_formMgr.CreateStoredForm(entityDef->GetName(), form->GetName(), session,
                                                   record, this, 1, 0, 0, 0, 0, nullptr, 0, 0);
        return app->m_formMgr.CreateNamedForm(L"", record, session, this, 0);
    });
    return made != nullptr ? 1 : 0;
}

void CDeskClientFrame::ShowChildMenu(CMenu *menu) {
    HideChildMenu(nullptr);
    HMENU bar = ::GetMenu(m_hWnd);
    HMENU child = menu != nullptr ? menu->GetSafeHmenu() : nullptr;
    if (bar == nullptr || child == nullptr)
        return;
    const int count = ::GetMenuItemCount(child);
    for (int position = 0; position < count; ++position) {
        HMENU popup = ::GetSubMenu(child, position);
        wchar_t text[256] = {};
        if (popup == nullptr || ::GetMenuStringW(child, position, text, 256, MF_BYPOSITION) < 0 ||
            !::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text))
            continue;
        ++m_childPopups;
    }
    m_childMenu = child;
    DrawMenuBar();
}

void CDeskClientFrame::HideChildMenu(CMenu *menu) {
    if (m_childMenu == nullptr || (menu != nullptr && menu->GetSafeHmenu() != m_childMenu))
        return;
    HMENU bar = ::GetMenu(m_hWnd);
    // Removed, not deleted: the popups belong to the child's menu.
    for (; m_childPopups > 0 && bar != nullptr; --m_childPopups)
        ::RemoveMenu(bar, ::GetMenuItemCount(bar) - 1, MF_BYPOSITION);
    m_childPopups = 0;
    m_childMenu = nullptr;
    DrawMenuBar();
}

BOOL CDeskClientFrame::OnHelpInfo(HELPINFO *) {
    OnHelp();
    return TRUE;
}

void CDeskClientFrame::OnClose() {
    CDeskClientApp *app = CDeskClientApp::Get();
    if (app != nullptr && app->GetMainFrame() == this && !app->QuerySaveItems())
        return;
    CMDIFrameWnd::OnClose();
}
