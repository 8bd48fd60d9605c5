// The workspace item base classes (see CPTreeNode.h): naming and paths, the requests every item
// answers, and the notifications it relays to the host's main window.
#include "CPTreeNode.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"

CTreeCtrl *CPTreeNode::m_pWorkspaceTree = nullptr;

IMPLEMENT_DYNAMIC(CPTreeNode, CCmdTarget)

BEGIN_MESSAGE_MAP(CPTreeNode, CCmdTarget)
ON_COMMAND_PEXTRA(UM_GETDBID, OnGetDbId)
ON_COMMAND_PEXTRA(UM_GETSESSION, OnGetSession)
ON_COMMAND_PEXTRA(UM_HASMASTERSHIP, OnHasMastership)
ON_COMMAND_PEXTRA(UM_GETDBNAME, OnGetDbName)
ON_COMMAND_PEXTRA(UM_GETFORMMGR, OnGetFormMgr)
END_MESSAGE_MAP()

CPTreeNode::CPTreeNode() = default;

CPTreeNode::~CPTreeNode() = default;

namespace {

// The label of an entry without the modified mark " *".
CString WithoutMark(CString label) {
    if (label.GetLength() > 1 && label.Right(1) == L"*")
        label = label.Left(label.GetLength() - 2);
    return label;
}

} // namespace

BOOL CPTreeNode::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    CWnd *main = AfxGetMainWnd();
    HWND mainWindow = CWnd::GetSafeHwndOf(main);
    WPARAM wParam = static_cast<WPARAM>(nCode);
    LPARAM lParam = reinterpret_cast<LPARAM>(pExtra);
    switch (nID) {
    case UM_RECORDCOUNT:
    case UM_RECORDSELECTION:
    case UM_UPDATETOOLBAR:
        // Posted: the data are plain values or objects that outlive the message.
        if (mainWindow != nullptr)
            ::PostMessageW(mainWindow, nID, wParam, lParam);
        return TRUE;
    case UM_UPDATETITLEBAR:
        if (mainWindow != nullptr)
            ::SendMessageW(mainWindow, nID, 0, 0);
        return TRUE;
    case UM_FORMMSG:
        if (mainWindow != nullptr)
            ::SendMessageW(mainWindow, nID, wParam, lParam);
        return TRUE;
    case UM_RUNTEMPQUERY: {
        if (nCode != 0) {
            AdQueryDefPtr query = *reinterpret_cast<AdQueryDefPtr *>(nCode);
            CUtils(GetSession()).RunQuery(query, static_cast<const wchar_t *>(pExtra), TRUE);
        }
        return TRUE;
    }
    case UM_RUNTEMPREPORT:
        if (nCode != 0)
            CUtils(GetSession())
                .RunReport(reinterpret_cast<CCReport *>(nCode), TRUE,
                           static_cast<const wchar_t *>(pExtra), FALSE);
        return TRUE;
    default:
        return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
}

CString CPTreeNode::GetName() {
    if (m_hItem != nullptr && m_pWorkspaceTree != nullptr)
        return WithoutMark(m_pWorkspaceTree->GetItemText(m_hItem));
    if (m_bucketId != 0) {
        AdSessionPtr session = GetSession();
        if (session) {
            AdBucketPtr stored = CPBuckets(session).GetBucket(m_bucketId);
            if (stored)
                return stored->GetName();
        }
    }
    return m_name;
}

CString CPTreeNode::MakeFullPathName() {
    CString path = GetName();
    if (m_hItem == nullptr || m_pWorkspaceTree == nullptr)
        return path;
    for (HTREEITEM parent = m_pWorkspaceTree->GetParentItem(m_hItem); parent != nullptr;
         parent = m_pWorkspaceTree->GetParentItem(parent)) {
        auto *node = reinterpret_cast<CPTreeNode *>(m_pWorkspaceTree->GetItemData(parent));
        if (node == nullptr)
            break;
        CString label =
            node->m_name.IsEmpty() ? m_pWorkspaceTree->GetItemText(parent) : node->m_name;
        path = label + L"\\" + path;
    }
    return path;
}

