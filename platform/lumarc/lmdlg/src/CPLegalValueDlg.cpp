// The legal-value chooser (CPLegalValueDlg.h).
#include "CPLegalValueDlg.h"

#include "LmdlgStrings.h"

#include <AdActionDef.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <lumarc/mfc/resource_strings.h>

#include <algorithm>

namespace {

// The field's legal values in their defined order: a state field's states, else its choice list.
std::vector<CString> LegalValues(const AdFieldPath &path) {
    std::vector<CString> values;
    AdFieldDef *field = path.GetFieldDef();
    if (field == nullptr)
        return values;
    if (field->GetFieldType() == AD_FIELD_STATE) {
        if (AdEntityDef *type = field->GetEntityDef()) {
            AdStateDefSetPtr states = type->GetStateDefs();
            for (int i = 0; i < states->GetLength(); ++i)
                values.push_back(states->GetItem(i)->GetName());
        }
        // A state field returns here even when it has no record type, with an empty list; it does
        // not fall back to a choice list.
        return values;
    }
    CStringArray choices;
    field->GetChoiceList(choices);
    for (INT_PTR i = 0; i < choices.GetSize(); ++i)
        values.push_back(choices[i]);
    return values;
}

bool Holds(const std::vector<CString> &values, const CString &value) {
    // CString's == is case-sensitive, so "open" and "Open" count as two values.
    return std::find(values.begin(), values.end(), value) != values.end();
}

} // namespace

CPLegalValueDlg::CPLegalValueDlg(CWnd *parent, AdFieldFilter *filter, AdFieldPath *path)
    : CDialog(LMDLG_IDD_LEGAL_VALUES, parent), m_filter(filter), m_path(path) {}

CPLegalValueDlg::~CPLegalValueDlg() = default;

INT_PTR CPLegalValueDlg::DoModal() {
    // Checked before any window exists, because OnInitDialog and OnOK dereference both pointers
    // without a test.
    if (m_filter == nullptr || m_path == nullptr)
        return IDCANCEL;
    return CDialog::DoModal() == IDOK ? IDOK : IDCANCEL;
}

BOOL CPLegalValueDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    try {
        // Replaces the whole vector, so values from an earlier opening do not linger.
        m_values = LegalValues(*m_path);
        CString caption;
        AfxFormatString1(caption, LMDLG_IDS_LEGAL_VALUES_CAPTION, m_path->GetName());
        SetWindowText(caption);
    } catch (CException *failure) {
        // Without the field's definition there is nothing to offer: the person reads why.
        failure->ReportError(MB_OK | MB_ICONSTOP);
        failure->Delete();
        // Ends the dialog from within its own initialisation, so DoModal answers IDCANCEL and the
        // comparison is not touched.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    const CStringArray &held = m_filter->GetValues();
    // Holds searches the list as it grows, so a value held twice is added once. Legal values Open
    // and Closed with Closed, Retired and Retired held give Open, Closed, Retired.
    for (INT_PTR i = 0; i < held.GetSize(); ++i)
        if (!Holds(m_values, held[i]))
            m_values.push_back(held[i]);
    HWND list = ::GetDlgItem(m_hWnd, LMDLG_IDC_LEGAL_VALUES_LIST);
    for (size_t i = 0; i < m_values.size(); ++i) {
        ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_values[i].GetString()));
        bool chosen = false;
        // Compares with the held values rather than the legal ones, so both legal and no longer
        // legal values of the comparison start out chosen. The LB_SETSEL below needs a
        // multiple-selection list that keeps insertion order, since i indexes m_values and the
        // list alike.
        for (INT_PTR k = 0; k < held.GetSize() && !chosen; ++k)
            chosen = held[k] == m_values[i];
        if (chosen)
            ::SendMessageW(list, LB_SETSEL, TRUE, static_cast<LPARAM>(i));
    }
    return TRUE;
}

void CPLegalValueDlg::OnOK() {
    HWND list = ::GetDlgItem(m_hWnd, LMDLG_IDC_LEGAL_VALUES_LIST);
    std::vector<CString> chosen;
    // LB_GETSEL gives a positive number for a chosen entry, 0 for one not chosen and -1 on error,
    // so an error counts as not chosen.
    for (size_t i = 0; i < m_values.size(); ++i)
        if (::SendMessageW(list, LB_GETSEL, i, 0) > 0)
            chosen.push_back(m_values[i]);
    // Has to come before ClearValues: a refused OK then leaves the comparison with the values it
    // had.
    if (chosen.empty()) {
        AfxMessageBox(LMDLG_IDS_CHOOSE_A_VALUE, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // The choices were copied out of the list first, so clearing loses nothing still needed. The
    // comparison ends up with its values in list order: held Closed, Open with both still chosen
    // from Open, Closed is stored as Open, Closed.
    m_filter->ClearValues();
    for (const CString &value : chosen)
        m_filter->AddValue(value);
    EndDialog(IDOK);
}
