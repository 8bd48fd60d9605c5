// Document templates: creating a document with its frame and views, and the list of documents
// open in each template.
#include "lumarc/mfc/doc_template.h"

#include "afxres.h"
#include "lumarc/mfc/document.h"
#include "lumarc/mfc/frame.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/view.h"

#include <vector>

// Ties a document, frame and view class to a resource id and creates working sets of them.
// OpenDocumentFile makes a document with CreateNewDocument, which records it through the virtual
// AddDocument, and OpenInNewFrame then builds the frame, fills the document and runs the initial
// update. The multiple-document template keeps a list and adds a document per call, while the
// single-document one holds one pointer and reuses its document. Shared operations reach the
// documents through GetFirstDocPosition and GetNextDoc, and each document's back pointer has to
// change together with the template's own record.
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

namespace {

// Returns a snapshot, so callers can close or detach documents while they walk it without
// upsetting a list position.
std::vector<CDocument *> DocumentsOf(const CDocTemplate &docTemplate) {
    std::vector<CDocument *> documents;
    POSITION pos = docTemplate.GetFirstDocPosition();
    while (pos != nullptr)
        documents.push_back(docTemplate.GetNextDoc(pos));
    return documents;
}

// The frame of the document's first view, once its views exist.
CFrameWnd *FrameOf(CDocument *document) {
    POSITION pos = document->GetFirstViewPosition();
    if (pos == nullptr)
        return nullptr;
    return document->GetNextView(pos)->GetParentFrame();
}

} // namespace

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                           CRuntimeClass *pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass), m_bAutoDelete(TRUE) {}

CDocTemplate::~CDocTemplate() = default;

// Loads once: a string that is already filled is kept on later calls.
void CDocTemplate::LoadTemplate() {
    if (m_strDocStrings.IsEmpty())
        m_strDocStrings.LoadString(m_nIDResource);
}

// Picks the newline-separated part with the given zero-based index. For "A\nDoc\n\nText", index 1
// sets start to 2 and end to 5 and gives "Doc"; index 2 gives an empty string but still TRUE;
// index 4 runs out of newlines and returns FALSE.
BOOL CDocTemplate::GetDocString(CString &rString, DocStringIndex index) const {
    const CString &all = m_strDocStrings;
    int start = 0;
    for (int part = 0; part < index; ++part) {
        int newline = all.Find(L'\n', start);
        if (newline < 0) {
            rString.Empty();
            return FALSE;
        }
        start = newline + 1;
    }
    int end = all.Find(L'\n', start);
    rString = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
    return TRUE;
}

void CDocTemplate::AddDocument(CDocument *pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument *pDoc) { pDoc->m_pDocTemplate = nullptr; }

// Null means that there is no document class or that the object could not be created. On success
// the document is already recorded in the template, though it has no frame or view yet.
CDocument *CDocTemplate::CreateNewDocument() {
    if (m_pDocClass == nullptr)
        return nullptr;
    auto *document = static_cast<CDocument *>(m_pDocClass->CreateObject());
    if (document == nullptr)
        return nullptr;
    AddDocument(document);
    return document;
}

