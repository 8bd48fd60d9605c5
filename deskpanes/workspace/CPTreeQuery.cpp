// The query item (see CPTreeQuery.h).
#include "CPTreeQuery.h"

#include "CChartView.h"
#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"

#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/text.h>

#include <string>
#include <vector>

namespace {

constexpr unsigned long kChartKind = 2;
// Commands sent to a document opened for editing: the chart properties (also what a grid
// query's editing document shows first) and the run command after the chart definition.
constexpr UINT kCommandChartProperties = 33144;
constexpr UINT kCommandRunQuery = 33166;
// The length of the label buffer the host's query editor may write into.
constexpr int kEditLabelLength = 260;

LPCTSTR AsPath(CCmdTarget *item) { return reinterpret_cast<LPCTSTR>(item); }

} // namespace

// Counts a Run or Edit in progress; the outermost Run frees an item whose last document closed
// meanwhile, as its UM_CLOSE would have. Edit leaves that to the item's next close: its caller
// may still use the item.
class CPTreeQuery::Busy {
public:
    Busy(CPTreeQuery &item, bool mayFree) : m_item(item), m_mayFree(mayFree) { ++m_item.m_busy; }
    ~Busy() {
        if (--m_item.m_busy != 0 || !m_item.m_closePending || !m_mayFree)
            return;
        m_item.m_closePending = false;
        if (m_item.m_bucketId == 0 && m_item.m_hItem == nullptr &&
            deskpanes::FindItemDocument(m_item.ItemTemplate(), &m_item) == nullptr)
            delete &m_item;
    }
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    CPTreeQuery &m_item;
    bool m_mayFree;
};

IMPLEMENT_DYNAMIC(CPTreeQuery, CPTreeLeaf)

BEGIN_MESSAGE_MAP(CPTreeQuery, CPTreeLeaf)
ON_COMMAND_PEXTRA(UM_CLOSE, OnClose)
ON_COMMAND_PEXTRA(UM_GETQUERYDEF, OnGetQueryDef)
ON_COMMAND_PEXTRA(UM_GETCHARTDEF, OnGetChartDef)
ON_COMMAND_PEXTRA(UM_RUN, OnRun)
ON_COMMAND_PEXTRA(UM_SAVE, OnSave)
END_MESSAGE_MAP()

CPTreeQuery::CPTreeQuery(long bucketId, unsigned long kind) : m_kind(kind) {
    m_bucketId = bucketId;
    JoinOpenItems();
}

CPTreeQuery::CPTreeQuery(AdQueryDefPtr query, const wchar_t *name, int temporary,
                         unsigned long kind)
    : m_queryDef(query), m_temporary(temporary), m_kind(kind) {
    m_modified = temporary ? 0 : 1;
    if (name != nullptr && !CUtils::IsLeafListEmpty())
        m_name = CUtils::GetLeafList().MakeUniqueName(name);
    else if (name != nullptr)
        m_name = name;
    JoinOpenItems();
}

CPTreeQuery::CPTreeQuery(const CPTreeQuery &other)
    : m_temporary(other.m_temporary), m_run(other.m_run), m_kind(other.m_kind) {
    CopyNodeFields(other);
    m_new = other.m_new;
    if (other.m_queryDef) {
        AdSessionPtr session = GetSession();
        m_queryDef = DeskpanesReported<AdQueryDefPtr>(
            [&] { return CopyQueryDef(session, other.m_queryDef); });
    }
    JoinOpenItems();
}

CPTreeQuery::~CPTreeQuery() {
    // Out of the list first: nothing the closing documents set off finds a half-destroyed item.
    BeginDestruction();
    LeaveOpenItems();
    CloseDocuments();
    ReleaseQueryDef();
}

AdQueryDefPtr CPTreeQuery::GetQueryDef() {
    if (m_queryDef || m_bucketId == 0)
        return m_queryDef;
    AdSessionPtr session = GetSession();
    auto read = [&] {
        AdBucketPtr stored = ::GetBucket(session, m_bucketId);
        return stored ? stored->GetQueryDef() : AdQueryDefPtr();
    };
    m_queryDef = DeskpanesReadTwice<AdQueryDefPtr>(read, IDS_QUERY_INVALID);
    return m_queryDef;
}

AdChartDef *CPTreeQuery::GetChartDef() {
    AdQueryDefPtr query = GetQueryDef();
    return query ? query->GetChartDef() : nullptr;
}

CString CPTreeQuery::GetDisplayName() {
    if (m_hItem != nullptr && m_pWorkspaceTree != nullptr)
        return m_pWorkspaceTree->GetItemText(m_hItem);
    return GetName();
}

