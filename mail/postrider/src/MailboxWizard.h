// The mailbox set-up wizard: step 1 picks the schema repository, the database and the account
// and proves them by logging on; step 2 selects the record types that take mail replies (several
// entries of one list) and shows, per type, the action, field and flags. Finish writes the
// mailbox's settings.
#pragma once

#include "DefaultTypes.h"

#include "atlcom.h"

#include <afxwin.h>

#include <string>
#include <vector>

class frmWizard;

// Control ids of the two pages (wizard.dlg).
enum WizardControl : int {
    IDD_WIZARD_STEP1 = 200,
    IDD_WIZARD_STEP2 = 201,
    IDC_DBSET_CMB = 2001,
    IDC_DB_CMB = 2003,
    IDC_USER_TXT = 2005,
    IDC_PASSWORD_TXT = 2007,
    IDC_TYPE_LST = 2101,
    IDC_DEFACTION_CMB = 2103,
    IDC_DEFAULTFIELD_CMB = 2105,
    IDC_DISCUSSION_CHK = 2107,
    IDC_REPLY_CHK = 2108,
};

class CWizardLogonPage : public CPropertyPage {
public:
    explicit CWizardLogonPage(frmWizard &wizard);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    afx_msg void OnDbSetClick();
    afx_msg void OnDbSetChange();
    afx_msg void OnDbClick();
    DECLARE_MESSAGE_MAP()

private:
    frmWizard &wizard_;
};

class CWizardTypesPage : public CPropertyPage {
public:
    explicit CWizardTypesPage(frmWizard &wizard);

protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    afx_msg void OnTypeClick();
    afx_msg void OnActionClick();
    afx_msg void OnFieldClick();
    afx_msg void OnDiscussionClick();
    afx_msg void OnReplyClick();
    DECLARE_MESSAGE_MAP()

private:
    frmWizard &wizard_;
};

class frmWizard : public CPropertySheet {
public:
    explicit frmWizard(HMODULE ownModule);
    ~frmWizard() override;

    // Shows the form modally; afterwards Success and ConfigName tell what was written.
    void Show();

    std::wstring DbSetName;
    std::wstring ConfigName;
    bool Success = false;
    postrider::DefaultTypes Types;
    bool bLoadResDll = false;

    // Steps of the pages.
    void FillDatabaseLists();
    void ListDatabases(const std::wstring &dbSet);
    bool TryLogon();
    void LoadRecordTypes();
    void FillTypeLists(int position);
    bool SaveMailboxSettings();
    bool LogonStillMatches();
    void SetCaption(int step);
    void LoadResStrings(CWnd &page);
    void OnDbSetClick();
    void OnDbSetChange();
    void OnDbClick();
    void OnTypeClick();
    void OnActionClick();
    void OnFieldClick();
    void OnFlagClick(int id);

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()

private:
    struct Logon {
        std::wstring user, password, database, dbSet;
        bool operator==(const Logon &other) const {
            return user == other.user && password == other.password && database == other.database &&
                   dbSet == other.dbSet;
        }
    };

    Logon FormLogon() const;
    std::wstring Text(UINT id) const;
    std::wstring ControlText(int page, int id) const;
    void ReportListingError(const std::wstring &description);

    HMODULE ownModule_;
    CWizardLogonPage step1_;
    CWizardTypesPage step2_;
    CComPtr<IDispatch> session_;
    bool helpShown_ = false;
    bool finishAllowed_ = false;
    bool languageFreed_ = false;
    bool hasLogon_ = false;
    Logon logon_;
    std::vector<std::wstring> typeNames_;
    int shown_ = -1;
};
