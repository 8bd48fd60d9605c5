// The "Find Record" dialog (see CFindDefect.h).
#include "CFindDefect.h"

#include "CPFormDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdEntityDef.h>
#include <AdEntityMgr.h>
#include <AdFormDef.h>
#include <AdMetadataFunctions.h>
#include <CPFormMgr.h>
#include <CPRegistry.h>
#include <LMHelp.h>

namespace {

constexpr wchar_t kPreferenceKey[] = L"Preference";
constexpr wchar_t kFindRecordAll[] = L"FindRecordAll";
constexpr wchar_t kDefaultEntity[] = L"DefaultEntity";
// What the record manager's lookups and fetches are asked with.
constexpr int kLookupFlags = 3;
constexpr int kFetchFlags = 0;

} // namespace

// The OK button, and Return with it, runs the search instead of CDialog's own OnOK, so a failed
// search leaves the dialog open for another id.
BEGIN_MESSAGE_MAP(CFindDefect, CDialog)
ON_BN_CLICKED(IDOK, OnFind)
ON_BN_CLICKED(IDC_FIND_ALL, OnCheckAll)
ON_BN_CLICKED(IDC_FIND_HELP, OnBnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CFindDefect::CFindDefect(CPFormMgr *formMgr, AdSessionPtr session, CWnd *parent)
    : CDialog(IDD, parent), m_formMgr(formMgr), m_session(session) {}

CFindDefect::~CFindDefect() = default;

void CFindDefect::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    // The two control members have windows only after the first exchange, the one
    // CDialog::OnInitDialog runs; the combo cannot be filled before that.
    DDX_Control(pDX, IDC_FIND_TYPE, m_entityCombo);
    DDX_Control(pDX, IDC_FIND_ANIMATION, m_animation);
    // Written back by exact name: an empty text must not pick the first type by prefix.
    DDX_CBStringExact(pDX, IDC_FIND_TYPE, m_strEntity);
    DDX_Text(pDX, IDC_FIND_ID, m_strID);
    DDX_Check(pDX, IDC_FIND_ALL, m_searchAll);
}

BOOL CFindDefect::OnInitDialog() {
    // The application's command handlers are told before the dialog first asks the session for
    // anything; the answer is not looked at.
    if (CWinApp *app = AfxGetApp())
        app->OnCmdMsg(UM_BEFOREDBACCESS, 0, nullptr, nullptr);
    CDialog::OnInitDialog();

    CPRegistry settings;
    DWORD stored = 0;
    // Any non-zero stored number counts as ticked; a missing one leaves the member as it was. The
    // box shows it only at the later UpdateData(FALSE).
    if (settings.PushDirectory(kPreferenceKey) && settings.GetValue(kFindRecordAll, stored))
        m_searchAll = stored != 0 ? 1 : 0;

    AdEntityDefSetPtr types =
        DeskpanesReported<AdEntityDefSetPtr>([&] { return GetSubmitEntityDefs(m_session); });
    if (!types) {
        // Nothing to choose from; the search-all box still shows what was stored.
        UpdateData(FALSE);
        UpdateControlsStatus();
        return TRUE;
    }
    for (long index = 0; index < types->GetLength(); ++index) {
        AdEntityDef *type = types->GetItem(index);
        if (type == nullptr)
            continue;
        const AdEntityType_t kind = type->GetType();
        // Types of other kinds never enter the combo, so a default naming one of them is not found
        // by SelectDefaultEnt.
        if (kind == AD_STATE_BASED_TYPE || kind == AD_STATELESS_TYPE)
            m_entityCombo.AddString(type->GetName());
    }

    BOOL focused = FALSE;
    const BOOL found = SelectDefaultEnt();
    const int selected = m_entityCombo.GetCurSel();
    // The member must take the selected name before UpdateData(FALSE), which sets the combo from
    // m_strEntity and would otherwise undo the selection.
    if (selected != CB_ERR)
        m_entityCombo.GetLBText(selected, m_strEntity);
    CWnd *idEdit = GetDlgItem(IDC_FIND_ID);
    if (found && idEdit != nullptr) {
        idEdit->SetFocus();
        focused = TRUE;
    }
    UpdateData(FALSE);
    UpdateControlsStatus();
    if (m_searchAll && idEdit != nullptr) {
        idEdit->SetFocus();
        focused = TRUE;
    }
    // MFC expects FALSE when the handler has set the focus itself; TRUE lets the dialog manager
    // focus the first control, here when no default type was selected and search-all is off.
    return focused ? FALSE : TRUE;
}

// TRUE only when the default's name is in the combo, which then has it selected; OnInitDialog
// moves the focus on to the id on that result.
BOOL CFindDefect::SelectDefaultEnt() {
    CString name;
    // Without a default of the platform's, the person's own setting names one.
    AdEntityDef *platformDefault =
        DeskpanesSilent<AdEntityDef *>([&] { return GetDefaultEntityDef(m_session); });
    if (platformDefault != nullptr) {
        name = platformDefault->GetName();
    } else {
        CPRegistry settings;
        // A setting that exists but is empty selects the first type and still gives FALSE, so the
        // person is not taken past the type choice.
        if (settings.GetValue(kDefaultEntity, name) && name.IsEmpty()) {
            m_entityCombo.SetCurSel(0);
            return FALSE;
        }
    }
    if (name.IsEmpty())
        return FALSE;
    const int index = m_entityCombo.FindStringExact(-1, name);
    if (index == CB_ERR)
        return FALSE;
    m_entityCombo.SetCurSel(index);
    return TRUE;
}

