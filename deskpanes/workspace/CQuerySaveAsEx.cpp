// The save-as dialog with its folder tree (see CQuerySaveAsEx.h).
#include "CQuerySaveAsEx.h"

#include "CPBuckets.h"
#include "CQuerySaveAs.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <AdBucketMgr.h>
#include <AdFolder.h>
#include <AdMetadataFunctions.h>
#include <LMHelp.h>

namespace {

// Lets a person pick a folder in a tree, type a name and store a query definition there. Opening
// the dialog builds the folder tree, filtered by the query's record type. OK then checks folder,
// name and write access in turn, and either creates a new item or, after a Yes, writes into the
// existing item of that name. The chosen folder id and the path are set once the store has
// succeeded, so they mean something after IDOK. The static Save needs no dialog and goes straight
// from a path to the stored item.
constexpr wchar_t kSaveAsHelpTopic[] = L"lm_native_client/default_topic.htm";

// The picker's filter for a query: its record type, or the family of that name.
AdEntityDef *RecordTypeOf(const AdSessionPtr &session, const AdQueryDefPtr &queryDef) {
    if (!session || !queryDef)
        return nullptr;
    // Both lookups are silent: a query whose type cannot be found gives null, and the tree is then
    // built with a null record type instead of the dialog failing.
    AdEntityDef *primary =
        DeskpanesSilent<AdEntityDef *>([&] { return queryDef->GetPrimaryEntity(); });
    if (primary == nullptr)
        return nullptr;
    const CString name = primary->GetName();
    AdEntityDef *recordType =
        DeskpanesSilent<AdEntityDef *>([&] { return GetEntityDef(session, name); });
    if (recordType == nullptr)
        recordType =
            DeskpanesSilent<AdEntityDef *>([&] { return GetEntityDefFamily(session, name); });
    return recordType;
}

} // namespace

IMPLEMENT_DYNAMIC(CQuerySaveAsEx, CDialog)

BEGIN_MESSAGE_MAP(CQuerySaveAsEx, CDialog)
ON_BN_CLICKED(CQuerySaveAsEx::IDC_SAVEAS_HELP, OnHelpButton)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

CQuerySaveAsEx::CQuerySaveAsEx(AdSessionPtr session, AdQueryDefPtr queryDef, CString &label,
                               CWnd *parent)
    : CDialog(IDD, parent), m_label(label), m_queryDef(queryDef), m_session(session) {}

CQuerySaveAsEx::~CQuerySaveAsEx() = default;

void CQuerySaveAsEx::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SAVEAS_LABEL, m_label);
    DDX_Text(pDX, IDC_SAVEAS_NAME, m_name);
    // Must directly follow the DDX_Text of the same field, because MFC ties the check to the last
    // control exchanged. When the dialog is filled it also limits what the edit accepts.
    DDV_MaxChars(pDX, m_name, kMaxNameLength);
}

BOOL CQuerySaveAsEx::OnInitDialog() {
    CDialog::OnInitDialog();
    // The tree object has to exist before it takes over the dialog's control, and it gets its
    // session before InitTree fills it.
    m_tree = std::make_unique<CDisplayWkspTree>(RecordTypeOf(m_session, m_queryDef),
                                                CDisplayWkspTree::FOLDERS_ONLY);
    m_tree->SubclassDlgItem(IDC_SAVEAS_FOLDERS, this);
    m_tree->SetSession(m_session);
    m_tree->LoadBitmaps();
    m_tree->InitTree(1);
    return TRUE;
}

void CQuerySaveAsEx::OnOK() {
    if (!m_queryDef || !m_session) {
        EndDialog(IDCANCEL);
        return;
    }
    const long folderId = m_tree ? m_tree->GetSelectedBucketID() : 0;
    if (folderId == 0) {
        AfxMessageBox(IDS_SELECT_SAVE_FOLDER);
        return;
    }
    if (!UpdateData(TRUE))
        return;
    // Trimmed before the checks, so a name of blanks counts as empty and the name is compared and
    // stored without outer spaces.
    m_name.Trim();
    if (m_name.IsEmpty()) {
        AfxMessageBox(IDS_SAVEAS_EMPTY_NAME);
        return;
    }
    CPBuckets buckets(m_session);
    if (!buckets.CheckItemName(m_name))
        return;
    AdBucketPtr folder = buckets.GetBucket(folderId);
    if (!folder) {
        // The folder has gone meanwhile: the person chooses again.
        AfxMessageBox(IDS_SELECT_SAVE_FOLDER);
        return;
    }
    const bool writable = DeskpanesReported<bool>([&] {
        AdFolderPtr asFolder = AdFolder::GetFolderFromBucket(folder);
        return asFolder && asFolder->IsWritable();
    });
    if (!writable) {
        AfxMessageBox(IDS_NO_PUBLIC_PRIVILEGES);
        return;
    }
    const CString folderName = folder->GetName();
    // Despite its name the call gives the id of the item that already has the name, and 0 when the
    // name is free.
    if (long existing = buckets.IsNameUnique(folder, m_name)) {
        if (!CQuerySaveAs::AskOverwrite(m_name, folderName))
            return;
        if (!ReplaceExisting(existing, m_name, folderName))
            return;
    } else {
        // Works on a copy, so a refused store leaves the typed name as it was for the next try.
        CString name = m_name;
        if (!buckets.BuildQueryBucket(folderId, name, m_queryDef->IsChart(), m_queryDef))
            return;
        m_name = name;
    }
    m_selectedBucketId = folderId;
    m_queryPath = m_tree->GetSelectedFolderPath() + L"/" + m_name;
    EndDialog(IDOK);
}

BOOL CQuerySaveAsEx::ReplaceExisting(long existingId, const CString &name,
                                     const CString &folderName) {
    CPBuckets buckets(m_session);
    AdBucketPtr item = buckets.GetBucket(existingId);
    if (!item)
        return FALSE;
    // A chart and a plain query are different kinds here: a chart definition does not go into a
    // query item of the same name, nor the reverse.
    const int wanted = m_queryDef->IsChart() ? AD_BUCKET_TYPE_CHART : AD_BUCKET_TYPE_QUERY;
    if (item->GetType() != wanted) {
        CString refusal;
        AfxFormatString2(refusal, IDS_CANNOT_REPLACE_KIND, name, folderName);
        AfxMessageBox(refusal);
        return FALSE;
    }
    if (!CPBuckets::WriteQueryDef(item, m_queryDef))
        return FALSE;
    // The existing item keeps its own name, so the path built by OnOK uses that name rather than
    // the typed one.
    m_name = item->GetName();
    return TRUE;
}

int CQuerySaveAsEx::Save(AdQueryDefPtr queryDef, CString &recordTypeName, CString &path) {
    if (!queryDef)
        return 0;
    // An exception from any step, the store included, ends here as 0; 1 is reached when
    // StoreQueryDef returns normally.
    return DeskpanesSilent<int>([&] {
        AdSessionPtr session = queryDef->GetSession();
        AdBucketPtr item = AdBucketMgr(session).GetBucketFromPath(
            path, L"AD_BUCKET_QUERY", recordTypeName, session->GetSessionUserId());
        if (!item)
            return 0;
        CPBuckets::StoreQueryDef(item, queryDef);
        return 1;
    });
}

void CQuerySaveAsEx::OnHelpButton() { LMHelp::LMShowHelp(kSaveAsHelpTopic); }

LRESULT CQuerySaveAsEx::OnCommandHelp(WPARAM, LPARAM) {
    return LMHelp::LMShowHelp(kSaveAsHelpTopic);
}
