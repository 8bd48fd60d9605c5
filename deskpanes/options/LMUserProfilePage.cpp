// The User Profile page of the options sheet (see LMUserProfilePage.h).
#include "LMUserProfilePage.h"

#include "CUserProfileCache.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdSchema.h>
#include <LMHelp.h>
#include <lumarc/mfc/wait_cursor.h>
#include <lumarc/text.h>

#include <exception>
#include <iterator>

IMPLEMENT_DYNCREATE(LMUserProfilePage, LMBasicOptionsPage)

BEGIN_MESSAGE_MAP(LMUserProfilePage, LMBasicOptionsPage)
ON_EN_CHANGE(LMUserProfilePage::IDC_PROFILE_NAME, OnChangeProfile)
ON_EN_CHANGE(LMUserProfilePage::IDC_PROFILE_PASSWORD, OnChangeProfile)
ON_EN_CHANGE(LMUserProfilePage::IDC_PROFILE_CONFIRM, OnChangeProfile)
ON_EN_CHANGE(LMUserProfilePage::IDC_PROFILE_EMAIL, OnChangeProfile)
ON_EN_CHANGE(LMUserProfilePage::IDC_PROFILE_PHONE, OnChangeProfile)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

namespace {

constexpr wchar_t kRepository[] = L"MASTR";

// The schema session of one store: logged off whatever way the store ends.
class SchemaSessionGuard {
public:
    explicit SchemaSessionGuard(AdSessionPtr session) : m_session(std::move(session)) {}
    ~SchemaSessionGuard() {
        DeskpanesSilent<int>([&] {
            DesignerLogoff(m_session);
            return 0;
        });
    }
    SchemaSessionGuard(const SchemaSessionGuard &) = delete;
    SchemaSessionGuard &operator=(const SchemaSessionGuard &) = delete;
    const AdSessionPtr &Get() const { return m_session; }

private:
    AdSessionPtr m_session;
};

// Shows every problem validation found, one a line.
void ShowProblems(const CStringArray &problems) {
    AfxMessageBox(JoinLines(problems), MB_OK | MB_ICONEXCLAMATION);
}

// A failure that is no platform exception: shown with the store's own message around its text.
void ShowOtherFailure(const std::exception &failure) {
    CString text;
    AfxFormatString1(text, IDS_PROFILE_NOT_STORED,
                     CString(lumarc::text::FromUtf8(failure.what()).c_str()));
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

} // namespace

LMUserProfilePage::LMUserProfilePage() : LMBasicOptionsPage(IDD) {}

LMUserProfilePage::~LMUserProfilePage() = default;

void LMUserProfilePage::DoDataExchange(CDataExchange *pDX) {
    LMBasicOptionsPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PROFILE_PHONE, m_editPhone);
    DDX_Control(pDX, IDC_PROFILE_PASSWORD, m_editPassword);
    DDX_Control(pDX, IDC_PROFILE_NAME, m_editName);
    DDX_Control(pDX, IDC_PROFILE_EMAIL, m_editEmail);
    DDX_Control(pDX, IDC_PROFILE_CONFIRM, m_editConfirm);

    // Showing the page again (after another tab) puts the texts back into the boxes, which clears
    // their modified flags; the flags decide what is stored, so they survive the refill.
    CEdit *const edits[] = {&m_editPhone, &m_editPassword, &m_editName, &m_editEmail,
                            &m_editConfirm};
    BOOL modified[std::size(edits)] = {};
    if (!pDX->m_bSaveAndValidate) {
        for (size_t i = 0; i < std::size(edits); ++i)
            modified[i] = edits[i]->GetModify();
    }
    DDX_Text(pDX, IDC_PROFILE_LOGIN, m_login);
    DDX_Text(pDX, IDC_PROFILE_NAME, m_name);
    DDX_Text(pDX, IDC_PROFILE_PASSWORD, m_password);
    DDX_Text(pDX, IDC_PROFILE_CONFIRM, m_confirm);
    DDX_Text(pDX, IDC_PROFILE_EMAIL, m_email);
    DDX_Text(pDX, IDC_PROFILE_PHONE, m_phone);
    if (!pDX->m_bSaveAndValidate) {
        for (size_t i = 0; i < std::size(edits); ++i)
            edits[i]->SetModify(modified[i]);
    }
}

int LMUserProfilePage::ExchangeValues(int save) {
    if (save)
        return StoreProfile();
    AdSessionPtr session = GetSession();
    m_login = session->GetSessionUserLoginName();
    // The cache hands out the password too: it is the one the store logs on with and never goes
    // into a window.
    Cache().Load(session, m_name, m_logonPassword, m_email, m_phone);
    m_password.Empty();
    m_confirm.Empty();
    return 1;
}

