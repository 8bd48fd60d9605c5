// The prompt dialog of queries with prompted comparisons: one label and edit per comparison,
// made when the dialog opens, checked through the result set before any value is given to it.
#include "CPPromptQueryDlg.h"

#include <AdFieldDef.h>
#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

#include <string>

namespace {

// The separator of several values in one edit.
constexpr wchar_t kSeparator = L';';

// Where the made controls go: the headless dialog needs distinct rectangles, not a layout.
constexpr int kRowTop = 40;
constexpr int kRowHeight = 24;
constexpr int kLabelWidth = 150;
constexpr int kEditWidth = 220;

bool TakesOneValue(AdCompOp_t op) {
    int least = 1;
    BOOL more = FALSE;
    AdCompOpValueCount(op, least, more);
    return least <= 1 && !more;
}

// The values of an edit's text: the whole text for a comparison of one value, else the
// ";"-separated parts; blanks around a value dropped, empty parts left out.
void SplitValues(const CString &text, AdCompOp_t op, CStringArray &values) {
    values.RemoveAll();
    std::wstring whole(text.GetString());
    size_t start = 0;
    while (start <= whole.size()) {
        size_t end = TakesOneValue(op) ? std::wstring::npos : whole.find(kSeparator, start);
        CString part(whole.substr(start, end == std::wstring::npos ? end : end - start).c_str());
        part.Trim();
        if (!part.IsEmpty())
            values.Add(part);
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
}

CString JoinValues(const CStringArray &values) {
    CString text;
    for (INT_PTR i = 0; i < values.GetSize(); ++i)
        text += (i ? L"; " : L"") + values[i];
    return text;
}

// The label of a comparison: its prompt, else its field's name.
CString LabelOf(const AdFieldFilter &filter) {
    CString label = filter.GetPrompt();
    label.Trim();
    if (label.IsEmpty() && filter.GetFieldPath())
        label = filter.GetFieldPath()->GetName();
    return label;
}

// A refused entry: the person reads why (the exception's own text) and is sent back to it.
void TellRefusal(CException *refusal) {
    refusal->ReportError(MB_OK | MB_ICONEXCLAMATION);
    refusal->Delete();
}

} // namespace

BEGIN_MESSAGE_MAP(CPPromptQueryDlg, CDialog)
ON_COMMAND(ID_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CPPromptQueryDlg::CPPromptQueryDlg(AdResultSetPtr resultSet, CWnd *parent)
    : CDialog(LMDLG_IDD_PROMPT_QUERY, parent), m_resultSet(resultSet) {}

CPPromptQueryDlg::~CPPromptQueryDlg() = default;

INT_PTR CPPromptQueryDlg::DoModal() {
    if (m_resultSet == nullptr)
        return IDCANCEL;
    m_filters = m_resultSet->GetPromptedFilters();
    if (m_filters.size() > static_cast<size_t>(LMDLG_PROMPT_MAX_FILTERS))
        m_filters.resize(static_cast<size_t>(LMDLG_PROMPT_MAX_FILTERS));
    if (m_filters.empty())
        return IDOK;
    m_texts.clear();
    for (const AdFieldFilter *filter : m_filters) {
        CStringArray values;
        m_resultSet->GetPromptedValue(filter, values);
        m_texts.push_back(JoinValues(values));
    }
    INT_PTR result = CDialog::DoModal();
    return result == IDOK ? IDOK : IDCANCEL;
}

BOOL CPPromptQueryDlg::OnInitDialog() {
    HWND previous = ::GetDlgItem(m_hWnd, LMDLG_IDC_PROMPT_INTRO);
    HINSTANCE instance = AfxGetInstanceHandle();
    HWND firstEdit = nullptr;
    for (size_t i = 0; i < m_filters.size(); ++i) {
        int row = kRowTop + static_cast<int>(i) * kRowHeight;
        int offset = static_cast<int>(i);
        HWND label = ::CreateWindowExW(
            0, L"Static", LabelOf(*m_filters[i]).GetString(), WS_CHILD | WS_VISIBLE, 10, row,
            kLabelWidth, kRowHeight - 4, m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(LMDLG_IDC_PROMPT_FIRST_LABEL + offset)),
            instance, nullptr);
        HWND edit = ::CreateWindowExW(
            0, L"Edit", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL,
            20 + kLabelWidth, row, kEditWidth, kRowHeight - 4, m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(LMDLG_IDC_PROMPT_FIRST_EDIT + offset)),
            instance, nullptr);
        if (label == nullptr || edit == nullptr) {
            // Without its entries the dialog cannot ask: it ends as cancelled.
            EndDialog(IDCANCEL);
            return FALSE;
        }
        // Tab order: each pair right after the one before, all ahead of the buttons.
        ::SetWindowPos(label, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ::SetWindowPos(edit, label, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = edit;
        if (firstEdit == nullptr)
            firstEdit = edit;
    }
    CDialog::OnInitDialog();
    // The person starts typing in the first entry.
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(firstEdit), TRUE);
    return FALSE;
}

void CPPromptQueryDlg::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    for (size_t i = 0; i < m_texts.size(); ++i)
        DDX_Text(pDX, LMDLG_IDC_PROMPT_FIRST_EDIT + static_cast<int>(i), m_texts[i]);
}

void CPPromptQueryDlg::OnOK() {
    if (!UpdateData(TRUE))
        return;
    // Every entry is checked before any is given, so a refusal leaves the result set as it was.
    std::vector<CStringArray> answers(m_filters.size());
    for (size_t i = 0; i < m_filters.size(); ++i) {
        SplitValues(m_texts[i], m_filters[i]->GetCompOp(), answers[i]);
        try {
            m_resultSet->CheckPromptedValue(m_filters[i], answers[i]);
        } catch (CException *refusal) {
            TellRefusal(refusal);
            HWND edit = ::GetDlgItem(m_hWnd, LMDLG_IDC_PROMPT_FIRST_EDIT + static_cast<int>(i));
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
            ::SendMessageW(edit, EM_SETSEL, 0, -1);
            return;
        }
    }
    for (size_t i = 0; i < m_filters.size(); ++i)
        m_resultSet->SetPromptedValue(m_filters[i], answers[i]);
    EndDialog(IDOK);
}

LRESULT CPPromptQueryDlg::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
