// The workspace tree's class: its map, its lifetime and the item an entry holds (see
// CWkspTree.h for where the rest of its work lives).
#include "CWkspTree.h"

#include "CPTreeNode.h"
#include "DeskpanesIds.h"

#include <lumarc/mfc/message_map.h>

// Routes what reaches the workspace tree to its handlers and ties the entries' lifetime to the
// window's. Reflected TVN_ notifications come back from the parent window, so the control answers
// its own expansion, drag, label-edit and selection events. Most menu ids pair a command with an
// update handler that decides whether it is enabled; the five new-item commands share one update
// handler, while 57601 and 57607 have only an update handler here. Handlers get from an entry to
// its workspace item through NodeOf, which relies on item data holding a CPTreeNode pointer or
// zero.
IMPLEMENT_DYNCREATE(CWkspTree, CTreeCtrl)

// clang-format off
BEGIN_MESSAGE_MAP(CWkspTree, CTreeCtrl)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(TVN_ITEMEXPANDED, OnItemExpanded)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnBegindrag)
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_MOUSEACTIVATE()
    ON_WM_KILLFOCUS()
    ON_WM_ACTIVATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_RBUTTONUP()
    ON_NOTIFY_REFLECT(TVN_BEGINLABELEDIT, OnBeginLabelEdit)
    ON_NOTIFY_REFLECT(TVN_ENDLABELEDIT, OnEndLabelEdit)
    ON_NOTIFY_REFLECT(TVN_SELCHANGED, OnSelChanged)
    ON_WM_HELPINFO()
    ON_MESSAGE(UM_ADDNODE, OnAddNode)

    ON_COMMAND(33166, OnFileRun)
    ON_UPDATE_COMMAND_UI(33166, OnUpdateFileRun)
    ON_UPDATE_COMMAND_UI(57601, OnUpdateFileOpen)
    ON_COMMAND(33144, OnEditProperties)
    ON_UPDATE_COMMAND_UI(33144, OnUpdateEditProperties)
    ON_COMMAND(33146, OnEditModify)
    ON_UPDATE_COMMAND_UI(33146, OnUpdateEditModify)
    ON_COMMAND(33167, OnFileSaveHandler)
    ON_UPDATE_COMMAND_UI(33167, OnUpdateFileSave)
    ON_COMMAND(33169, OnFileSaveAllHandler)
    ON_UPDATE_COMMAND_UI(33169, OnUpdateFileSaveAll)
    ON_COMMAND(33165, OnFileRevert)
    ON_UPDATE_COMMAND_UI(33165, OnUpdateFileRevert)
    ON_COMMAND(33172, OnFileExport)
    ON_UPDATE_COMMAND_UI(33172, OnUpdateFileExport)
    ON_COMMAND(33143, OnEditRename)
    ON_UPDATE_COMMAND_UI(33143, OnUpdateEditRename)
    ON_COMMAND(33138, OnEditDelete)
    ON_UPDATE_COMMAND_UI(33138, OnUpdateEditDelete)
    ON_UPDATE_COMMAND_UI(57607, OnUpdateFilePrint)
    ON_COMMAND(57670, OnHelp)
    ON_UPDATE_COMMAND_UI(57670, OnUpdateHelp)

    ON_COMMAND(33157, OnFileNewFolder)
    ON_COMMAND(33158, OnFileNewList)
    ON_COMMAND(33156, OnFileNewChart)
    ON_COMMAND(33159, OnFileNewReport)
    ON_COMMAND(33298, OnFileNewReportFormat)
    ON_UPDATE_COMMAND_UI(33157, OnUpdateFileNew)
    ON_UPDATE_COMMAND_UI(33158, OnUpdateFileNew)
    ON_UPDATE_COMMAND_UI(33156, OnUpdateFileNew)
    ON_UPDATE_COMMAND_UI(33159, OnUpdateFileNew)
    ON_UPDATE_COMMAND_UI(33298, OnUpdateFileNew)
    ON_COMMAND(33173, OnFileImport)
    ON_UPDATE_COMMAND_UI(33173, OnUpdateFileImport)

    ON_COMMAND(57634, OnEditCopy)
    ON_UPDATE_COMMAND_UI(57634, OnUpdateEditCopy)
    ON_COMMAND(57635, OnEditCut)
    ON_UPDATE_COMMAND_UI(57635, OnUpdateEditCut)
    ON_COMMAND(57637, OnEditPaste)
    ON_UPDATE_COMMAND_UI(57637, OnUpdateEditPaste)

    ON_COMMAND(33136, OnFileFavorite)
    ON_UPDATE_COMMAND_UI(33136, OnUpdateFileFavorite)
    ON_COMMAND(33174, OnFileStartUp)
    ON_UPDATE_COMMAND_UI(33174, OnUpdateFileStartUp)

    ON_COMMAND(33412, OnEditMastership)
    ON_UPDATE_COMMAND_UI(33412, OnUpdateEditMastership)
    ON_COMMAND(33857, OnAccessCtrl)
    ON_UPDATE_COMMAND_UI(33857, OnUpdateAccessCtrl)
    ON_COMMAND(33858, OnExportResultSet)
    ON_UPDATE_COMMAND_UI(33858, OnUpdateExportResultSet)
    ON_COMMAND(33414, OnShowAsChart)
    ON_UPDATE_COMMAND_UI(33414, OnUpdateShowAsChart)
END_MESSAGE_MAP()
// clang-format on

CWkspTree::CWkspTree() = default;

// When the window has already been destroyed, GetSafeHwnd gives null and EmptyTree is skipped.
// Otherwise the entries must go first, while the members and the shared tree pointer that items
// use to reach the session are still in place.
CWkspTree::~CWkspTree() {
    // A window still alive here is destroyed only after this object has become a plain CWnd, so
    // the entries and their items go now.
    if (GetSafeHwnd() != nullptr)
        EmptyTree();
    // A tree-view control does not destroy image lists assigned to it, so they are deleted here; a
    // list never created is null, which delete ignores.
    delete m_pImageList;
    delete m_pDragImage;
    m_arrFavoriteIds.RemoveAll();
    // Another tree may have become the shared one meanwhile; clearing the pointer unconditionally
    // would cut that tree's items off from their session.
    if (CPTreeNode::m_pWorkspaceTree == this)
        CPTreeNode::m_pWorkspaceTree = nullptr;
}

// The pointer is borrowed: the entry keeps owning the item. Only null is caught, so a handle
// already removed from the control must not be passed in.
CPTreeNode *CWkspTree::NodeOf(HTREEITEM entry) const {
    if (entry == nullptr || GetSafeHwnd() == nullptr)
        return nullptr;
    // The cast is unchecked, so whoever stores item data must convert a derived item to CPTreeNode
    // * before turning it into an LPARAM. Zero data comes back as null.
    return reinterpret_cast<CPTreeNode *>(GetItemData(entry));
}
