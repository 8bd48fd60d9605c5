// The grid document (see CGridDoc.h).
#include "CGridDoc.h"

#include "CGridView.h"
#include "DeskpanesIds.h"

IMPLEMENT_DYNCREATE(CGridDoc, CQueryDoc)

// PLACEHOLDER (querydoc): filled by the query document's work.
CGridDoc::CGridDoc() = default;
CGridDoc::~CGridDoc() {
    // The host rebuilds its title bar while the item is still there; the base lets it go after.
    if (m_pTreeQuery != nullptr)
        m_pTreeQuery->OnCmdMsg(UM_UPDATETITLEBAR, 0, nullptr, nullptr);
}
void CGridDoc::Serialize(CArchive &) {}
void CGridDoc::SetFrameTab(int) {}
BOOL CGridDoc::DisplayForm(const CString &) { return FALSE; }
BOOL CGridDoc::DisplayReadOnlyForm(const CString &) { return FALSE; }
BOOL CGridDoc::IsLastShown() { return FALSE; }
BOOL CGridDoc::IsFirstShown() { return FALSE; }
void CGridDoc::ShowFirst() {}
void CGridDoc::ShowLast() {}
void CGridDoc::ShowNext() {}
void CGridDoc::ShowPrev() {}
void CGridDoc::InstallRegistryValues() {}
