// CDocument: its views, updates, titles, closing and auto-delete, saving and loading through
// Serialize.
#include "lumarc/mfc/document.h"

#include "afxres.h"
#include "lumarc/mfc/archive.h"
#include "lumarc/mfc/doc_template.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/file.h"
#include "lumarc/mfc/frame.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/resource_strings.h"
#include "lumarc/mfc/view.h"
#include "lumarc/mfc/win_app.h"

#include <algorithm>
#include <vector>

// Keeps a document's views, path, title and modified flag, and moves its content to and from disk
// through Serialize. AddView and RemoveView change the list and the view's back pointer together,
// then call OnChangedViewList, which renumbers the frames or closes an auto-delete document that
// has lost its last view. Closing by command first asks SaveModified, which can save or cancel.
// Because closing may delete the object while one of its methods is still running, alive_ is a
// shared flag whose copy stays readable after the document has gone.
IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

BEGIN_MESSAGE_MAP(CDocument, CCmdTarget)
ON_COMMAND(ID_FILE_CLOSE, OnFileClose)
ON_COMMAND(ID_FILE_SAVE, OnFileSave)
ON_COMMAND(ID_FILE_SAVE_AS, OnFileSaveAs)
END_MESSAGE_MAP()

namespace {

// A copy of the list, so that views can be added or removed while a caller iterates.
std::vector<CView *> ViewsOf(const CDocument &document) {
    std::vector<CView *> views;
    POSITION pos = document.GetFirstViewPosition();
    while (pos != nullptr)
        views.push_back(document.GetNextView(pos));
    return views;
}

} // namespace

CDocument::CDocument()
    : m_bAutoDelete(TRUE), m_bEmbedded(FALSE), m_pDocTemplate(nullptr), m_bModified(FALSE),
      alive_(std::make_shared<bool>(true)) {}

CDocument::~CDocument() {
    *alive_ = false;
    // Views left behind (the document was deleted directly) must not point at it.
    for (CView *view : ViewsOf(*this))
        view->m_pDocument = nullptr;
    m_viewList.RemoveAll();
    if (m_pDocTemplate != nullptr)
        m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle;
    UpdateFrameCounts();
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL) {
    m_strPathName = lpszPathName;
    CString title = m_strPathName;
    // Takes the later of the two separators, so "C:\a/b.txt" has them at 2 and 4 and gives the
    // title "b.txt". With neither, both searches return -1 and the whole path is the title.
    int separator = std::max(title.ReverseFind(L'/'), title.ReverseFind(L'\\'));
    if (separator >= 0)
        title = title.Mid(separator + 1);
    SetTitle(title);
}

BOOL CDocument::IsModified() { return m_bModified; }

void CDocument::SetModifiedFlag(BOOL bModified) { m_bModified = bModified; }

POSITION CDocument::GetFirstViewPosition() const { return m_viewList.GetHeadPosition(); }

CView *CDocument::GetNextView(POSITION &rPosition) const {
    return static_cast<CView *>(m_viewList.GetNext(rPosition));
}

void CDocument::AddView(CView *pView) {
    // Adding a view that already belongs here does nothing, so it is listed once.
    if (pView == nullptr || pView->m_pDocument == this)
        return;
    m_viewList.AddTail(pView);
    pView->m_pDocument = this;
    OnChangedViewList();
}

// Removing the last view can delete the document through OnChangedViewList, so do not touch the
// document afterwards unless auto-delete is off.
void CDocument::RemoveView(CView *pView) {
    POSITION pos = m_viewList.Find(pView);
    if (pos == nullptr)
        return;
    m_viewList.RemoveAt(pos);
    pView->m_pDocument = nullptr;
    OnChangedViewList();
}

// Each OnUpdate may remove other views or delete the document. The flag is therefore tested before
// any member is used, and each view from the snapshot is looked up again in the live list.
void CDocument::UpdateAllViews(CView *pSender, LPARAM lHint, CObject *pHint) {
    std::shared_ptr<bool> alive = alive_;
    for (CView *view : ViewsOf(*this)) {
        if (!*alive)
            return;
        if (view == pSender || m_viewList.Find(view) == nullptr)
            continue;
        view->OnUpdate(pSender, lHint, pHint);
    }
}

