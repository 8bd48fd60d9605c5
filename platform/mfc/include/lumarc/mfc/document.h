// CDocument: the data behind one or more views. A document belongs to its template's list from
// its creation until its destructor; it deletes itself (m_bAutoDelete) when its last view goes,
// which happens inside the DestroyWindow of that view's frame.
#pragma once

#include "afxcoll.h"
#include "afxstr.h"
#include "lumarc/mfc/cmd_target.h"

#include <memory>

class CDocTemplate;
class CView;
class CFrameWnd;
class CException;

class CDocument : public CCmdTarget {
    DECLARE_DYNAMIC(CDocument)
public:
    CDocument();
    // Leaves the template's list; views still attached lose their document.
    ~CDocument() override;

    const CString &GetTitle() const { return m_strTitle; }
    // Also retitles the frames that show the document.
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString &GetPathName() const { return m_strPathName; }
    // Reads the argument as a path (the default keeps it and titles the document after its
    // file name); documents opened for an object override it.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    CDocTemplate *GetDocTemplate() const { return m_pDocTemplate; }
    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // Views in the order they were added.
    virtual POSITION GetFirstViewPosition() const;
    virtual CView *GetNextView(POSITION &rPosition) const;
    void AddView(CView *pView);
    // May delete the document (the last view of an auto-deleting document).
    void RemoveView(CView *pView);
    // OnUpdate of every view but the sender, in view order; views removed meanwhile are skipped.
    void UpdateAllViews(CView *pSender, LPARAM lHint = 0L, CObject *pHint = nullptr);
    // Numbers the frames of the document (":1", ":2" in their titles when there are several).
    virtual void UpdateFrameCounts();

    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    // The default reads the file with Serialize.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // Destroys the frames of all views, then DeleteContents, then deletes the document when it
    // auto-deletes.
    virtual void OnCloseDocument();
    virtual void PreCloseFrame(CFrameWnd *pFrame);
    // TRUE when another frame still shows the document; otherwise SaveModified.
    virtual BOOL CanCloseFrame(CFrameWnd *pFrame);
    // Asks "Save changes to %1?" (Yes/No/Cancel) when modified; FALSE keeps the document open.
    virtual BOOL SaveModified();
    virtual void OnChangedViewList();
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, CException *e, BOOL bSaving,
                                         UINT nIDPDefault);
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    virtual BOOL DoFileSave();

    // The document's map, then its template's.
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) override;

    BOOL m_bAutoDelete;
    BOOL m_bEmbedded;

protected:
    afx_msg void OnFileClose();
    afx_msg void OnFileSave();
    afx_msg void OnFileSaveAs();

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate *m_pDocTemplate;
    CPtrList m_viewList;
    BOOL m_bModified;

    DECLARE_MESSAGE_MAP()

private:
    // Cleared by the destructor, so that a loop over the views notices its document going.
    std::shared_ptr<bool> alive_;

    friend class CDocTemplate;
    friend class CSingleDocTemplate;
    friend class CMultiDocTemplate;
};
