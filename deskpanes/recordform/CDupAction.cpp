// The "Mark as Duplicate" dialog (see CDupAction.h).
#include "CDupAction.h"

#include "CPFormDoc.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>
#include <CPRegistry.h>
#include <LMHelp.h>

namespace {

constexpr wchar_t kFormsKey[] = L"Forms";
constexpr wchar_t kEditAfterMarkDup[] = L"EditAfterMarkDup";

// A text field of a found record; empty when it cannot be read (a record type without it).
CString FieldTextOrEmpty(const AdEntityPtr &record, const wchar_t *field) {
    return DeskpanesSilent<CString>([&] {
        AdFieldInfoPtr value = record->GetFieldValue(field);
        return value ? value->GetValue() : CString();
    });
}

// The id a record shows: its "id" field, else (a record type without one) its display name.
CString RecordId(const AdEntityPtr &record) {
    CString id = FieldTextOrEmpty(record, L"id");
    return id.IsEmpty() ? record->GetDisplayName() : id;
}

void EnableControl(CWnd &dialog, int id, BOOL enable) {
    if (CWnd *control = dialog.GetDlgItem(id))
        control->EnableWindow(enable);
}

void ShowLink(CWnd &dialog, BOOL show) {
    if (CWnd *link = dialog.GetDlgItem(IDC_DUP_LINK))
        link->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// A lookup that finds nothing - a null record or a throw - is "not found", never a record.
template <class F> AdEntityPtr Lookup(F &&find) { return DeskpanesSilent<AdEntityPtr>(find); }

} // namespace

BOOL CEditID::PreTranslateMessage(MSG *pMsg) {
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        // Return searches; the dialog would take it for its default button (OK).
        if (auto *dialog = dynamic_cast<CDupAction *>(GetParent())) {
            dialog->OnFind();
            return TRUE;
        }
    }
    return CEdit::PreTranslateMessage(pMsg);
}

BEGIN_MESSAGE_MAP(CDupAction, CDialog)
ON_BN_CLICKED(IDC_DUP_DETAILS, OnShowDetails)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_DUP_LINK, OnLink)
ON_EN_CHANGE(IDC_DUP_ID, OnChangeId)
ON_BN_CLICKED(IDC_DUP_FIND, OnFind)
ON_BN_CLICKED(IDC_DUP_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CDupAction::CDupAction(CPFormDoc *document, AdEntityPtr record, CWnd *parent)
    : CDialog(IDD, parent), m_document(document), m_record(record) {}

CDupAction::~CDupAction() = default;

void CDupAction::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DUP_HEADLINE, m_strHeadline);
    DDX_Text(pDX, IDC_DUP_ID, m_strID);
    DDX_Text(pDX, IDC_DUP_STATE, m_strState);
    DDX_Text(pDX, IDC_DUP_TITLE, m_strTitle);
    DDX_Text(pDX, IDC_DUP_STATUS, m_strDupStatus);
    DDX_Check(pDX, IDC_DUP_ALLOW_UPDATE, m_allowUpdate);
}

BOOL CDupAction::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(TRUE);

    if (m_record)
        m_ownId = RecordId(m_record);
    AfxFormatString1(m_strTitle, IDS_MARK_DUPLICATE_TITLE, m_ownId);

    m_idEdit = std::make_unique<CEditID>();
    m_idEdit->SubclassDlgItem(IDC_DUP_ID, this);

    EnableControl(*this, IDC_DUP_FIND, !m_strID.IsEmpty());
    EnableControl(*this, IDC_DUP_DETAILS, FALSE);
    ShowLink(*this, FALSE);
    // The id edit takes the keyboard once the dialog shows.
    m_idEdit->PostMessage(WM_ACTIVATE, 1, 0);

    DWORD stored = 0;
    CPRegistry settings;
    if (settings.PushDirectory(kFormsKey) && settings.GetValue(kEditAfterMarkDup, stored))
        m_allowUpdate = stored != 0 ? 1 : 0;

    UpdateData(FALSE);
    return TRUE;
}

void CDupAction::OnDestroy() {
    if (m_idEdit && m_idEdit->GetSafeHwnd() != nullptr)
        m_idEdit->UnsubclassWindow();
    m_idEdit.reset();
    CDialog::OnDestroy();
}