// Collects each frame once, however many views it holds. A lone frame gets number 0 and two frames
// get 1 and 2; CanCloseFrame relies on this to tell whether another frame remains.
void CDocument::UpdateFrameCounts() {
    std::vector<CFrameWnd *> frames;
    for (CView *view : ViewsOf(*this)) {
        CFrameWnd *frame = view->GetParentFrame();
        if (frame != nullptr && std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    int number = 0;
    for (CFrameWnd *frame : frames) {
        frame->m_nWindow = frames.size() == 1 ? 0 : ++number;
        frame->OnUpdateFrameTitle(TRUE);
    }
}

// A hook for derived classes to drop their content. It runs before loading and again after a
// failed load, so an override must cope with a document that is already empty.
void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    CFile file;
    // Allocated on the heap because MFC exceptions are released through Delete, which both the
    // failing and the successful path call.
    CFileException *problem = new CFileException;
    if (!file.Open(lpszPathName, CFile::modeRead | CFile::shareDenyWrite, problem)) {
        ReportSaveLoadException(lpszPathName, problem, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        problem->Delete();
        return FALSE;
    }
    problem->Delete();
    // The old content is dropped only after the file has opened, so a failed open leaves the
    // document as it was.
    DeleteContents();
    // The document counts as modified during loading, and the flag is cleared only after the
    // archive has closed without an exception.
    SetModifiedFlag(TRUE);
    try {
        CArchive archive(&file, CArchive::load);
        Serialize(archive);
        archive.Close();
    } catch (CException *e) {
        DeleteContents();
        ReportSaveLoadException(lpszPathName, e, FALSE, AFX_IDP_FAILED_TO_OPEN_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
    CFile file;
    CFileException *problem = new CFileException;
    if (!file.Open(lpszPathName, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive,
                   problem)) {
        ReportSaveLoadException(lpszPathName, problem, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        problem->Delete();
        return FALSE;
    }
    problem->Delete();
    try {
        CArchive archive(&file, CArchive::store);
        Serialize(archive);
        // Closing writes out what the archive still buffers, so it belongs inside the try: a full
        // disk may first show up here.
        archive.Close();
    } catch (CException *e) {
        ReportSaveLoadException(lpszPathName, e, TRUE, AFX_IDP_FAILED_TO_SAVE_DOC);
        e->Delete();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

// Destroys the frames or windows of all views, then empties the document. With auto-delete on, the
// object is deleted at the end and callers must not use it again.
void CDocument::OnCloseDocument() {
    std::shared_ptr<bool> alive = alive_;
    // The document must outlive the closing of its own views.
    BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE;
    // The head is fetched afresh each time because destroying one frame can take several views off
    // the list.
    while (!m_viewList.IsEmpty()) {
        auto *view = static_cast<CView *>(m_viewList.GetHead());
        CFrameWnd *frame = view->GetParentFrame();
        if (frame != nullptr) {
            PreCloseFrame(frame);
            frame->DestroyWindow();
        } else if (view->m_hWnd != nullptr) {
            view->DestroyWindow();
        }
        // A view that outlived its window leaves by itself.
        if (*alive && m_viewList.Find(view) != nullptr)
            RemoveView(view);
    }
    m_bAutoDelete = autoDelete;
    DeleteContents();
    if (m_bAutoDelete)
        delete this;
}

void CDocument::PreCloseFrame(CFrameWnd *) {}

// A frame number above 0 means that at least two frames show this document; only the last one has
// to ask about saving.
BOOL CDocument::CanCloseFrame(CFrameWnd *) {
    for (CView *view : ViewsOf(*this)) {
        CFrameWnd *frame = view->GetParentFrame();
        // Another frame still shows the document: nothing is lost by closing this one.
        if (frame != nullptr && frame->m_nWindow > 0)
            return TRUE;
    }
    return SaveModified();
}

// TRUE means that the caller may go on, either because nothing changed, the save succeeded or the
// user chose No. Cancel and a failed save both return FALSE and stop the closing.
BOOL CDocument::SaveModified() {
    if (!IsModified())
        return TRUE;
    CString name = m_strPathName;
    if (name.IsEmpty())
        name = m_strTitle;
    if (name.IsEmpty())
        name.LoadString(AFX_IDS_UNTITLED);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_ASK_TO_SAVE, name);
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL:
        return FALSE;
    case IDYES:
        return DoFileSave();
    default:
        return TRUE;
    }
}

void CDocument::OnChangedViewList() {
    // OnCloseDocument switches auto-delete off while it removes views, which keeps this branch
    // from starting a second close.
    if (m_bAutoDelete && m_viewList.IsEmpty()) {
        OnCloseDocument();
        return;
    }
    UpdateFrameCounts();
}

// A CUserException is passed over silently, since MFC raises it for an operation whose user has
// already been told. A null exception shows the default message.
void CDocument::ReportSaveLoadException(LPCTSTR, CException *e, BOOL, UINT nIDPDefault) {
    if (e != nullptr && !e->IsKindOf(RUNTIME_CLASS(CUserException)))
        e->ReportError(MB_ICONEXCLAMATION, nIDPDefault);
    else if (e == nullptr)
        AfxMessageBox(nIDPDefault, MB_ICONEXCLAMATION);
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
    // Without a path the user would be asked for one; no file dialog answers here yet, so
    // the save is cancelled as an unanswered dialog is.
    if (lpszPathName == nullptr || *lpszPathName == L'\0')
        return FALSE;
    if (!OnSaveDocument(lpszPathName))
        return FALSE;
    // Without bReplace the file is written as a copy, and the document keeps its old path and
    // title.
    if (bReplace)
        SetPathName(lpszPathName);
    return TRUE;
}

BOOL CDocument::DoFileSave() {
    return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString());
}

// The document's own handlers come first; commands they leave go to the template, if there is one.
BOOL CDocument::OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
    if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocTemplate != nullptr && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CDocument::OnFileClose() {
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CDocument::OnFileSave() { DoFileSave(); }

void CDocument::OnFileSaveAs() { DoSave(nullptr); }
