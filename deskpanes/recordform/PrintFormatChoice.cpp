// The shared part of the two "Print Record Setup" windows (see PrintFormatChoice.h).
#include "PrintFormatChoice.h"

#include "CSelectWkspDlg.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdBucketMgr.h>
#include <AdMetadataMgr.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>

#include <memory>

namespace {

// Keeps, for a record type and an owner, a small stored association whose text names a report
// format as "path;id". The handlers look the association up again before they act, write or delete
// it at once, and finish through SetupUI, which reads it back into the controls. The record type,
// the public flag, the last association found and its path are shared by all these steps, so a
// change of type or flag must be followed by SetupUI. Choosing goes through a picker, and editing
// fetches the format item behind the id.
constexpr const wchar_t *kPickerHelpTopic = L"lm_native_client/select_report_format_dialog.htm";

CString FormattedChoice(UINT id, const wchar_t *first, const wchar_t *second = nullptr) {
    CString text;
    if (second == nullptr)
        AfxFormatString1(text, id, first);
    else
        AfxFormatString2(text, id, first, second);
    return text;
}

} // namespace

// With page set, an empty choice in the picker is reported and SetupUI ends by writing the
// exchanged values back to the window.
CPrintFormatChoice::CPrintFormatChoice(const PrintFormatControls &controls, bool page)
    : m_controls(controls), m_page(page) {}

void CPrintFormatChoice::Exchange(CDataExchange *pDX) {
    DDX_Control(pDX, m_controls.recordTypeList, m_recordTypeList);
    DDX_Check(pDX, m_controls.publicBox, m_public);
}

// Owner 0 stands for the public association, else the session user's id, for example 12. Lookup
// and creation both use it, so they address the same association.
long CPrintFormatChoice::Owner() const { return m_public ? 0 : m_session->GetSessionUserId(); }

CString CPrintFormatChoice::RecordTypeName() const {
    return m_recordType != nullptr ? m_recordType->GetName() : CString();
}

void CPrintFormatChoice::Enable(int id, BOOL enable) {
    if (CWnd *control = m_window != nullptr ? m_window->GetDlgItem(id) : nullptr)
        control->EnableWindow(enable);
}

// Lists families, state-based and stateless types that have a name. The result tells whether the
// list has entries, not whether a type is current: a named type becomes current even when the list
// lacks it.
BOOL CPrintFormatChoice::FillRecordTypes(AdEntityDef *named) {
    AdEntityDefSetPtr defs = AdMetadataMgr::Get(m_session)->GetEntityDefsAndFamilies();
    for (int index = 0; defs && index < defs->GetLength(); ++index) {
        AdEntityDef *def = defs->GetItem(index);
        const AdEntityType_t type = def->GetType();
        const bool printable =
            def->IsFamily() || type == AD_STATE_BASED_TYPE || type == AD_STATELESS_TYPE;
        const CString name = def->GetName();
        if (!printable || name.IsEmpty())
            continue;
        const int entry = m_recordTypeList.AddString(name);
        // The entry index returned by AddString is used because a sorted list may place the name
        // anywhere. OnSelchangeRecordtype reads this pointer back as the record type.
        if (entry >= 0)
            m_recordTypeList.SetItemDataPtr(entry, def);
    }
    if (named != nullptr) {
        const int entry = m_recordTypeList.FindStringExact(-1, named->GetName());
        if (entry >= 0) {
            m_recordTypeList.SetCurSel(entry);
            m_recordTypeList.EnableWindow(FALSE);
        }
        m_recordType = named;
    } else if (m_recordTypeList.GetCount() > 0) {
        m_recordTypeList.SetCurSel(0);
        m_recordType = static_cast<AdEntityDef *>(m_recordTypeList.GetItemDataPtr(0));
    }
    return m_recordTypeList.GetCount() > 0;
}

// Splits at the first semicolon: "Team/Summary;42" gives the path "Team/Summary", id 42 and TRUE.
// "Team/Summary" alone gives id 0 and FALSE, and "Team/Summary;42x" is FALSE as well because text
// follows the number. The path is filled in each case, so callers can still name a format whose id
// is unusable.
BOOL CPrintFormatChoice::SplitText(const CString &text, CString &path, long &id) {
    const int semicolon = text.Find(L';');
    if (semicolon < 0) {
        path = text;
        id = 0;
        return FALSE;
    }
    path = text.Left(semicolon);
    const CString number = text.Mid(semicolon + 1);
    wchar_t *end = nullptr;
    id = wcstol(number, &end, 10);
    return !number.IsEmpty() && end != nullptr && *end == L'\0' && id > 0;
}

