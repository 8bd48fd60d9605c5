// Document templates: which document, frame and view classes make up one kind of window, and the
// documents open in it. OpenDocumentFile creates the document (dynamic creation, added to the
// list at once), then the frame and its views, then calls OnOpenDocument with the path argument
// untouched (it may be an object pointer: the template never reads it), then SetPathName with the
// same argument, then InitialUpdateFrame. A failed open destroys the frame and answers null.
#pragma once

#include "afxcoll.h"
#include "afxstr.h"
#include "lumarc/mfc/cmd_target.h"

class CDocument;
class CFrameWnd;

class CDocTemplate : public CCmdTarget {
    DECLARE_DYNAMIC(CDocTemplate)
public:
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    // Documents still open lose their template.
    ~CDocTemplate() override;

    // The parts of string m_nIDResource, separated by "\n".
    virtual BOOL GetDocString(CString &rString, DocStringIndex index) const;
    virtual void LoadTemplate();

    virtual POSITION GetFirstDocPosition() const = 0;
    virtual CDocument *GetNextDoc(POSITION &rPos) const = 0;
    virtual void AddDocument(CDocument *pDoc);
    virtual void RemoveDocument(CDocument *pDoc);
    virtual CDocument *CreateNewDocument();
    // The frame deletes itself when it cannot be created (null).
    virtual CFrameWnd *CreateNewFrame(CDocument *pDoc, CFrameWnd *pOther);
    virtual void InitialUpdateFrame(CFrameWnd *pFrame, CDocument *pDoc, BOOL bMakeVisible = TRUE);
    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    virtual CDocument *OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual void SetDefaultTitle(CDocument *pDocument) = 0;

    UINT m_nIDResource;
    CRuntimeClass *m_pDocClass;
    CRuntimeClass *m_pFrameClass;
    CRuntimeClass *m_pViewClass;
    CString m_strDocStrings;
    // The application deletes an auto-deleting template with itself.
    BOOL m_bAutoDelete;

protected:
    CDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                 CRuntimeClass *pViewClass);

    // The steps of OpenDocumentFile once the document exists.
    CDocument *OpenInNewFrame(CDocument *pDocument, LPCTSTR lpszPathName, BOOL bMakeVisible);
};

class CMultiDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CMultiDocTemplate)
public:
    CMultiDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                      CRuntimeClass *pViewClass);
    ~CMultiDocTemplate() override;

    POSITION GetFirstDocPosition() const override;
    CDocument *GetNextDoc(POSITION &rPos) const override;
    void AddDocument(CDocument *pDoc) override;
    void RemoveDocument(CDocument *pDoc) override;
    CDocument *OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument *pDocument) override;

    CPtrList m_docList;
    UINT m_nUntitledCount;
};

class CSingleDocTemplate : public CDocTemplate {
    DECLARE_DYNAMIC(CSingleDocTemplate)
public:
    CSingleDocTemplate(UINT nIDResource, CRuntimeClass *pDocClass, CRuntimeClass *pFrameClass,
                       CRuntimeClass *pViewClass);
    ~CSingleDocTemplate() override;

    POSITION GetFirstDocPosition() const override;
    CDocument *GetNextDoc(POSITION &rPos) const override;
    void AddDocument(CDocument *pDoc) override;
    void RemoveDocument(CDocument *pDoc) override;
    // Reuses the one document and its frame when there is one (after SaveModified).
    CDocument *OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    void SetDefaultTitle(CDocument *pDocument) override;

    CDocument *m_pOnlyDoc;
};
