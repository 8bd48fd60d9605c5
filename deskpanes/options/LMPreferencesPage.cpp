// The preferences page of the options sheet (see LMPreferencesPage.h).
#include "LMPreferencesPage.h"

#include "CUtils.h"
#include "DeskpanesReport.h"

#include <AdBucketMgr.h>
#include <AdSchema.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <LMHelp.h>

#include <cwchar>

// Loads two switches from two different stores and writes back only what changed. OnInitDialog
// loads both into members before the boxes are filled, a click merely marks the page modified, and
// OnApply runs the same exchange in the saving direction. Each switch has a loaded twin, the
// baseline of its change test, which moves forward once a write has gone through. Read-only status
// blocks only the SQL-pane switch; the wizard switch is still saved.
IMPLEMENT_DYNCREATE(LMPreferencesPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMPreferencesPage, LMBasicOptionsPage)
ON_BN_CLICKED(kViewSqlPane, OnSwitchClicked)
ON_BN_CLICKED(kUseQueryWizard, OnSwitchClicked)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {
constexpr const wchar_t *kPreferencesPageHelpTopic = L"lm_native_client/default_topic.htm";
} // namespace

LMPreferencesPage::LMPreferencesPage() : LMBasicOptionsPage(IDD) {}

LMPreferencesPage::~LMPreferencesPage() = default;

void LMPreferencesPage::DoDataExchange(CDataExchange *pDX) {
    LMBasicOptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, kViewSqlPane, m_viewSqlButton);
    DDX_Check(pDX, kViewSqlPane, m_viewSql);
    DDX_Check(pDX, kUseQueryWizard, m_useWizard);
}

int LMPreferencesPage::ExchangeValues(int save) {
    const int wizard = ExchangeWizardSetting(save);
    const int view = ExchangeViewPreference(save);
    // ExchangeWizardSetting returns 1 on every path, so the outcome rests on the SQL-pane part.
    // When 0 comes back, a changed wizard switch has already been written.
    return view ? wizard : 0;
}

int LMPreferencesPage::ExchangeWizardSetting(int save) {
    CPRegistry settings;
    settings.PushDirectory(CUtils::kWorkspaceSettingsKey);
    if (!save) {
        DWORD value = 1;
        // A value that cannot be read means the wizard is on.
        m_useWizard = settings.GetValue(CUtils::kUserQueryWizardValue, value) ? value : 1;
        m_useWizardLoaded = m_useWizard;
        return 1;
    }
    if (m_useWizard == m_useWizardLoaded)
        return 1;
    settings.SetValue(CUtils::kUserQueryWizardValue, static_cast<DWORD>(m_useWizard),
                      CPRegistry::Replace);
    m_useWizardLoaded = m_useWizard;
    SetStored(1);
    return 1;
}

int LMPreferencesPage::ExchangeViewPreference(int save) {
    if (!save)
        return DeskpanesReported<int>([&] {
            AdSessionPtr session = GetSession();
            AdBucketMgr items(session);
            AdBucketPtr item = items.GetUserPrefereceBucket(nullptr, session->GetSessionUserId(),
                                                            kViewPreferenceSubtype);
            // Without a personal item the one of user 0, the public default, is read. If that is
            // missing too, number stays 0 and the switch loads as off.
            if (!item)
                item = items.GetUserPrefereceBucket(nullptr, 0, kViewPreferenceSubtype);
            int number = 0;
            if (item) {
                const CString text = item->GetString();
                // Text that does not start with a number counts as 0, and a nonzero number becomes
                // 1 below: "2" loads as 1, "abc" as 0.
                if (std::swscanf(text.GetString(), L"%d", &number) != 1)
                    number = 0;
            }
            m_viewSql = number != 0 ? 1 : 0;
            m_viewSqlLoaded = m_viewSql;
            return 1;
        });
    if (m_bReadOnly || m_viewSql == m_viewSqlLoaded)
        return 1;
    const int written = DeskpanesReported<int>([&] {
        CWaitCursor wait;
        CString text;
        text.Format(L"%d", m_viewSql);
        AdSessionPtr session = GetSession();
        const long user = session->GetSessionUserId();
        // Only the user's own item is changed; the public one stays everyone's default.
        AdBucketPtr own =
            AdBucketMgr(session).GetUserPrefereceBucket(nullptr, user, kViewPreferenceSubtype);
        if (!own) {
            BuildBucketString(session, user, kViewPreferenceName, AD_BUCKET_TYPE_PREFERENCE,
                              kViewPreferenceSubtype, AdBucketPtr(), nullptr, text);
        } else {
            own->SetString(text);
            own->Update();
        }
        // Comes after the write on purpose: an exception above skips it, so the next apply still
        // sees a difference and tries again.
        m_viewSqlLoaded = m_viewSql;
        return 1;
    });
    if (written)
        SetStored(1);
    return written;
}

int LMPreferencesPage::DecideReadOnly() {
    // Without a session or a local replica nothing says the user is mastered here.
    int unknown = 1;
    DeskpanesReported<bool>([&] {
        AdSessionPtr session = GetSession();
        unknown = !session || session->GetLocalReplica() == nullptr;
        return true;
    });
    // Mastership is asked about only when both session and replica were found. Because unknown
    // starts at 1, a failure while looking leaves the SQL-pane switch disabled.
    return unknown ? 1 : IsMasteredElsewhere();
}

BOOL LMPreferencesPage::OnInitDialog() {
    // The values must be loaded first, since the base call fills the boxes from the members. It
    // also attaches m_viewSqlButton, which EnableWindow below needs.
    ExchangeValues(FALSE);
    LMBasicOptionsPage::OnInitDialog();
    m_bReadOnly = DecideReadOnly();
    m_viewSqlButton.EnableWindow(!m_bReadOnly);
    return TRUE;
}

BOOL LMPreferencesPage::OnApply() { return ExchangeValues(TRUE); }

void LMPreferencesPage::OnSwitchClicked() { SetModified(TRUE); }

LRESULT LMPreferencesPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kPreferencesPageHelpTopic);
    return TRUE;
}
