// CPrintFormatChoice: what the two "Print Record Setup" windows (the dialog and the options page)
// share: the record-type list, the lookup of the stored association between a record type and the
// report format its single records print with, the texts that describe it, and the commands that
// associate, undo and edit it. Each window owns one and forwards its handlers; the window-specific
// points (the no-choice message and the stored flag) are told apart by `page`.
#pragma once

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <AdSession.h>
#include <afxwin.h>

// The control ids of one window's template.
struct PrintFormatControls {
    int recordTypeList;
    int instruction;
    int message;
    int associate;
    int publicBox;
    int undo;
    int editFormat;
};

class CPrintFormatChoice {
public:
    // The association item: a record-type setting of this subtype, its text "path;id".
    static constexpr int kAssociationSubtype = 4;

    CPrintFormatChoice(const PrintFormatControls &controls, bool page);

    // The window whose controls are used; set in the window's OnInitDialog.
    void Attach(CWnd *window) { m_window = window; }
    // The list control and the public flag.
    void Exchange(CDataExchange *pDX);

    // Fills the list with the record types and families that can be printed and selects the
    // named record type (and fixes the list) or the first one. TRUE when the list has an entry.
    BOOL FillRecordTypes(AdEntityDef *named);
    // The public check box is for super users only.
    void EnablePublic(BOOL superUser) { Enable(m_controls.publicBox, superUser); }

    AdBucketPtr GetCurrentReportFormatIDBucket();
    AdBucketPtr GetCurrentReportFormatBucket();
    void SetupUI();

    // The commands; each answers whether it stored something.
    BOOL OnSelectFormat();
    BOOL SelectFormat();
    BOOL OnDeleteFormat();
    BOOL OnModifyPrintFormat();
    void OnSelchangeRecordtype();
    void OnPublic();

    CComboBox m_recordTypeList;
    AdSessionPtr m_session;
    AdEntityDef *m_recordType = nullptr;
    AdBucketPtr m_currentBucket;
    CString m_formatPath;
    int m_public = 0;

private:
    // The owner of the association the public flag names.
    long Owner() const;
    CString RecordTypeName() const;
    // Enables one control of the window.
    void Enable(int id, BOOL enable);
    // "path;id" split; FALSE when the text has no id part (then the whole text is the path).
    static BOOL SplitText(const CString &text, CString &path, long &id);
    // The report-format item with that id; null when it is gone or no report format.
    AdBucketPtr FormatItem(long id) const;

    PrintFormatControls m_controls;
    bool m_page;
    CWnd *m_window = nullptr;
};
