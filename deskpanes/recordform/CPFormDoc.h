// CPFormDoc: the record-form document - a grid document whose frame shows the result grid and
// the record form beside it. On top of the grid document it holds the one record the form shows
// (the record, its type, its display id and database id) and the form that shows its type. It
// loads a record chosen by id into the form (DisplayForm), opens one read-only in a window of
// the host's form manager (DisplayReadOnlyForm, StartForm), keeps one editing window per record
// (OKtoModify, CanCloseFrame), turns a short typed number into a full id (ConstructID) and
// deletes records through a delete action (DeleteEntity).
#pragma once

#include "CGridDoc.h"

#include <AdActionDef.h>
#include <AdEntity.h>
#include <AdEntityDef.h>

class CPFormView;

class DESKPANES_API CPFormDoc : public CGridDoc {
    DECLARE_DYNCREATE(CPFormDoc)

public:
    ~CPFormDoc() override;

    void Serialize(CArchive &ar) override;
    // Never made without a workspace item.
    BOOL OnNewDocument() override { return FALSE; }
    // Opens and runs the item's query, then finds the record type and form of its first row.
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // While the form edits: lets the workspace item decide (UM_FORMMSG 118), else asks whether
    // the changes may be discarded and reverts them; FALSE keeps the frame open.
    BOOL CanCloseFrame(CFrameWnd *pFrame) override;
    ExecuteStatus ExecuteQuery(CCmdTarget *item) override;

    using CGridDoc::DisplayForm;
    using CGridDoc::DisplayReadOnlyForm;
    // Loads the record `id` of the record type (or family) `entityDefName` into the document and
    // the form view: 1 when shown (or already shown and `reload` is 0), 0 otherwise. An id that
    // names no record is tried again as a short number (ConstructID); a record still not found
    // is reported (1826).
    virtual BOOL DisplayForm(const CString &id, const wchar_t *entityDefName, int reload);
    // Opens the record in a form window of its own (read-only); 1 when a window was made.
    virtual BOOL DisplayReadOnlyForm(const CString &id, const wchar_t *entityDefName);

    // Writes the "Forms" settings a fresh installation needs ("EditAfterMarkDup" 0), once per
    // process. Called by the host.
    static void InstallRegistryValues();

    // Finds the record type (of the record, else of the first result row, else the query's
    // primary type) and its form; non-zero when a stored form with a layout was found. 1583 is
    // shown for a result whose record type has no form.
    int SetupFormToLoad();
    int SetupFormToLoad(AdEntityPtr &record, AdEntityDef *&entityDef);
    // Opens `record` in a form window of the form manager (parent null: the main window); the
    // window, or null when none was made.
    CWnd *StartForm(AdEntityPtr record, AdEntityDef *entityDef, CWnd *parent);
    // FALSE when another record-form window of this template edits the record `id` (null: the
    // current id); that window is brought forward.
    int OKtoModify(const wchar_t *id);
    // A full display id built from a typed number, modelled on the current id and the site
    // prefix ("123" -> "SAMPL00000123" when the current id is "SAMPL00000042"). Always 1.
    int ConstructID(CString &full, CString typed);
    // Re-reads the record's ids ("id", falling back to "dbid").
    void SetID();
    // With a sender and a hint: updates the views of the other documents of this template that
    // show the same record (the form view tells them with hint 0x10); else the base's update.
    void UpdateAllViews(CView *pSender, LPARAM lHint = 0L, CObject *pHint = nullptr);
    // Deletes the record with database id `dbid` through the delete action; 1 when it was
    // deleted. A record that cannot be found (deleted meanwhile) is named in 1585; a refusal is
    // shown in the scrolling message box.
    int DeleteEntity(AdActionDef *action, const CString &dbid);

    CString &GetCurrentID() { return m_currentId; }
    CString &GetDBID() { return m_dbid; }
    AdEntityPtr GetEntity() { return m_record; }
    // The record type of the record shown (of the first result row before one is shown). A
    // member of its own, not an override: the query document's GetEntityDef stays the query's
    // record type (a family for a family query), which New Record, Print Record and the grid
    // ask for.
    AdEntityDef *GetEntityDef() const { return m_entityDef; }
    const wchar_t *FormName() const { return m_formName; }
    int FormsInDB() const { return m_formsInDb; }

    // The record-form view of this document (null when it has none).
    CPFormView *GetFormView();

protected:
    CPFormDoc();

    CString m_formName;
    int m_formsInDb = 1;
    AdEntityDef *m_entityDef = nullptr;
    CString m_currentId;
    CString m_dbid;
    AdEntityPtr m_record;

    DECLARE_MESSAGE_MAP()
};

class AdFormDef;
class CPFormMgr;

// Opens `record` read-only in a window of the form manager's: in `form`, a stored form of the
// record's type, when it has a layout; else (a record type without a stored form) in a form of
// every field. `ownWindow`, when given, learns whether the window is one of its own. What the
// manager throws reaches the caller; null when it made no window.
CWnd *OpenRecordInForm(CPFormMgr &manager, AdSessionPtr session, AdEntityPtr record,
                       AdFormDef *form, CWnd *parent, int *ownWindow);