void CPTreeQuery::ReleaseQueryDef() {
    if (!m_queryDef)
        return;
    if (!m_shared) {
        AdSessionPtr session = GetSession();
        if (session)
            DeskpanesSilent<int>([&] {
                UnbuildQueryDef(session, m_queryDef);
                return 0;
            });
    }
    m_queryDef = nullptr;
    m_shared = false;
}

CDocTemplate *CPTreeQuery::ItemTemplate() const {
    return deskpanes::RequestTemplate(m_kind == kChartKind ? UM_GETCHARTTEMPLATE
                                                           : UM_GETGRIDTEMPLATE);
}

// ---- runnable tests ----

int CPTreeQuery::IsQueryRunnable(AdQueryDefPtr query) {
    if (!query)
        return 0;
    if (!query->GetDeclaredSQL().IsEmpty() || query->GetTrendType() != 0)
        return 1;
    for (int position = 1; position <= query->GetFieldCount(); ++position) {
        AdQueryFieldDef *field = query->GetField(position);
        if (field != nullptr && field->GetLabel() != L"dbid")
            return 1;
    }
    AfxMessageBox(IDS_QUERY_NO_FIELDS, MB_OK);
    return 0;
}

bool CPTreeQuery::IsRunnable(AdQueryDefPtr query) {
    if (m_kind == kChartKind)
        return CUtils(GetSession()).IsChartRunable(query) != 0;
    return IsQueryRunnable(query) != 0;
}

// ---- running ----

BOOL CPTreeQuery::Run(long temporary, int quiet, HWND) {
    Busy busy(*this, true);
    return RunSteps(temporary, quiet);
}

BOOL CPTreeQuery::RunSteps(long, int quiet) {
    CUtils utils(GetSession());
    AdQueryDefPtr query = GetQueryDef();
    if (!query)
        return FALSE;
    if (m_kind == kChartKind) {
        if (!utils.IsChartRunable(query)) {
            if (quiet || !utils.DefineChart(query, AdQueryDefPtr()))
                return FALSE;
            SetModified(TRUE);
        }
    } else if (!IsQueryRunnable(query)) {
        if (quiet)
            return FALSE;
        Edit(0);
        return TRUE;
    }

    CWaitCursor wait;
    if (m_queryDef && Requery(FALSE, FALSE))
        return TRUE;
    // A run inside a run (the new document's UM_RUN, or a person's while the first execution
    // is going on) only re-executes: a second document would be opened for the same item.
    if (m_opening != 0)
        return FALSE;
    CDocTemplate *docTemplate = ItemTemplate();
    if (docTemplate == nullptr)
        return FALSE;
    m_run = 1;
    ++m_opening;
    CDocument *opened = docTemplate->OpenDocumentFile(AsPath(this), FALSE);
    --m_opening;
    auto *document = DYNAMIC_DOWNCAST(CQueryDoc, opened);
    if (document == nullptr)
        return FALSE;

    // A chart document's view learns whether its item sits in the tree (a document without a
    // chart view skips the setting).
    if (document->IsKindOf(RUNTIME_CLASS(CChartDoc)))
        if (auto *view = static_cast<CChartView *>(document->GetView(RUNTIME_CLASS(CChartView))))
            if (CPChartObj *chart = view->GetChartObj())
                chart->SetInTree(m_temporary == 0 ? 1 : 0);

    CQueryDoc::ExecuteStatus status = document->GetExecutionStatus();
    if (status == CQueryDoc::Cancelled) {
        if (CView *view = document->GetView())
            if (CFrameWnd *frame = view->GetParentFrame())
                frame->DestroyWindow();
        return FALSE;
    }
    document->UpdateAllViews(nullptr, kHintOpened);
    document->SetFrameTab(status == CQueryDoc::Executed ? 0 : 1);
    return TRUE;
}

int CPTreeQuery::Requery(int refresh, int refreshOnly) {
    CWaitCursor wait;
    AdQueryDefPtr query = GetQueryDef();
    if (!query || !IsQueryRunnable(query))
        return FALSE;
    CQueryDoc *document = deskpanes::FindItemDocument(ItemTemplate(), this);
    if (document == nullptr)
        return FALSE;
    if (refresh) {
        document->UpdateAllViews(nullptr, kHintRefresh);
        if (refreshOnly)
            return TRUE;
    }
    CQueryDoc::ExecuteStatus status = document->ExecuteQuery(this);
    if (status == CQueryDoc::Cancelled)
        return TRUE;
    if (status == CQueryDoc::ExecutedWithoutChart || status == CQueryDoc::Executed)
        document->UpdateAllViews(nullptr, kHintRequeried);
    document->SetFrameTab(status == CQueryDoc::Executed ? 0 : 1);
    return TRUE;
}

// ---- editing ----

BOOL CPTreeQuery::Edit(unsigned) {
    Busy busy(*this, false);
    CWaitCursor wait;
    return EditSteps();
}

