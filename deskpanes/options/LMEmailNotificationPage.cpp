// The e-mail notification page of the options sheet (see LMEmailNotificationPage.h).
#include "LMEmailNotificationPage.h"

#include "DeskpanesStrings.h"

#include <CPRegistry.h>
#include <KeMailMsg.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

#include <windows.h>

namespace {

// The page's controls.
constexpr int kEnable = 5306;
constexpr int kTransport = 5307;
constexpr int kSmtpHost = 5308;
constexpr int kSender = 5309;
constexpr int kProfile = 5310;
constexpr int kSmtpHostLabel = 5311;
constexpr int kSenderLabel = 5312;
constexpr int kProfileLabel = 5313;

} // namespace

// This text and the next serve as list entry, stored value and comparison key at once, so
// translating them would break the transport tests.
const wchar_t LMEmailNotificationPage::kMapiTransport[] = L"MAPI";
const wchar_t LMEmailNotificationPage::kSmtpTransport[] = L"SMTP";
const wchar_t LMEmailNotificationPage::kNtProfilesKey[] =
    L"\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
const wchar_t LMEmailNotificationPage::kProfilesKey[] =
    L"\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles";
const wchar_t LMEmailNotificationPage::kHelpTopic[] = L"lm_native_client/default_topic.htm";

IMPLEMENT_DYNCREATE(LMEmailNotificationPage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMEmailNotificationPage, LMBasicOptionsPage)
ON_BN_CLICKED(kEnable, OnEnableClicked)
ON_CBN_SELCHANGE(kTransport, OnListChanged)
ON_CBN_SELCHANGE(kProfile, OnListChanged)
ON_EN_CHANGE(kSmtpHost, OnTextChanged)
ON_EN_CHANGE(kSender, OnTextChanged)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

LMEmailNotificationPage::LMEmailNotificationPage() : LMBasicOptionsPage(IDD) {}

LMEmailNotificationPage::~LMEmailNotificationPage() = default;

void LMEmailNotificationPage::DoDataExchange(CDataExchange *pDX) {
    LMBasicOptionsPage::DoDataExchange(pDX);
    // The first exchange attaches both combo boxes, so they can be filled only after it. Their
    // selections are not exchanged here; Selected reads them when needed.
    DDX_Control(pDX, kTransport, m_transportList);
    DDX_Control(pDX, kProfile, m_profileList);
    DDX_Check(pDX, kEnable, m_sendActive);
    DDX_Text(pDX, kSmtpHost, m_smtpHost);
    DDX_Text(pDX, kSender, m_defaultFrom);
}

// Gives an empty text both when the list has no window yet and when nothing is selected, so
// callers need only test for empty.
CString LMEmailNotificationPage::Selected(const CComboBox &list) {
    CString text;
    int index = list.GetSafeHwnd() != nullptr ? list.GetCurSel() : CB_ERR;
    if (index != CB_ERR)
        list.GetLBText(index, text);
    return text;
}

// Transport and profile come as arguments because a store takes them from the lists, while
// m_transport and m_mapiProfile keep what was loaded.
void LMEmailNotificationPage::KeepForChangeTest(const CString &transport, const CString &profile) {
    m_loadedSendActive = m_sendActive;
    m_loadedDefaultFrom = m_defaultFrom;
    m_loadedSmtpHost = m_smtpHost;
    m_loadedRealName = m_realName;
    m_loadedTransport = transport;
    m_loadedMapiProfile = profile;
}

// Storing takes the check box and edit texts from the members, so the controls must have been
// exchanged into them beforehand; only the two lists are read directly.
int LMEmailNotificationPage::ExchangeValues(int save) {
    if (!save) {
        KeMailMsg settings;
        m_sendActive = settings.GetSendActive();
        settings.GetSMTPHost(m_smtpHost);
        settings.GetDefaultFrom(m_defaultFrom);
        settings.GetRealName(m_realName);
        settings.GetTransport(m_transport);
        settings.GetMAPIProfile(m_mapiProfile);
        KeepForChangeTest(m_transport, m_mapiProfile);
        return 1;
    }

    const CString transport = Selected(m_transportList);
    const CString profile = Selected(m_profileList);
    const bool smtp = transport == kSmtpTransport;
    const bool mapi = transport == kMapiTransport;
    // Completeness is demanded only while sending is on. For example, SMTP with an empty host
    // shows the host message and returns 0 before anything is written, whereas the same values
    // with sending off are stored.
    if (m_sendActive) {
        UINT problem = 0;
        if (!smtp && !mapi)
            problem = IDS_MAIL_SELECT_TRANSPORT;
        else if (smtp && m_smtpHost.IsEmpty())
            problem = IDS_MAIL_ENTER_HOST;
        else if (smtp && m_defaultFrom.IsEmpty())
            problem = IDS_MAIL_ENTER_SENDER;
        else if (mapi && profile.IsEmpty())
            problem = IDS_MAIL_SELECT_PROFILE;
        if (problem != 0) {
            AfxMessageBox(problem, MB_OK);
            return 0;
        }
    }

    const bool changed = m_sendActive != m_loadedSendActive ||
                         m_defaultFrom != m_loadedDefaultFrom || m_smtpHost != m_loadedSmtpHost ||
                         m_realName != m_loadedRealName || transport != m_loadedTransport ||
                         profile != m_loadedMapiProfile;
    if (changed) {
        KeMailMsg settings;
        // The machine's defaults stay as they are: the person's first own set goes under the
        // person's root and becomes the set shown from then on.
        const bool machineDefaults = settings.IsHKLMDefaultSetting() != 0;
        if (machineDefaults)
            settings.SetRegRootPath(HKEY_CURRENT_USER);
        // All six values are written even if just one differs, so a set begun under the person's
        // root is complete. The real name has no control on this page and is carried over as
        // loaded.
        settings.SetSendActive(m_sendActive);
        settings.SetSMTPHost(m_smtpHost);
        settings.SetDefaultFrom(m_defaultFrom);
        settings.SetRealName(m_realName);
        settings.SetTransport(transport);
        settings.SetMAPIProfile(profile);
        if (machineDefaults)
            settings.SetDefaultSetting(1);
        // What is stored now is what a later apply of this showing compares with, so changing a
        // value back and applying again is written too.
        KeepForChangeTest(transport, profile);
    }
    // Reached also when nothing differed, so the flag tells that an apply passed the checks, not
    // that values were written.
    SetStored(1);
    return 1;
}