// The type plays no part while all types are searched, so the combo is greyed then. Call this
// after m_searchAll has been read or loaded.
void CFindDefect::UpdateControlsStatus() {
    if (m_entityCombo.GetSafeHwnd() != nullptr)
        m_entityCombo.EnableWindow(m_searchAll ? FALSE : TRUE);
}

void CFindDefect::OnCheckAll() {
    UpdateData(TRUE);
    UpdateControlsStatus();
    // The choice is stored at the click, so it is kept even when the dialog is cancelled.
    CPRegistry settings;
    if (settings.PushDirectory(kPreferenceKey))
        settings.SetValue(kFindRecordAll, static_cast<DWORD>(m_searchAll), CPRegistry::Replace);
}

// Gives the record, or null with error filled in. With search-all on, the name list stays empty
// and so names no type to keep to.
AdEntityPtr CFindDefect::FindEntity(const CString &id, CString &error) {
    CStringArray names;
    if (!m_searchAll)
        names.Add(m_strEntity);
    // A throw inside the lookup ends as a null record, and the person sees the same message as for
    // an unknown id.
    AdEntityPtr record = DeskpanesSilent<AdEntityPtr>([&]() -> AdEntityPtr {
        AdEntityMgr *records = AdEntityMgr::Get(m_session);
        if (records == nullptr)
            return AdEntityPtr();
        // The display name goes first: "42" is tried as a name, and only when that lookup gives 0
        // as database id 42. Once a name matches, its fetch is final, and even a null result does
        // not go on to the database id.
        const long byName = records->LookupByDisplayName(id, names, kLookupFlags);
        if (byName != 0)
            return records->FetchByDisplayName(byName, id, kFetchFlags);
        long dbid = 0;
        if (IsNumericString(id, dbid)) {
            const long byDbId = records->LookupByDbId(dbid, names, kLookupFlags);
            if (byDbId != 0)
                return records->FetchByDbId(byDbId, dbid, kFetchFlags);
        }
        return AdEntityPtr();
    });
    if (record)
        return record;
    CString format;
    if (m_searchAll) {
        format.LoadString(IDS_FIND_INVALID_ID);
        error.Format(format, id.GetString());
    } else {
        format.LoadString(IDS_FIND_INVALID_ID_FOR_TYPE);
        error.Format(format, id.GetString(), m_strEntity.GetString());
    }
    return AdEntityPtr();
}

void CFindDefect::OnFind() {
    UpdateData(TRUE);
    if (!m_searchAll && m_strEntity.IsEmpty()) {
        AfxMessageBox(IDS_FIND_SPECIFY_TYPE, MB_OK);
        return;
    }
    // Trimmed before the test, so an id of blanks alone counts as empty.
    m_strID.Trim();
    if (m_strID.IsEmpty()) {
        AfxMessageBox(IDS_FIND_SPECIFY_ID, MB_OK);
        return;
    }

    // A missing animation is only announced; the search goes on without it.
    if (!m_animation.Open(kAnimationResource))
        AfxMessageBox(IDS_FIND_ANIMATION_MISSING, MB_OK);
    // From the first frame to the last, over and over while the search runs.
    m_animation.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));

    CString error;
    AdEntityPtr record = FindEntity(m_strID, error);
    if (!record) {
        // Stopped before the message box, which would otherwise sit over a running animation.
        StopAnimation();
        if (CWnd *idEdit = GetDlgItem(IDC_FIND_ID))
            idEdit->SetFocus();
        AfxMessageBox(error, MB_OK);
        return;
    }

    const BOOL opened = OpenFound(record);
    StopAnimation();
    // A record that was found but not opened closes the dialog too, with IDCANCEL; OpenFound has
    // told the person by then.
    EndDialog(opened ? IDOK : IDCANCEL);
}

BOOL CFindDefect::OpenFound(AdEntityPtr record) {
    // Cleared only when the lambda gets to its end, which tells a null window from a throw: both
    // leave made null, but only the first still needs a message. A null form manager or record
    // type counts as the first.
    bool threw = true;
    CWnd *made = DeskpanesReported<CWnd *>([&]() -> CWnd * {
        CWnd *window = nullptr;
        AdEntityDef *type = record->GetEntityDef();
        if (m_formMgr != nullptr && type != nullptr)
            window = OpenRecordInForm(*m_formMgr, m_session, record, type->GetDefaultFormDef(),
                                      m_pParentWnd, &m_ownWindow);
        threw = false;
        return window;
    });
    if (made != nullptr)
        return TRUE;
    // A failure that threw has shown itself already.
    if (!threw) {
        CString text;
        AfxFormatString1(text, IDS_FIND_NOT_OPENED, m_strID);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
    return FALSE;
}

void CFindDefect::StopAnimation() {
    m_animation.Stop();
    m_animation.Close();
    // Repaints the control so that the last frame does not stay on the screen.
    m_animation.Invalidate();
}

void CFindDefect::OnBnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

LRESULT CFindDefect::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    // Non-zero marks the help request as handled, so MFC does not pass it on to the parent
    // windows.
    return TRUE;
}