// The context carries the document and view class into LoadFrame. It lives on this stack frame, so
// nothing may keep its address after the call.
CFrameWnd *CDocTemplate::CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther) {
    CCreateContext context;
    context.m_pCurrentFrame = pOther;
    context.m_pCurrentDoc = pDoc;
    context.m_pNewViewClass = m_pViewClass;
    context.m_pNewDocTemplate = this;
    if (m_pFrameClass == nullptr)
        return nullptr;
    auto *frame = static_cast<CFrameWnd *>(m_pFrameClass->CreateObject());
    if (frame == nullptr)
        return nullptr;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
        return nullptr;
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible) {
    pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

// Stops at the first document that refuses; those before it may already have been saved.
BOOL CDocTemplate::SaveAllModified() {
    for (CDocument *document : DocumentsOf(*this)) {
        if (!document->SaveModified())
            return FALSE;
    }
    return TRUE;
}

void CDocTemplate::CloseAllDocuments(BOOL) {
    for (CDocument *document : DocumentsOf(*this)) {
        // A document closed by an earlier one's closing is no longer in the list.
        std::vector<CDocument *> still = DocumentsOf(*this);
        // Only the pointer value is compared, so a document that is already deleted is never
        // dereferenced.
        if (std::find(still.begin(), still.end(), document) != still.end())
            document->OnCloseDocument();
    }
}

// Null means that opening failed, and the caller must then treat pDocument as gone.
CDocument *CDocTemplate::OpenInNewFrame(CDocument *pDocument, LPCTSTR lpszPathName,
                                        BOOL bMakeVisible) {
    // The document must survive a frame that fails half-way through its creation.
    BOOL autoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;
    CFrameWnd *frame = CreateNewFrame(pDocument, nullptr);
    pDocument->m_bAutoDelete = autoDelete;
    // Without a frame there is no view whose removal could close the document, so it is deleted
    // here; its destructor also takes it out of the template.
    if (frame == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        delete pDocument;
        return nullptr;
    }
    // A null path asks for a new document, which gets its title before OnNewDocument runs;
    // otherwise the path is loaded.
    if (lpszPathName == nullptr) {
        SetDefaultTitle(pDocument);
        if (!bMakeVisible)
            pDocument->m_bEmbedded = TRUE;
        if (!pDocument->OnNewDocument()) {
            // Auto-delete is back in force by now, so a document that loses its last view along
            // with the frame closes and deletes itself. Deleting it here as well would free it
            // twice.
            frame->DestroyWindow();
            return nullptr;
        }
    } else {
        // The argument goes on as it came: callers may pass an object instead of a path.
        if (!pDocument->OnOpenDocument(lpszPathName)) {
            frame->DestroyWindow();
            return nullptr;
        }
        pDocument->SetPathName(lpszPathName);
    }
    // Comes last so that the views have their first update with the document's content in place.
    InitialUpdateFrame(frame, pDocument, bMakeVisible);
    return pDocument;
}

CMultiDocTemplate::CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass,
                                     CRuntimeClass *pFrameClass, CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_nUntitledCount(0) {}

// The documents may outlive the template, and their destructors would call RemoveDocument through
// a stale pointer. This cannot move to the base destructor, where the list and the overrides that
// walk it no longer exist.
CMultiDocTemplate::~CMultiDocTemplate() {
    for (CDocument *document : DocumentsOf(*this))
        document->m_pDocTemplate = nullptr;
    m_docList.RemoveAll();
}

POSITION CMultiDocTemplate::GetFirstDocPosition() const { return m_docList.GetHeadPosition(); }

CDocument *CMultiDocTemplate::GetNextDoc(POSITION &rPos) const {
    return static_cast<CDocument *>(m_docList.GetNext(rPos));
}

void CMultiDocTemplate::AddDocument(CDocument *pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_docList.AddTail(pDoc);
}

void CMultiDocTemplate::RemoveDocument(CDocument *pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    if (POSITION pos = m_docList.Find(pDoc))
        m_docList.RemoveAt(pos);
}

CDocument *CMultiDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    CDocument *document = CreateNewDocument();
    if (document == nullptr) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
        return nullptr;
    }
    CDocument *opened = OpenInNewFrame(document, lpszPathName, bMakeVisible);
    // Counted only after success, so a failed or cancelled new document does not use up a number.
    if (opened != nullptr && lpszPathName == nullptr)
        ++m_nUntitledCount;
    return opened;
}

void CMultiDocTemplate::SetDefaultTitle(CDocument *pDocument) {
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title.LoadString(AFX_IDS_UNTITLED);
    // The number is one past the count so far: with a document name of "Draft", the first two
    // titles are "Draft1" and "Draft2".
    title.AppendFormat(L"%u", m_nUntitledCount + 1);
    pDocument->SetTitle(title);
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass,
                                       CRuntimeClass *pFrameClass, CRuntimeClass *pViewClass)
    : CDocTemplate(nIDResource, pDocClass, pFrameClass, pViewClass), m_pOnlyDoc(nullptr) {}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc != nullptr)
        m_pOnlyDoc->m_pDocTemplate = nullptr;
}

// There is no list to point into, so BEFORE_START_POSITION serves as a non-null marker for the one
// document.
POSITION CSingleDocTemplate::GetFirstDocPosition() const {
    return m_pOnlyDoc == nullptr ? nullptr : BEFORE_START_POSITION;
}

CDocument *CSingleDocTemplate::GetNextDoc(POSITION &rPos) const {
    CDocument *document = rPos == BEFORE_START_POSITION ? m_pOnlyDoc : nullptr;
    // Clearing the position ends the caller's loop after one document.
    rPos = nullptr;
    return document;
}

void CSingleDocTemplate::AddDocument(CDocument *pDoc) {
    CDocTemplate::AddDocument(pDoc);
    m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument *pDoc) {
    CDocTemplate::RemoveDocument(pDoc);
    // Only the current document clears the slot; removing another one leaves it alone.
    if (m_pOnlyDoc == pDoc)
        m_pOnlyDoc = nullptr;
}

// The first call builds the document and its frame; later calls reload the same object. A failure
// during reuse returns null but leaves the document and its frame in existence.
CDocument *CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    CDocument *document = m_pOnlyDoc;
    if (document == nullptr) {
        document = CreateNewDocument();
        if (document == nullptr) {
            AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
            return nullptr;
        }
        return OpenInNewFrame(document, lpszPathName, bMakeVisible);
    }
    // The one document is reused in its frame.
    if (!document->SaveModified())
        return nullptr;
    CFrameWnd *frame = FrameOf(document);
    if (lpszPathName == nullptr) {
        SetDefaultTitle(document);
        if (!document->OnNewDocument())
            return nullptr;
    } else {
        if (!document->OnOpenDocument(lpszPathName))
            return nullptr;
        document->SetPathName(lpszPathName);
    }
    // A document without views has no frame to update and is still returned as opened.
    if (frame != nullptr)
        InitialUpdateFrame(frame, document, bMakeVisible);
    return document;
}

// No number is added, since this template holds one document at a time.
void CSingleDocTemplate::SetDefaultTitle(CDocument *pDocument) {
    CString title;
    if (!GetDocString(title, docName) || title.IsEmpty())
        title.LoadString(AFX_IDS_UNTITLED);
    pDocument->SetTitle(title);
}
