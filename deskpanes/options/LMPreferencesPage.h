// LMPreferencesPage: the first page of the options sheet: whether new queries are made with the
// query wizard (the client's settings, which the workspace pane reads when it opens a new item)
// and whether result windows show the SQL pane (a user-preference workspace item, so that it
// follows the user from machine to machine).
#pragma once

#include "LMBasicOptionsPage.h"

class DESKPANES_API LMPreferencesPage : public LMBasicOptionsPage {
    DECLARE_DYNCREATE(LMPreferencesPage)
public:
    enum { IDD = 1818 };
    // The controls.
    enum : int { kViewSqlPane = 5317, kUseQueryWizard = 5318 };
    // The SQL pane's preference item: type 64, this subtype, this name, its text "0" or "1".
    static constexpr int kViewPreferenceSubtype = 4;
    static constexpr const wchar_t *kViewPreferenceName = L"ViewPref";

    LMPreferencesPage();
    ~LMPreferencesPage() override;

    // Both parts always run; the wizard part's result when the SQL-pane part succeeded, else 0.
    int ExchangeValues(int save) override;
    // The query-wizard switch in the client's settings.
    int ExchangeWizardSetting(int save);
    // The SQL-pane switch in the user's preference item (the public one as the default).
    int ExchangeViewPreference(int save);

    // As shown, and as last loaded or stored.
    int m_useWizard = 1;
    int m_useWizardLoaded = 1;
    int m_viewSql = 0;
    int m_viewSqlLoaded = 0;
    CButton m_viewSqlButton;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnApply() override;
    afx_msg void OnSwitchClicked();
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // 0 only when the session user is mastered at this site; a failure is shown and gives 1.
    int DecideReadOnly();
};