BOOL LMUserProfilePage::OnInitDialog() {
    ExchangeValues(FALSE);
    LMBasicOptionsPage::OnInitDialog();
    m_bReadOnly = IsMasteredElsewhere();
    for (CEdit *edit : {&m_editName, &m_editPassword, &m_editConfirm, &m_editEmail, &m_editPhone})
        edit->EnableWindow(!m_bReadOnly);
    return TRUE;
}

BOOL LMUserProfilePage::PasswordTouched() {
    return m_editPassword.GetModify() || m_editConfirm.GetModify();
}

BOOL LMUserProfilePage::OnApply() {
    if (PasswordTouched() && m_password != m_confirm) {
        AfxMessageBox(IDS_PROFILE_PASSWORD_MISMATCH, MB_OK);
        m_editPassword.SetFocus();
        return FALSE;
    }
    if (!PasswordTouched() && !m_editName.GetModify() && !m_editEmail.GetModify() &&
        !m_editPhone.GetModify())
        return TRUE;
    const int stored = ExchangeValues(TRUE);
    if (stored == 0)
        return FALSE;
    for (CEdit *edit : {&m_editName, &m_editPassword, &m_editConfirm, &m_editEmail, &m_editPhone})
        edit->SetModify(FALSE);
    SetModified(FALSE);
    return stored;
}

CUserProfileCache &LMUserProfilePage::Cache() {
    return m_profileCache != nullptr ? *m_profileCache : CUserProfileCache::Instance();
}

int LMUserProfilePage::StoreProfile() {
    if (m_bReadOnly)
        return 1;
    CWaitCursor wait;
    AdSessionPtr session = GetSession();
    CString dbSet;
    try {
        AdSessionPtr logon = DeskpanesReported<AdSessionPtr>([&] {
            dbSet = session->GetSessionDbSetName();
            return DesignerLogon(m_login, m_logonPassword, kRepository, dbSet, 0, 1, 0);
        });
        wait.Restore();
        if (!logon)
            return 0;
        SchemaSessionGuard schema(std::move(logon));

        // Written and committed, or reported and nothing committed.
        const bool committed = DeskpanesReported<bool>([&] {
            AdMasterUser *user = GetMasterUser(schema.Get(), m_login);
            if (PasswordTouched())
                user->SetPassword(m_password);
            if (m_editEmail.GetModify())
                user->SetEmail(m_email);
            if (m_editName.GetModify())
                user->SetFullname(m_name);
            if (m_editPhone.GetModify())
                user->SetPhone(m_phone);
            CStringArray problems;
            ValidateMasterUserInfo(schema.Get(), problems);
            if (problems.GetSize() > 0) {
                ShowProblems(problems);
                return false;
            }
            CommitMasterUserInfo(schema.Get());
            return true;
        });
        wait.Restore();
        if (!committed)
            return 0;

        // The commit stands from here on: a database that cannot take the change over, or a
        // failure to list them, is reported and the store still counts as done.
        AdDatabaseDescSetPtr databases = DeskpanesReported<AdDatabaseDescSetPtr>(
            [&] { return GetAccessibleDatabases(kRepository, m_login, dbSet); });
        wait.Restore();
        CString failures;
        for (long i = 0; databases && i < databases->GetLength(); ++i) {
            const CString name = databases->GetItem(i)->GetName();
            const bool upgraded = DeskpanesSilent<bool>([&] {
                UpgradeMasterUserInfo(schema.Get(), GetDatabase(schema.Get(), name));
                return true;
            });
            if (!upgraded) {
                if (!failures.IsEmpty())
                    failures += L", ";
                failures += L"\"" + name + L"\"";
            }
        }
        if (!failures.IsEmpty()) {
            CString text;
            text.Format(IDS_PROFILE_NOT_UPGRADEABLE, failures.GetString());
            AfxMessageBox(text, MB_OK);
            wait.Restore();
        }
        // What the repository now holds; the password is the new one, or the one the logon just
        // proved. The next store logs on with it.
        if (PasswordTouched())
            m_logonPassword = m_password;
        Cache().Store(session, m_name, m_logonPassword, m_email, m_phone);
    } catch (const std::exception &failure) {
        ShowOtherFailure(failure);
        return 0;
    }
    SetStored(1);
    return 1;
}

void LMUserProfilePage::OnChangeProfile() {
    // Filling the boxes also notifies; only a person's change marks the page.
    if (m_editName.GetModify() || m_editPassword.GetModify() || m_editConfirm.GetModify() ||
        m_editEmail.GetModify() || m_editPhone.GetModify())
        SetModified(TRUE);
}

LRESULT LMUserProfilePage::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::gu_help(nullptr, kHelpTopic, 1, nullptr);
    return TRUE;
}
