// CChangeMastershipDlg: moves the mastership of one workspace item to another site of a
// replicated database. It names the item, shows the site that masters it now and lists every site
// of the database with the current master chosen. OK with another site chosen writes the new
// mastership to the store at once (the item's SetMastership and Update) and ends IDOK; a refused
// write is shown, the item keeps its master and the dialog stays open. OK with the current master
// still chosen changes nothing and ends IDCANCEL. Opened read-only the dialog only shows: the list
// is disabled and only Cancel (or closing) ends it. F1 and the Help button show the help topic.
#pragma once

#include <AdBucket.h>
#include <afxwin.h>

#include <vector>

// The template and its controls.
constexpr UINT LMDLG_IDD_CHANGE_MASTERSHIP = 12710;
constexpr int LMDLG_IDC_MASTERSHIP_ITEM = 12711;
constexpr int LMDLG_IDC_MASTERSHIP_CURRENT = 12712;
constexpr int LMDLG_IDC_MASTERSHIP_SITES = 12713;

class CChangeMastershipDlg : public CDialog {
public:
    static constexpr const wchar_t *kHelpTopic = L"lm_native_client/change_mastership.htm";

    // `editable` 0 opens the dialog read-only.
    CChangeMastershipDlg(AdBucketPtr item, int editable, CWnd *parent = nullptr);
    ~CChangeMastershipDlg() override;

    // IDOK once the item's new master is stored; IDCANCEL otherwise (also without an item).
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    AdBucketPtr m_item;
    int m_editable;
    // The database's sites in list order.
    std::vector<AdReplica *> m_sites;
    AdReplica *m_current = nullptr;
};