BOOL CPTreeQuery::EditSteps() {
    CUtils utils(GetSession());
    BOOL result = TRUE;
    UINT command = kCommandChartProperties;
    AdQueryDefPtr query = GetQueryDef();
    if (!query)
        return FALSE;
    if (m_kind == kChartKind && !utils.IsChartRunable(query)) {
        command = kCommandRunQuery;
        if (!utils.DefineChart(query, AdQueryDefPtr()))
            return FALSE;
        SetModified(TRUE);
    }
    CDocTemplate *docTemplate = ItemTemplate();
    CQueryDoc *document = deskpanes::FindItemDocument(docTemplate, this);
    if (document != nullptr) {
        result = 1;
    } else {
        if (m_kind != kChartKind && m_new) {
            // The host's query editor works on the definition in place before the document
            // opens; it may write the label back into the buffer.
            CWnd *main = AfxGetMainWnd();
            if (main == nullptr)
                return FALSE;
            std::vector<wchar_t> label(kEditLabelLength, L'\0');
            CString shown = GetDisplayName();
            wcsncpy(label.data(), shown, kEditLabelLength - 1);
            LRESULT answer =
                main->SendMessage(UM_EDITQUERYDEF, reinterpret_cast<WPARAM>(label.data()),
                                  reinterpret_cast<LPARAM>(&m_queryDef));
            if (answer == 0)
                return FALSE;
            result = static_cast<BOOL>(answer);
        }
        // The document opened for editing does not execute: its UM_RUN finds the run flag clear.
        m_run = 0;
        if (docTemplate != nullptr) {
            ++m_opening;
            CDocument *opened = docTemplate->OpenDocumentFile(AsPath(this), FALSE);
            --m_opening;
            document = DYNAMIC_DOWNCAST(CQueryDoc, opened);
            if (document != nullptr)
                document->UpdateAllViews(nullptr, kHintOpened);
        }
    }
    if (document != nullptr) {
        document->OnCmdMsg(command, 0, nullptr, nullptr);
        document->SetFrameTab(1);
    }
    m_new = 0;
    return document != nullptr ? result : FALSE;
}

// ---- saving ----

BOOL CPTreeQuery::OnSave(void *extra) {
    if (GetQueryDef()) {
        CQueryDoc *document = deskpanes::FindItemDocument(ItemTemplate(), this);
        CView *view = document != nullptr ? document->GetView() : nullptr;
        CFrameWnd *frame = view != nullptr ? view->GetParentFrame() : nullptr;
        if (frame != nullptr) {
            // The frame may refuse the save (an edit in progress); its text says why.
            CString veto;
            frame->OnCmdMsg(UM_FRAMEREQUERY, 0, &veto, nullptr);
            if (!veto.IsEmpty()) {
                CString text;
                AfxFormatString1(text, IDS_CANNOT_SAVE, MakeFullPathName());
                AfxMessageBox(text + veto, MB_OK);
                return FALSE;
            }
        }
    }
    return Save(static_cast<int>(reinterpret_cast<INT_PTR>(extra)));
}

BOOL CPTreeQuery::Save(int saveAs) {
    CWaitCursor wait;
    if (saveAs || m_temporary)
        return SaveAsCopy(saveAs);
    if (m_bucketId == 0) {
        if (AddNode(nullptr, this) == 0)
            return FALSE;
        MarkSaved();
        return TRUE;
    }
    if (!m_modified)
        return TRUE;
    return SaveStored();
}

BOOL CPTreeQuery::SaveAsCopy(int saveAs) {
    auto *copy = new CPTreeQuery(*this);
    copy->m_temporary = 0;
    if (!StoreCopy(copy, saveAs)) {
        delete copy;
        return FALSE;
    }
    // The changes went into the copy; this item reads its stored definition again when used.
    MarkSaved();
    ReleaseQueryDef();
    deskpanes::RetargetItemDocuments(this, copy);
    copy->MarkSaved();
    return TRUE;
}