void CDupAction::OnChangeId() {
    // Only the id is read: this also runs while the dialog writes its members to the controls,
    // and reading every control then would take back texts not yet written.
    GetDlgItemText(IDC_DUP_ID, m_strID);
    EnableControl(*this, IDC_DUP_FIND, !m_strID.IsEmpty());
    // What was found belongs to the id it was found by; OK must never link to a record other
    // than the one the id shows.
    if (m_original && m_strID != m_foundId) {
        m_original = nullptr;
        EnableControl(*this, IDC_DUP_DETAILS, FALSE);
        ShowLink(*this, FALSE);
    }
    if (m_strID.IsEmpty())
        EnableControl(*this, IDC_DUP_DETAILS, FALSE);
}

void CDupAction::OnFind() {
    UpdateData(TRUE);
    if (m_strID.IsEmpty())
        return;
    EnableControl(*this, IDC_DUP_DETAILS, FALSE);
    ShowLink(*this, FALSE);
    m_strHeadline.Empty();
    m_strState.Empty();
    m_strDupStatus.Empty();
    m_original = nullptr;
    m_foundId.Empty();

    DeskpanesReported<bool>([&] {
        Search();
        return true;
    });

    EnableControl(*this, IDC_DUP_DETAILS, m_original != nullptr);
    UpdateData(FALSE);
}

void CDupAction::Search() {
    AdSessionPtr session = m_document != nullptr ? m_document->GetSession() : AdSessionPtr();
    if (!session || !m_record)
        return;
    AdEntityDef *type = m_record->GetEntityDef();
    const CString typed = m_strID;
    CUtils utils(session);

    AdEntityPtr found = Lookup([&] { return utils.GetEntity(type, typed); });
    CString foundId = found ? RecordId(found) : CString();
    if (!found) {
        CString full;
        found = Lookup([&] {
            m_document->ConstructID(full, typed);
            return ::GetEntity(session, type, full);
        });
        foundId = full;
    }
    if (!found) {
        CStringArray names;
        GetReqEntityDefNames(session, names);
        const CString ownType = type != nullptr ? type->GetName() : CString();
        for (INT_PTR i = 0; i < names.GetSize() && !found; ++i) {
            if (names[i] == ownType)
                continue;
            found = Lookup([&] {
                AdEntityDef *other = ::GetEntityDef(session, names[i]);
                return other != nullptr ? utils.GetEntity(other, typed) : AdEntityPtr();
            });
            if (found)
                foundId = RecordId(found);
        }
    }

    if (!found) {
        CString text;
        AfxFormatString1(text, IDS_RECORD_ID_NOT_FOUND, typed);
        AfxMessageBox(text, MB_OK);
        return;
    }
    m_strID = foundId;
    // The record's own id, or its database id typed as a number, names the record itself.
    const bool itself = m_strID == m_ownId || (found->GetDbId() == m_record->GetDbId() &&
                                               found->GetEntityDef() == m_record->GetEntityDef());
    if (itself) {
        AfxMessageBox(IDS_LINK_TO_ITSELF, MB_OK | MB_ICONSTOP);
        return;
    }

    m_strHeadline = FieldTextOrEmpty(found, L"headline");
    m_strState = FieldTextOrEmpty(found, L"state");
    if (found->IsDuplicate()) {
        AfxFormatString1(m_strDupStatus, IDS_RECORD_IS_DUPLICATE, found->GetOriginalId());
        ShowLink(*this, TRUE);
    } else {
        m_strDupStatus.LoadString(IDS_RECORD_NOT_DUPLICATE);
    }
    m_original = found;
    m_foundId = m_strID;
}

void CDupAction::OnLink() {
    if (!m_original || !m_original->IsDuplicate())
        return;
    m_strID = m_original->GetOriginalId();
    UpdateData(FALSE);
    OnFind();
}

void CDupAction::OnShowDetails() {
    CWaitCursor wait;
    if (m_original && m_document != nullptr)
        m_document->StartForm(m_original, m_record->GetEntityDef(), this);
}

void CDupAction::OnOK() {
    UpdateData(TRUE);
    CPRegistry settings;
    if (settings.PushDirectory(kFormsKey))
        settings.SetValue(kEditAfterMarkDup, static_cast<DWORD>(m_allowUpdate), 1);
    if (!m_original)
        OnFind();
    if (m_original) {
        EndDialog(IDOK);
        return;
    }
    if (m_strID.IsEmpty())
        AfxMessageBox(IDS_SPECIFY_RECORD_ID, MB_OK);
}

void CDupAction::OnHelp() { LMHelp::LMShowHelp(kHelpTopic); }

LRESULT CDupAction::OnCommandHelp(WPARAM, LPARAM) {
    LMHelp::LMShowHelp(kHelpTopic);
    return TRUE;
}
