// The fixture of the options sheet's tests: the headless desktop client logged on to the sample
// installation, the sheet opened from Tools > Options as a person opens it, and what a person
// reads off the sheet and its pages. Outside checks read the registry store and the sample
// database with the sqlite3 shell.
#pragma once

#include "ChartSheetFixture.h"
#include "DeskClientFixture.h"

#include <AdSession.h>

#include <functional>
#include <string>

namespace options_test {

// The Preferences page's check boxes and the Grid page's buttons.
inline constexpr int kViewSqlPane = 5317;
inline constexpr int kUseQueryWizard = 5318;
inline constexpr int kDisplaySettings = 5314;
inline constexpr int kHeadersFooters = 5315;
inline constexpr int kPageSetup = 5316;
inline constexpr int kPreferencesTab = 0;
inline constexpr int kGridTab = 1;

// A person's reading of a sheet and its pages: the chart sheet tests' readers.
using chartsheet_test::ActivePage;
using chartsheet_test::Caption;
using chartsheet_test::Checked;
using chartsheet_test::ClickTab;
using chartsheet_test::CurrentPage;
using chartsheet_test::Usable;

class OptionsTest : public deskclient::testing::DeskClientTest {
public:
    // The person answers the next dialog the driver is handed (a dialog a page opens).
    void OnDialog(const std::function<void(HWND dialog)> &act);

protected:
    // Armed store faults end with the test.
    void TearDown() override;
    // Opens Tools > Options on the main bar and works on the sheet as `act` says; the sheet's
    // answer (IDOK, IDCANCEL), with the client's stored mask in `mask`.
    INT_PTR Options(const std::function<void(HWND sheet)> &act, int *mask = nullptr);

    // What the registry store holds for the "Workspace" value "UserQueryWizard", as hex bytes
    // ("" when absent).
    static std::string StoredWizardSetting();
    // The preference items of the SQL pane (type 64, subtype 4) as "owner|name|text" lines,
    // ordered by owner.
    static std::string StoredViewPreferences();
    // Makes the public SQL-pane preference item (owner 0) with that text.
    void MakePublicViewPreference(const wchar_t *text);
    // A session of the super user, who alone writes public preference items.
    static AdSessionPtr Administrator();
    // Makes `login`'s user record mastered at the sample's second site, through the store.
    static void MasterUserAtOtherSite(const std::wstring &login);
    AdSessionPtr Session() { return m_app->GetSession(); }
};

// The client logged on as alice.
class AliceOptionsTest : public OptionsTest {
protected:
    void SetUp() override;
};

} // namespace options_test
