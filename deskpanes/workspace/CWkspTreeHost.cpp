// PLACEHOLDER - to be written: The workspace tree: the host's entry points and the "wksptree" window class.
#include "CWkspTree.h"
#include "CPTreeNode.h"
#include <lumarc/mfc/message_map.h>

int CWkspTree::RegisterControlClass() { return 0; }
BOOL CWkspTree::PreCreateWindow(CREATESTRUCT &cs) { return CTreeCtrl::PreCreateWindow(cs); }
int CWkspTree::OnCommandPublic(WPARAM, LPARAM) { return 0; }
int CWkspTree::GoUpOneLevel() { return 0; }
int CWkspTree::CanGoUpOneLevel() { return 0; }
int CWkspTree::CanRunSelectedItem() { return 0; }
int CWkspTree::CanEditSelectedItem() { return 0; }
int CWkspTree::CanCutSelectedItem() { return 0; }
int CWkspTree::CanDeleteSelectedItem() { return 0; }
int CWkspTree::OnBucketEditable() { return 0; }
int CWkspTree::CanCopySelectedItem() { return 0; }
int CWkspTree::CanPasteSelectedItem() { return 0; }
int CWkspTree::CanRenameSelectedItem(CPoint) { return 0; }
int CWkspTree::CanChangeMastership() { return 0; }
HTREEITEM CWkspTree::PathName2HTREEITEM(CString, HTREEITEM) { return nullptr; }
int CWkspTree::IsItemModified(CString) { return 0; }
int CWkspTree::SetItemModified(CString, int) { return 0; }
int CWkspTree::IsItemModifiable(CString) { return 0; }
int CWkspTree::WkspSelectItem(CString, int) { return 0; }
CString CWkspTree::GetSelectedItemFullPathName() { return CString(); }
ITEMKIND CWkspTree::GetSelectedItemKind() { return ITEMKIND_FOLDER; }
int CWkspTree::IsPublicBucket(AdBucketPtr) { return 0; }

IMPLEMENT_DYNAMIC(CWkspTreeExported, CWkspTree)
BEGIN_MESSAGE_MAP(CWkspTreeExported, CWkspTree)
    ON_WM_NCCREATE()
END_MESSAGE_MAP()
WNDPROC CWkspTreeExported::lpfnSuperEdit = nullptr;
LRESULT CALLBACK CWkspTreeExported::WndProcHook(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL CWkspTreeExported::OnNcCreate(LPCREATESTRUCT createStruct) {
    return CWkspTree::OnNcCreate(createStruct);
}
void CWkspTreeExported::PostNcDestroy() { delete this; }