AdSessionPtr CPTreeNode::GetSession() {
    AdSessionPtr session;
    if (m_pWorkspaceTree != nullptr)
        m_pWorkspaceTree->OnCmdMsg(UM_GETSESSION, 0, &session, nullptr);
    return session;
}

CPFormMgr *CPTreeNode::GetFormMgr() {
    CPFormMgr *manager = nullptr;
    if (m_pWorkspaceTree != nullptr)
        m_pWorkspaceTree->OnCmdMsg(UM_GETFORMMGR, 0, &manager, nullptr);
    return manager;
}

BOOL CPTreeNode::OnGetSession(void *extra) {
    if (extra != nullptr)
        *static_cast<AdSessionPtr *>(extra) = GetSession();
    return TRUE;
}

BOOL CPTreeNode::OnGetFormMgr(void *extra) {
    if (extra == nullptr)
        return FALSE;
    CPFormMgr *manager = GetFormMgr();
    *static_cast<CPFormMgr **>(extra) = manager;
    return manager != nullptr;
}

BOOL CPTreeNode::OnGetDbId(void *extra) {
    if (extra != nullptr && m_bucketId != 0) {
        AdBucketPtr stored = CPBuckets(GetSession()).GetBucket(m_bucketId);
        if (stored)
            static_cast<CString *>(extra)->Format(L"%d", static_cast<int>(stored->GetDbId()));
    }
    return TRUE;
}

BOOL CPTreeNode::OnGetDbName(void *extra) {
    CWinApp *app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(UM_GETDBNAME, 0, extra, nullptr);
}

BOOL CPTreeNode::OnHasMastership(void *extra) {
    if (extra != nullptr)
        *static_cast<int *>(extra) = m_mastership;
    return TRUE;
}

// ---- leaves ----

IMPLEMENT_DYNAMIC(CPTreeLeaf, CPTreeNode)

BEGIN_MESSAGE_MAP(CPTreeLeaf, CPTreeNode)
ON_COMMAND_PEXTRA(UM_GETDISPLAYNAME, OnGetDisplayName)
ON_COMMAND_PEXTRA(UM_GETFULLPATHNAME, OnGetFullPathName)
ON_COMMAND_PEXTRA(UM_ISMODIFIED, OnIsModified)
ON_COMMAND_PEXTRA(UM_SETMODIFIED, OnSetModified)
END_MESSAGE_MAP()

CPTreeLeaf::CPTreeLeaf() = default;

CPTreeLeaf::~CPTreeLeaf() = default;

void CPTreeLeaf::JoinOpenItems() {
    if (!CUtils::IsLeafListEmpty())
        CUtils::GetLeafList().AddLeaf(this);
}

void CPTreeLeaf::CloseDocuments() {
    if (deskpanes::CloseItemDocumentsHook())
        deskpanes::CloseItemDocumentsHook()(this);
}

void CPTreeLeaf::LeaveOpenItems() {
    if (!CUtils::IsLeafListEmpty())
        CUtils::GetLeafList().RemoveLeaf(this);
}

BOOL CPTreeLeaf::OnGetDisplayName(void *extra) {
    // The label exactly as shown (with its modified mark) while the item has an entry.
    if (extra != nullptr)
        *static_cast<CString *>(extra) = (m_hItem != nullptr && m_pWorkspaceTree != nullptr)
                                             ? m_pWorkspaceTree->GetItemText(m_hItem)
                                             : GetName();
    return TRUE;
}

BOOL CPTreeLeaf::OnGetFullPathName(void *extra) {
    if (extra != nullptr)
        *static_cast<CString *>(extra) = MakeFullPathName();
    return TRUE;
}

BOOL CPTreeLeaf::OnIsModified(void *) { return m_modified; }

BOOL CPTreeLeaf::OnSetModified(void *extra) {
    // The flag itself travels as the pointer.
    SetModified(extra != nullptr ? 1 : 0);
    return TRUE;
}
