// CReportFormatDlg: the dialog in which a person names a report format, picks its fields from
// the record type's field tree and lays it out in the report designer, which runs as a program
// of its own over a temporary report file while the dialog waits for it to close. OK stores the
// format in its workspace item; the caller takes the format and its name.
#pragma once

#include "DeskpanesApi.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <CPFieldListCtrl.h>
#include <afxwin.h>

#include <functional>
#include <memory>
#include <string>

class AdEntityDef;
class CADORs;
class CPQBDEntityTree;
class CProcessMonitor;
class CReportFormat;

// The dialog's field list: its rows are the working format's fields. Every field the format
// took or gave up through the list (Add, a field chosen in the tree, Remove, a double click on a
// row) is told to `changed`.
class CFieldListCtrl : public CPFieldListCtrl {
public:
    explicit CFieldListCtrl(CReportFormat *owner = nullptr) : m_owner(owner) {}
    void SetOwner(CReportFormat *owner) { m_owner = owner; }
    void SetChangeHandler(std::function<void()> changed) { m_changed = std::move(changed); }

    int FieldExists(const wchar_t *name) override;
    int AddField(const wchar_t *name, AdFieldType_t type, int width, const wchar_t *text) override;
    int RemoveField(const wchar_t *name) override;

private:
    int Changed(int done);

    CReportFormat *m_owner;
    std::function<void()> m_changed;
};

class DESKPANES_API CReportFormatDlg : public CDialog {
public:
    enum { IDD = 200 };

    CReportFormatDlg(AdSessionPtr session, CString &name, AdEntityDef *entityDef,
                     CReportFormat *format, long itemId, int reportFile, CWnd *parent = nullptr);
    ~CReportFormatDlg() override;

    // After IDOK: the working format (the caller's to free) and the name.
    CReportFormat *GetReportFormat() const { return m_format; }
    CString GetName() const { return m_name; }
    // The designer's process monitor (tests and the demo wait on it as a person waits for the
    // designer to close).
    CProcessMonitor *GetProcessMonitor() const { return m_monitor.get(); }
    // The temporary report file while the designer may work on it ("" when there is none).
    CString GetReportFilePath() const { return m_reportFile; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnAuthor();
    afx_msg void OnHelp();
    afx_msg void OnNameKillFocus();
    afx_msg LRESULT OnFieldChosen(WPARAM, LPARAM);
    afx_msg LRESULT OnFieldCanAdd(WPARAM, LPARAM);
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // What writing the stored layout out to the report file came to.
    enum class LayoutOut { Written, NoLayout, Failed };

    // Shows `message` and answers TRUE while the designer still runs.
    BOOL DesignerRunning(UINT message);
    BOOL PrepareTempFiles();
    LayoutOut WriteLayoutOut();
    BOOL MakeReportFile(bool update);
    BOOL ReadLayoutBack();
    BOOL WriteFieldFile();
    void DeleteTempFiles();
    BOOL HeldFilesSound() const;
    // Stores the format into its workspace item when the item exists; FALSE after a failure
    // (the store's refusal among them) was shown.
    BOOL StoreFormat();
    void FieldsChanged();
    void RefreshCaption();
    void ShowVersionLabel();

    CString m_name;
    CString m_openedName;
    int m_reportFileOut = 0;
    int m_modified = 0;
    int m_fieldsChanged = 0;
    std::unique_ptr<CPQBDEntityTree> m_tree;
    std::unique_ptr<CFieldListCtrl> m_list;
    CReportFormat *m_format = nullptr;
    CReportFormat *m_callerFormat;
    AdEntityDef *m_entityDef;
    CString m_reportFile;
    CString m_fieldFile;
    int m_hasReportFile;
    std::unique_ptr<CADORs> m_recordSource;
    long m_itemId;
    std::unique_ptr<CProcessMonitor> m_monitor;
    AdSessionPtr m_session;
    long m_designerVersion = -1;
    // Set while a designer started by this dialog has not been read back from; the report file's
    // bytes as they were when it started tell whether it saved.
    bool m_designerStarted = false;
    std::string m_bytesBeforeDesigner;
    // Set when OK hands the working format to the caller.
    bool m_closedWithOk = false;
};

namespace deskpanes {
// Puts the report definition and report-format dialogs into their seams (at library start).
void InstallReportSeams();
} // namespace deskpanes
