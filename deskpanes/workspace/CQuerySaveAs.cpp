// The name check of an item stored for the first time, and the replacing of an existing item of
// that name in place (see CQuerySaveAs.h).
#include "CQuerySaveAs.h"

#include "CPBuckets.h"
#include "CPTreeNode.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <LMHelp.h>
#include <lumarc/mfc/message_map.h>

namespace {

// Shows `message` with its two inserts in an OK box.
void Tell(UINT message, const CString &first, const CString &second) {
    CString text;
    AfxFormatString2(text, message, first, second);
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

BOOL CQuerySaveAs::AskOverwrite(const CString &name, const CString &folderName) {
    CString question;
    AfxFormatString2(question, IDS_QUERY_EXISTS, name, folderName);
    CString overwrite;
    overwrite.LoadString(IDS_OVERWRITE_QUESTION);
    return AfxMessageBox(question + overwrite, MB_YESNO) == IDYES;
}

BEGIN_MESSAGE_MAP(CQuerySaveAs, CDialog)
ON_COMMAND(IDC_SAVE_AS_HELP, OnHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CQuerySaveAs::CQuerySaveAs(AdSessionPtr session, AdBucketPtr item, CString &label, CWnd *parent,
                           CPTreeNode *saving, CWkspTree *tree)
    : CDialog(IDD_QUERY_SAVE_AS, parent), m_strLabel(label), m_item(item), m_pSaving(saving),
      m_session(session), m_pTree(tree) {}

BOOL CQuerySaveAs::OnInitDialog() {
    m_replacedBucketId = 0;
    CDialog::OnInitDialog();
    SendDlgItemMessage(IDC_SAVE_AS_NAME, EM_LIMITTEXT, kNameLimit, 0);
    return TRUE;
}

void CQuerySaveAs::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAVE_AS_LABEL, m_strLabel);
    DDX_Text(pDX, IDC_SAVE_AS_NAME, m_strName);
}

bool CQuerySaveAs::IsNameAcceptable() {
    if (m_strName.IsEmpty()) {
        AfxMessageBox(IDS_NAME_EMPTY, MB_OK);
        return false;
    }
    return CPBuckets(m_session).CheckItemName(m_strName) != FALSE;
}

void CQuerySaveAs::OnOK() {
    if (!UpdateData(TRUE))
        return;
    m_strName.Trim();
    if (!IsNameAcceptable() || !m_item)
        return;
    CPBuckets buckets(m_session);
    AdBucketPtr folder = DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr parent = m_item->GetParent();
        return parent ? parent : m_item;
    });
    if (!folder)
        return;
    const long existing = buckets.IsNameUnique(folder, m_strName);
    if (existing != 0) {
        ReplaceExisting(folder, existing);
        return;
    }
    EndDialog(IDOK);
}

void CQuerySaveAs::ReplaceExisting(AdBucketPtr folder, long existingId) {
    const CString folderName = DeskpanesReported<CString>([&] { return folder->GetName(); });
    const bool itself = m_pSaving != nullptr && m_pSaving->GetBucketID() == existingId;
    AdBucketPtr existing;
    if (!itself) {
        if (m_pSaving == nullptr) {
            Tell(IDS_NOTHING_TO_REPLACE_WITH, m_strName, folderName);
            return;
        }
        // Only an item of the same kind is replaced; a folder never is (nor what it holds).
        existing = CPBuckets(m_session).GetBucket(existingId);
        if (!existing)
            return;
        const int kind = DeskpanesReported<int>([&] { return existing->GetType(); });
        if (dynamic_cast<CPTreeLeaf *>(m_pSaving) == nullptr || kind == AD_BUCKET_TYPE_FOLDER ||
            static_cast<unsigned long>(kind) != m_pSaving->GetType()) {
            Tell(IDS_CANNOT_REPLACE_KIND, m_strName, folderName);
            return;
        }
    }
    if (!AskOverwrite(m_strName, folderName))
        return;
    if (itself) {
        // Saved where it is: the caller has nothing to add. A failed save (shown) stays open.
        if (m_pSaving->Save(0))
            EndDialog(IDCANCEL);
        return;
    }
    // The definition goes into the existing item, which keeps its id; a failure (shown by the
    // store) leaves that item as it was and the dialog open.
    if (!static_cast<CPTreeLeaf *>(m_pSaving)->StoreInto(existing))
        return;
    m_replacedBucketId = existingId;
    EndDialog(IDOK);
}

LRESULT CQuerySaveAs::OnCommandHelp(WPARAM, LPARAM) { return LMHelp::LMShowHelp(kHelpTopic); }