BOOL CPTreeQuery::SaveStored() {
    AdSessionPtr session = GetSession();
    bool missing = false;
    bool mastered = false;
    CString storedName;
    AdBucketPtr stored = DeskpanesReported<AdBucketPtr>([&] {
        AdBucketPtr found = ::GetBucket(session, m_bucketId);
        missing = !found;
        if (found) {
            storedName = found->GetName();
            mastered = found->IsMasteredHere() != FALSE;
        }
        return found;
    });
    if (missing) {
        // Deleted meanwhile (by another window or user): nothing was saved.
        AfxMessageBox(IDS_QUERY_INVALID, MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    if (!stored)
        return FALSE;
    if (!mastered) {
        // OK lets a save of several items go on; this one keeps its stored definition.
        CString text;
        AfxFormatString1(text, IDS_QUERY_NOT_MASTERED, storedName);
        if (AfxMessageBox(text, MB_OKCANCEL) != IDOK)
            return FALSE;
        MarkSaved();
        return TRUE;
    }
    AdQueryDefPtr query = GetQueryDef();
    if (!query || !CPBuckets::WriteQueryDef(stored, query))
        return FALSE;
    MarkSaved();
    return TRUE;
}

BOOL CPTreeQuery::StoreInto(AdBucketPtr existing) {
    AdQueryDefPtr query = GetQueryDef();
    if (!existing || !query)
        return FALSE;
    return CPBuckets::WriteQueryDef(existing, query);
}

void CPTreeQuery::MarkSaved() {
    SetModified(FALSE);
    if (m_modified) {
        m_modified = 0;
        SyncLabelMark();
    }
}

// ---- modified flag and label ----

void CPTreeQuery::SetModified(int modified) {
    // An item that may not be written is never marked, whether or not it has a tree entry (one
    // without an entry has no folder, so it is not writable), as report formats do.
    if (m_temporary || m_modified == modified || !IsWritable())
        return;
    m_modified = modified;
    SyncLabelMark();
    NotifyModified();
}

// ---- revert, copy, delete, export ----

void CPTreeQuery::Revert() {
    if (m_bucketId == 0)
        return;
    CWaitCursor wait;
    AdSessionPtr session = GetSession();
    AdQueryDefPtr stored = DeskpanesReported<AdQueryDefPtr>([&] {
        AdBucketPtr item = ::GetBucket(session, m_bucketId);
        return item ? item->GetQueryDef() : AdQueryDefPtr();
    });
    if (!stored)
        return;
    ReleaseQueryDef();
    m_queryDef = stored;
    m_modified = 0;
    SyncLabelMark();
    Requery(TRUE, FALSE);
}

BOOL CPTreeQuery::Copy(const CPTreeNode *target, CPTreeNode **out) {
    CWaitCursor wait;
    if (out != nullptr)
        *out = nullptr;
    AdBucketPtr copy = CopyIntoFolder(target, [&](CPBuckets &buckets, AdBucketPtr folder) {
        return buckets.CopyBucket(folder, m_bucketId, m_queryDef);
    });
    if (!copy)
        return FALSE;
    if (out != nullptr)
        *out = new CPTreeQuery(copy->GetDbId(), m_kind);
    return TRUE;
}

void CPTreeQuery::ForgetStored(CPBuckets &buckets, long bucketId) {
    DeskpanesReported<int>(
        [&] { return buckets.ChangeStartUpBit(bucketId, CPBuckets::REMOVE_BIT); });
}

AdBucketPtr CPTreeQuery::BuildBucket(CPTreeFolder *folder, CString &name) {
    AdQueryDefPtr query = GetQueryDef();
    int chart = query && query->GetChartDef() != nullptr ? 1 : 0;
    return CPBuckets(GetSession())
        .BuildQueryBucket(folder != nullptr ? folder->GetBucketID() : 0, name, chart, query);
}

int CPTreeQuery::Export() {
    const CString path = ChooseExportPath(IDS_EXPORT_QUERY, L".qry",
                                          L"Query Files (*.qry)|*.qry|All Files (*.*)|*.*||");
    if (path.IsEmpty())
        return FALSE;
    AdQueryDefPtr query = GetQueryDef();
    if (!query)
        return FALSE;
    // The query library replaces the file whole: a failed export leaves neither a partial file
    // nor a damaged earlier one.
    return DeskpanesReported<int>([&] {
        query->Export(path, 0);
        return TRUE;
    });
}

// ---- requests ----

BOOL CPTreeQuery::OnClose(void *) {
    // The document closing may be part of this item's own destruction.
    if (IsBeingDestroyed())
        return TRUE;
    if (m_bucketId == 0 && m_hItem == nullptr) {
        // A never-saved item without a tree entry lives only for its document - unless a Run or
        // Edit of it is still on the stack, which frees it when it ends.
        if (m_busy != 0) {
            m_closePending = true;
            return TRUE;
        }
        Delete();
        return TRUE;
    }
    ReleaseQueryDef();
    return TRUE;
}

BOOL CPTreeQuery::OnGetQueryDef(void *extra) {
    if (extra != nullptr)
        *static_cast<AdQueryDefPtr *>(extra) = GetQueryDef();
    return TRUE;
}

BOOL CPTreeQuery::OnGetChartDef(void *extra) {
    AdQueryDefPtr query = GetQueryDef();
    if (extra != nullptr && query)
        *static_cast<AdChartDef **>(extra) = query->GetChartDef();
    return TRUE;
}

BOOL CPTreeQuery::OnRun(void *extra) {
    // A document opened for editing does not execute until the item is run again.
    if (!m_run)
        return FALSE;
    long temporary = extra != nullptr ? *static_cast<long *>(extra) : 0;
    return Run(temporary, FALSE, nullptr);
}