// An id that belongs to an item of another type gives null, just like an id with no item, so
// callers need a single test.
AdBucketPtr CPrintFormatChoice::FormatItem(long id) const {
    return DeskpanesSilent<AdBucketPtr>([&] {
        AdBucketPtr item = AdBucketMgr(m_session).GetBucket(id);
        return item && item->GetType() == AD_BUCKET_TYPE_REPORT_FORMAT ? item : AdBucketPtr();
    });
}

// Replaces m_currentBucket with each lookup, with null when there is no association;
// OnModifyPrintFormat relies on that member afterwards.
AdBucketPtr CPrintFormatChoice::GetCurrentReportFormatIDBucket() {
    m_currentBucket =
        AdBucketMgr(m_session).GetFavoritesBucket(m_recordType, Owner(), kAssociationSubtype);
    return m_currentBucket;
}

AdBucketPtr CPrintFormatChoice::GetCurrentReportFormatBucket() {
    AdBucketPtr association = GetCurrentReportFormatIDBucket();
    if (!association)
        return AdBucketPtr();
    CString path;
    long id = 0;
    // A text without its id names no item that can be fetched: the format counts as missing.
    const BOOL complete = SplitText(association->GetString(), path, id);
    // Stored even when the item turns out to be missing, so the question in OnModifyPrintFormat
    // can name the lost format.
    m_formatPath = path;
    return complete ? FormatItem(id) : AdBucketPtr();
}

void CPrintFormatChoice::SetupUI() {
    if (m_window == nullptr)
        return;
    if (m_recordType == nullptr) {
        // Nothing in the schema can be printed with a format: nothing to associate.
        m_window->SetDlgItemText(m_controls.message,
                                 DeskpanesText(IDS_PRINT_FORMAT_NO_RECORD_TYPE));
        m_window->SetDlgItemText(m_controls.instruction, L"");
        for (int id : {m_controls.associate, m_controls.undo, m_controls.editFormat,
                       m_controls.publicBox, m_controls.recordTypeList})
            Enable(id, FALSE);
        return;
    }
    const CString typeName = RecordTypeName();
    // The association is read anew on each refresh, so the controls follow a changed record type,
    // public flag or stored text.
    if (AdBucketPtr association = GetCurrentReportFormatIDBucket()) {
        CString path;
        long id = 0;
        // The result is ignored on purpose of display: a text without a usable id still shows its
        // path and leaves Edit and Undo enabled.
        SplitText(association->GetString(), path, id);
        m_formatPath = path;
        m_window->SetDlgItemText(m_controls.message, FormattedChoice(IDS_PRINT_FORMAT_ASSOCIATED,
                                                                     m_formatPath, typeName));
        Enable(m_controls.editFormat, TRUE);
        Enable(m_controls.undo, TRUE);
    } else {
        m_window->SetDlgItemText(m_controls.message,
                                 FormattedChoice(IDS_PRINT_FORMAT_NONE, typeName));
        Enable(m_controls.editFormat, FALSE);
        Enable(m_controls.undo, FALSE);
    }
    m_window->SetDlgItemText(m_controls.instruction,
                             FormattedChoice(IDS_PRINT_FORMAT_INSTRUCTION, typeName));
    if (m_page)
        m_window->UpdateData(FALSE);
}

// Asks before replacing an existing association. The question is kept out of SelectFormat because
// OnModifyPrintFormat calls that directly, after a question of its own.
BOOL CPrintFormatChoice::OnSelectFormat() {
    if (m_recordType == nullptr)
        return FALSE;
    if (GetCurrentReportFormatIDBucket() &&
        AfxMessageBox(IDS_PRINT_FORMAT_REPLACE, MB_YESNO | MB_ICONQUESTION) == IDNO)
        return FALSE;
    return SelectFormat();
}