BOOL LMEmailNotificationPage::OnInitDialog() {
    // The members must be loaded first, because the base class's OnInitDialog copies them into the
    // controls.
    ExchangeValues(FALSE);
    // Filling the edit boxes sends EN_CHANGE; the flag keeps OnTextChanged from marking the
    // untouched page as modified.
    m_updatingControls = true;
    LMBasicOptionsPage::OnInitDialog();
    m_updatingControls = false;
    FillMapiProfiles();
    m_transportList.AddString(kMapiTransport);
    m_transportList.AddString(kSmtpTransport);
    // An empty name selects nothing.
    m_transportList.SelectString(-1, m_transport);
    // A stored profile that is not in the list leaves nothing selected. The next apply then sees
    // an empty profile: refused for MAPI with sending on, otherwise counted as a change.
    m_profileList.SelectString(-1, m_mapiProfile);
    // Selecting in code sends no CBN_SELCHANGE, so the controls have to be matched to the loaded
    // transport explicitly.
    UpdateTransportControls();
    return TRUE;
}

// A refused check returns 0, which as FALSE keeps the sheet open for correction.
BOOL LMEmailNotificationPage::OnApply() { return ExchangeValues(TRUE); }

void LMEmailNotificationPage::FillMapiProfiles() {
    OSVERSIONINFO version{};
    // GetVersionEx fails unless the size is set beforehand; on failure the profile list simply
    // stays empty.
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionEx(&version))
        return;
    CPRegistry registry;
    registry.SetPath(version.dwPlatformId == VER_PLATFORM_WIN32_NT ? kNtProfilesKey : kProfilesKey);
    m_profileList.ResetContent();
    CString name;
    // Each subkey name is one profile; the loop ends at the first index for which no key is found.
    for (int index = 0; registry.EnumerateKeys(index, name); ++index)
        m_profileList.AddString(name);
}

// The transport decides which controls are visible, the check box which are enabled. With no
// transport selected, both the SMTP and the MAPI groups are hidden.
void LMEmailNotificationPage::UpdateTransportControls() {
    m_updatingControls = true;
    // Fetches the check box state just clicked and any typed text; without it the
    // UpdateData(FALSE) below would overwrite them with older member values.
    UpdateData(TRUE);
    const CString transport = Selected(m_transportList);
    const bool smtp = transport == kSmtpTransport;
    const bool mapi = transport == kMapiTransport;
    for (int id : {kSmtpHost, kSender, kSmtpHostLabel, kSenderLabel})
        GetDlgItem(id)->ShowWindow(smtp ? SW_SHOW : SW_HIDE);
    for (int id : {kProfile, kProfileLabel})
        GetDlgItem(id)->ShowWindow(mapi ? SW_SHOW : SW_HIDE);
    for (int id : {kTransport, kSmtpHost, kSender, kProfile})
        GetDlgItem(id)->EnableWindow(m_sendActive ? TRUE : FALSE);
    UpdateData(FALSE);
    // The flag is not counted, so a caller that had set it itself would find it cleared here;
    // OnInitDialog therefore ends its own use first.
    m_updatingControls = false;
}

void LMEmailNotificationPage::OnEnableClicked() {
    UpdateTransportControls();
    SetModified(TRUE);
}

void LMEmailNotificationPage::OnListChanged() {
    UpdateTransportControls();
    SetModified(TRUE);
}

// EN_CHANGE also arrives when the page itself writes the edit boxes, and only the person's typing
// may enable Apply.
void LMEmailNotificationPage::OnTextChanged() {
    if (!m_updatingControls)
        SetModified(TRUE);
}

LRESULT LMEmailNotificationPage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    // A non-zero result tells MFC the help request was handled, so it looks no further for a
    // handler.
    return TRUE;
}