BOOL CPrintFormatChoice::SelectFormat() {
    if (m_recordType == nullptr)
        return FALSE;
    CString path;
    long id = 0;
    // The chosen item may be gone by the time it is written (deleted elsewhere): the person is
    // told and may choose again, and nothing pointing at it is written.
    for (;;) {
        CSelectWkspDlg picker(m_session, DeskpanesText(IDS_SELECT_REPORT_FORMAT_TITLE),
                              m_recordType, CDisplayWkspTree::REPORT_FORMATS, nullptr);
        picker.SetHelpID(kPickerHelpTopic);
        if (picker.DoModal() != IDOK)
            return FALSE;
        path = picker.GetSelectedName();
        id = picker.GetID();
        if (path.IsEmpty()) {
            if (m_page)
                AfxMessageBox(IDS_PRINT_FORMAT_NOTHING_CHOSEN, MB_OK);
            return FALSE;
        }
        // Checked before anything is written, so an item that is gone or is no report format leads
        // to the question below and, on Yes, to a new picker.
        if (FormatItem(id))
            break;
        if (AfxMessageBox(FormattedChoice(IDS_PRINT_FORMAT_NOT_LOADED, path, RecordTypeName()),
                          MB_YESNO | MB_ICONQUESTION) == IDNO)
            return FALSE;
    }
    // Looked up after the picker closes. An existing association is reused and gets new text; one
    // is built when none is found for this type and owner.
    AdBucketPtr association = GetCurrentReportFormatIDBucket();
    if (!association) {
        CString name;
        // For example "Defect,12" for user 12. The name carries the user's id for a public
        // association too; the owner is passed separately.
        name.Format(L"%s,%d", static_cast<LPCTSTR>(RecordTypeName()),
                    static_cast<int>(m_session->GetSessionUserId()));
        association = BuildBucket(m_session, Owner(), name, AD_BUCKET_TYPE_ENTITYDEF_SETTING,
                                  kAssociationSubtype, AdBucketPtr(), m_recordType, nullptr, 0);
    }
    CString text;
    // This must stay in the form SplitText reads: path "Team/Summary" and id 42 become
    // "Team/Summary;42".
    text.Format(L"%s;%d", static_cast<LPCTSTR>(path), static_cast<int>(id));
    association->SetString(text);
    association->SetPackageOwnershipToUser();
    association->Update();
    m_currentBucket = association;
    m_formatPath = path;
    SetupUI();
    return TRUE;
}

// TRUE when an association was there to delete. If it has gone meanwhile the result is FALSE, but
// the controls are still refreshed.
BOOL CPrintFormatChoice::OnDeleteFormat() {
    if (m_recordType == nullptr)
        return FALSE;
    if (AfxMessageBox(FormattedChoice(IDS_PRINT_FORMAT_UNDO, m_formatPath, RecordTypeName()),
                      MB_YESNO | MB_ICONQUESTION) == IDNO)
        return FALSE;
    // Looked up again: the association may have changed since the window last showed it.
    AdBucketPtr association = GetCurrentReportFormatIDBucket();
    const BOOL deleted = association ? TRUE : FALSE;
    if (association)
        AdBucketMgr(m_session).DeleteBucket(association);
    m_currentBucket = AdBucketPtr();
    SetupUI();
    return deleted;
}

// Opens the associated format for editing, or offers a new choice when its item cannot be fetched.
// TRUE means that the format was defined or a new association was written on the way.
BOOL CPrintFormatChoice::OnModifyPrintFormat() {
    if (m_recordType == nullptr)
        return FALSE;
    BOOL selected = FALSE;
    AdBucketPtr formatItem = GetCurrentReportFormatBucket();
    if (!formatItem) {
        if (AfxMessageBox(
                FormattedChoice(IDS_PRINT_FORMAT_NOT_LOADED, m_formatPath, RecordTypeName()),
                MB_YESNO | MB_ICONQUESTION) == IDNO)
            return FALSE;
        selected = SelectFormat();
        // SelectFormat reports only success, so the item is fetched again; this also renews
        // m_currentBucket and m_formatPath, used below. After a cancelled picker the item is still
        // missing and FALSE is returned.
        formatItem = GetCurrentReportFormatBucket();
        if (!formatItem)
            return selected;
    }
    // The format object is this command's: the report format dialog may replace it (freeing the
    // one it replaced), and what it hands back is freed here.
    std::unique_ptr<CReportFormat> owned(GetReportFormat(formatItem));
    CString path = m_formatPath;
    long id = formatItem->GetDbId();
    if (m_currentBucket) {
        CString textPath;
        long textId = 0;
        // The path and id in the association's text take precedence over the values set above when
        // the text splits completely.
        if (SplitText(m_currentBucket->GetString(), textPath, textId)) {
            path = textPath;
            id = textId;
        }
    }
    // Ownership is given up for the call, since a format freed by the dialog would otherwise be
    // freed a second time here. Both the normal and the throwing path take back whatever pointer
    // is current afterwards.
    CReportFormat *format = owned.release();
    int defined = 0;
    try {
        defined = CUtils(m_session).DefineReportFormat(path, format, id, 1);
    } catch (...) {
        owned.reset(format);
        throw;
    }
    owned.reset(format);
    return defined != 0 || selected;
}

void CPrintFormatChoice::OnSelchangeRecordtype() {
    const int selected = m_recordTypeList.GetCurSel();
    // Without a selection GetCurSel is negative and the previous record type stays current.
    if (selected >= 0)
        m_recordType = static_cast<AdEntityDef *>(m_recordTypeList.GetItemDataPtr(selected));
    SetupUI();
}

void CPrintFormatChoice::OnPublic() {
    // Brings the check box into m_public first, because SetupUI looks up the association through
    // Owner(). In the other order the controls would show the association of the previous setting.
    if (m_window != nullptr)
        m_window->UpdateData(TRUE);
    SetupUI();
}
