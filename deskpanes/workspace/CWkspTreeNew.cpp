// The workspace tree: new folders, grid queries, charts, reports and report formats, items
// imported from ".qry", ".rft" and ".rpt" files, and the first save of an item that has no entry
// yet (UM_ADDNODE), which lands in the personal folder. Every new item is stored only into a
// folder the user may write, under a name the one name check accepts and no other item of the
// folder bears.
#include "CWkspTree.h"

#include "CPBuckets.h"
#include "CPQueryList.h"
#include "CPTreeFolder.h"
#include "CPTreeNode.h"
#include "CPTreeReport.h"
#include "CPTreeReportFormat.h"
#include "CQuerySaveAs.h"
#include "CUtils.h"
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"
#include "ItemDocuments.h"
#include "WorkspaceImages.h"

#include <AdBucketMgr.h>
#include <AdQueryFunctions.h>
#include <CCReport.h>
#include <CPFileSystem.h>
#include <CReportFormat.h>
#include <LMLoadString.h>
#include <afxdlgs.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/message_map.h>

#include <memory>
#include <vector>

namespace {

// Puts new items into the tree and the store. A command picks a target folder, tests that it may
// be written and that the name is acceptable, builds or reads the object in memory, and only then
// expands the folder and stores the item through CPBuckets. The tree entry comes last, because it
// needs the id of the stored item. OnAddNode differs: its item already exists as an open leaf, and
// the save dialog decides whether it becomes a new stored item or takes over an existing one. Node
// pointers fetched before a folder is expanded must be fetched or compared again afterwards.
constexpr const wchar_t *kImportFilter = L"Query Files (*.qry)|*.qry|Report Format Files "
                                         L"(*.rft)|*.rft| Report Files (*.rpt)|*.rpt|All Files "
                                         L"(*.*)|*.*||";

// A new or imported item is mastered here and nobody's start-up item: its kind's plain picture.
const int kGridQueryImage = deskpanes::ItemImage(AD_BUCKET_TYPE_QUERY, true, false);
// Doubles as the mark of a chart: OnFileNewQuery and ImportFile compare an image with it to set
// the chart flag, so it must stay different from kGridQueryImage.
const int kChartImage = deskpanes::ItemImage(AD_BUCKET_TYPE_CHART, true, false);
const int kReportImage = deskpanes::ItemImage(AD_BUCKET_TYPE_REPORT, true, false);
const int kReportFormatImage = deskpanes::ItemImage(AD_BUCKET_TYPE_REPORT_FORMAT, true, false);

// Makes `name` one that no item of the folder bears (reported; FALSE when the folder cannot be
// read).
BOOL MakeNameUnique(CPBuckets &buckets, long folderId, CString &name) {
    AdBucketPtr folder = buckets.GetBucket(folderId);
    if (!folder)
        return FALSE;
    name = buckets.MakeUniqueBucketName(folder, name);
    return TRUE;
}

} // namespace

// ---- where new items go ----

HTREEITEM CWkspTree::NewItemTarget(bool rootMeansPersonal) {
    // With nothing selected the personal folder is used; with a leaf selected, the folder around
    // it. The root is swapped for the personal folder only when `rootMeansPersonal` is set. The
    // result is null or an entry that has a node, so callers may use NodeOf on it directly.
    HTREEITEM target = GetSelectedItem();
    if (target == nullptr || (rootMeansPersonal && target == m_hRoot))
        target = m_hPersonalFolder;
    if (target == nullptr || NodeOf(target) == nullptr)
        return nullptr;
    if (!IsFolder(target))
        target = GetParentItem(target);
    return NodeOf(target) != nullptr ? target : nullptr;
}

// Tells the user itself why a folder is refused, so callers just return.
bool CWkspTree::CanStoreInto(HTREEITEM folder) {
    if (IsWritable(folder))
        return true;
    CString text;
    AfxFormatString1(text, IDS_DIRECTORY_READ_ONLY, GetItemTextReal(folder));
    AfxMessageBox(text, MB_OK);
    return false;
}

// The order matters: the null test protects CanStoreInto, and a read-only folder is reported
// before the name is looked at.
bool CWkspTree::MayStoreNamed(HTREEITEM folder, CPBuckets &buckets, const CString &name) {
    return folder != nullptr && CanStoreInto(folder) && buckets.CheckItemName(name);
}

// Use the node returned here, not one fetched earlier: expanding can remove the entry and its
// node, and the result is then null.
CPTreeNode *CWkspTree::ReadTargetFolder(HTREEITEM folder) {
    ExpandDirectory(folder);
    // Reading removes a folder whose stored item has gone.
    return NodeOf(folder);
}

// Accepts a null entry, so callers can pass on the result of AddLeaf or AddDirectory untested.
void CWkspTree::ShowNewEntry(HTREEITEM entry, bool editLabel) {
    if (entry == nullptr)
        return;
    EnsureVisible(entry);
    SelectItem(entry);
    if (editLabel)
        EditLabel(entry);
}

// ---- new items ----

void CWkspTree::OnUpdateFileNew(CCmdUI *pCmdUI) {
    HTREEITEM selected = GetSelectedItem();
    pCmdUI->Enable(selected != nullptr && selected != m_hRoot);
}

void CWkspTree::OnFileNewFolder() {
    HTREEITEM target = NewItemTarget(false);
    AdSessionPtr session = GetSession();
    // Without a session the name is loaded with the system's ANSI code page.
    CString name = LoadStringW(IDS_NEW_FOLDER, session ? session->GetDataCodePage() : CP_ACP);
    CPBuckets buckets(session);
    if (!MayStoreNamed(target, buckets, name))
        return;
    CPTreeNode *folder = ReadTargetFolder(target);
    if (folder == nullptr)
        return;
    AdBucketPtr stored = buckets.BuildFolderBucket(folder->GetBucketID(), name);
    if (!stored)
        return;
    ShowNewEntry(AddDirectory(target, stored->GetDbId(), name, TVI_LAST, 1, 0), true);
}

// The handlers without arguments only choose the picture and the starting name; the overloads
// taking both do the work.
void CWkspTree::OnFileNewList() {
    OnFileNewQuery(kGridQueryImage,
                   CUtils(GetSession()).NameForNewItem(nullptr, IDS_NEW_QUERY, false));
}

void CWkspTree::OnFileNewChart() {
    OnFileNewQuery(kChartImage, CUtils(GetSession()).NameForNewItem(nullptr, IDS_NEW_CHART, false));
}

void CWkspTree::OnFileNewReport() {
    OnFileNewReport(kReportImage,
                    CUtils(GetSession()).NameForNewItem(nullptr, IDS_NEW_REPORT, false));
}

void CWkspTree::OnFileNewReportFormat() {
    OnFileNewReportFormat(
        kReportFormatImage,
        CUtils(GetSession()).NameForNewItem(nullptr, IDS_NEW_REPORT_FORMAT, false));
}

void CWkspTree::OnQueryNewReportFormat() {
    OnQueryNewReportFormat(
        kReportFormatImage,
        CUtils(GetSession()).NameForNewItem(nullptr, IDS_NEW_REPORT_FORMAT, false));
}

void CWkspTree::OnFileNewQuery(int image, CString name) {
    HTREEITEM target = NewItemTarget(false);
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    if (!MayStoreNamed(target, buckets, name))
        return;
    // The picture alone tells the two kinds apart: kChartImage gives chart = 1 and passes 0 as
    // AddLeaf's `!chart`, while any other image gives 0 and 1.
    int chart = image == kChartImage ? 1 : 0;
    AdQueryDefPtr query = CUtils(session).BuildQueryDef(chart, 0, nullptr, nullptr);
    if (!query)
        return;
    // Read only after the definition exists, so a failed build ends before the folder is expanded.
    CPTreeNode *folder = ReadTargetFolder(target);
    if (folder == nullptr)
        return;
    AdBucketPtr stored = buckets.BuildQueryBucket(folder->GetBucketID(), name, chart, query);
    if (!stored)
        return;
    ShowNewEntry(AddLeaf(target, stored->GetDbId(), name, image, !chart, 0, 1), true);
}

void CWkspTree::OnFileNewReport(int image, CString name) {
    HTREEITEM target = NewItemTarget(false);
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    if (!MayStoreNamed(target, buckets, name))
        return;
    // The store keeps no hold of the report it is given.
    std::unique_ptr<CCReport> report(CUtils(session).BuildReport(nullptr));
    if (!report)
        return;
    CPTreeNode *folder = ReadTargetFolder(target);
    // `name` is this method's own copy and may be changed here, so the store call and the new
    // entry below both use the changed name.
    if (folder == nullptr || !MakeNameUnique(buckets, folder->GetBucketID(), name))
        return;
    AdBucketPtr stored = buckets.BuildReportBucket(folder->GetBucketID(), name, report.get());
    if (!stored)
        return;
    ShowNewEntry(AddLeaf(target, stored->GetDbId(), name, image, 1, 0, 1), true);
}

void CWkspTree::OnFileNewReportFormat(int image, CString name) {
    // Unlike the other new-item commands, this one accepts the root as selection and turns it into
    // the personal folder.
    HTREEITEM target = NewItemTarget(true);
    if (target == nullptr)
        return;
    BuildReportFormatAux(image, name, target, NodeOf(target), 0);
}

void CWkspTree::OnQueryNewReportFormat(int image, CString name) {
    HTREEITEM target = m_hPersonalFolder;
    if (target == nullptr || NodeOf(target) == nullptr)
        return;
    // Expanded before NodeOf is asked for the argument, so BuildReportFormatAux starts with the
    // node as it stands after reading.
    ExpandDirectory(target);
    BuildReportFormatAux(image, name, target, NodeOf(target), 1);
}

// Shared by both report format commands. `targetNode` must be the node of `target` at the time of
// the call; `designNow` opens the design step before the entry appears in the tree.
void CWkspTree::BuildReportFormatAux(int image, CString name, HTREEITEM target,
                                     CPTreeNode *targetNode, int designNow) {
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    if (targetNode == nullptr || !MayStoreNamed(target, buckets, name))
        return;
    CUtils utils(session);
    std::unique_ptr<CReportFormat> format(utils.BuildReportFormat(nullptr));
    if (!format)
        return;
    // If reading removed or replaced the node, `targetNode` may point to freed memory. It is
    // therefore only compared, and used again only when it is still the folder's node.
    if (ReadTargetFolder(target) != targetNode ||
        !MakeNameUnique(buckets, targetNode->GetBucketID(), name))
        return;
    AdBucketPtr stored =
        buckets.BuildReportFormatBucket(targetNode->GetBucketID(), name, format.get());
    if (!stored)
        return;
    long id = stored->GetDbId();

    // The format is stored before it is designed because DefineReportFormat takes the stored id.
    // If that step returns false, the stored item is deleted again; no entry has been added by
    // then.
    if (designNow) {
        CReportFormat *designed = format.get();
        CString designedName = name;
        if (!utils.DefineReportFormat(designedName, designed, id, 1)) {
            buckets.DeleteBucket(id);
            return;
        }
        // `designed` goes in by reference and may come back pointing to another object. Calling
        // reset() without release() would delete the old format a second time.
        if (designed != format.get()) {
            format.release(); // the dialog frees the format it replaced
            format.reset(designed);
        }
        designedName.Trim();
        if (designedName != name) {
            // The designed name is a name given by a person like any other; a refused or taken
            // one keeps the first name, and the item shows when the folder is read again.
            if (!buckets.CheckItemName(designedName))
                return;
            // 0 means the name is free, otherwise the result is the id of its bearer. For a format
            // with id 41, a result of 41 passes and 57 is refused.
            long holder = buckets.IsNameUnique(stored->GetParent(), designedName);
            if (holder != 0 && holder != id)
                return;
            if (!DeskpanesReported<BOOL>([&] {
                    stored->SetName(designedName);
                    stored->Update();
                    return TRUE;
                }))
                return;
            // Taken over only once the update has succeeded, so the entry never shows a name that
            // was not stored.
            name = designedName;
        }
    }
    ShowNewEntry(AddLeaf(target, id, name, image, 1, 0, 1), true);
}

// ---- import ----

void CWkspTree::OnUpdateFileImport(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

// "sales.rpt" gives ".rpt"; "notes.txt" gives the empty text, on which OnFileImport stops.
CString CWkspTree::ImportedKind(const CString &path) {
    if (path.GetLength() <= 3)
        return CString();
    CString kind = path.Right(4);
    return kind == L".qry" || kind == L".rft" || kind == L".rpt" ? kind : CString();
}

// `kind` must come from ImportedKind and not be empty, since whatever is neither ".qry" nor ".rft"
// is read as a report. `name` and `image` are results, meaningful only when the returned pointer
// is set.
AdBucketPtr CWkspTree::ImportFile(const CString &path, const CString &kind, HTREEITEM folder,
                                  CString &name, int &image) {
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    // Each object is read whole before anything is stored; the store keeps no hold of it.
    AdQueryDefPtr query;
    std::unique_ptr<CReportFormat> format;
    std::unique_ptr<CCReport> report;
    if (kind == L".qry") {
        query = DeskpanesReported<AdQueryDefPtr>([&] { return OpenQueryDef(session, path, 0); });
        if (!query)
            return AdBucketPtr();
        // The file does not say whether it holds a chart; an aggregated query is taken as one.
        image = query->IsAggregated() ? kChartImage : kGridQueryImage;
    } else if (kind == L".rft") {
        format.reset(::BuildReportFormat(nullptr, L""));
        if (!format || !DeskpanesReported<BOOL>([&] {
                format->Import(session->GetDataCharset(), path, 1, 0, nullptr);
                return TRUE;
            }))
            return AdBucketPtr();
        image = kReportFormatImage;
    } else {
        report = std::make_unique<CCReport>();
        AdBucketMgr manager(session);
        if (!DeskpanesReported<BOOL>([&] {
                report->Import(session, &manager, path, nullptr, 1, 0, nullptr);
                return TRUE;
            }))
            return AdBucketPtr();
        image = kReportImage;
    }

    CPTreeNode *folderNode = ReadTargetFolder(folder);
    name = CPFileSystem::GetBaseFileName(path);
    if (folderNode == nullptr || !buckets.CheckItemName(name))
        return AdBucketPtr();
    long folderId = folderNode->GetBucketID();
    // At most one of the three objects is set by now, and the set one selects the store call; a
    // query leaves here.
    if (query)
        return buckets.BuildQueryBucket(folderId, name, image == kChartImage, query);
    if (!MakeNameUnique(buckets, folderId, name))
        return AdBucketPtr();
    return format ? buckets.BuildReportFormatBucket(folderId, name, format.get())
                  : buckets.BuildReportBucket(folderId, name, report.get());
}

void CWkspTree::OnFileImport() {
    HTREEITEM selected = GetSelectedItem();
    if (selected == nullptr)
        return;
    // There is no fallback to the personal folder here, unlike in NewItemTarget: without a
    // selection nothing is imported.
    HTREEITEM folder = IsFolder(selected) ? selected : GetParentItem(selected);
    if (folder == nullptr || NodeOf(folder) == nullptr || !CanStoreInto(folder))
        return;
    CString title;
    title.LoadString(IDS_IMPORT_QUERY);
    CFileDialog dialog(TRUE, L".qry", nullptr,
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, kImportFilter, this);
    // The structure only borrows the text, so `title` must outlive DoModal.
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    CString path = dialog.GetPathName();
    if (path.IsEmpty())
        return;
    CWaitCursor wait;
    // The "All Files" filter lets any file be picked, so the ending is tested here; an unknown one
    // ends the command without a message.
    CString kind = ImportedKind(path);
    if (kind.IsEmpty())
        return;
    CString name;
    int image = kGridQueryImage;
    AdBucketPtr stored = ImportFile(path, kind, folder, name, image);
    if (!stored)
        return;
    ShowNewEntry(AddLeaf(folder, stored->GetDbId(), name, image, 0, 0, 1), false);
}

// ---- first saves ----

LRESULT CWkspTree::OnAddNode(WPARAM wParam, LPARAM lParam) {
    // `lParam` carries the open leaf to save and `wParam` a node handed on to the dialog. The
    // result is 1 once the item is saved and has its entry, and 0 when the save is refused or
    // cancelled.
    auto *item = reinterpret_cast<CPTreeLeaf *>(lParam);
    HTREEITEM folder = m_hPersonalFolder;
    CPTreeNode *folderNode = NodeOf(folder);
    if (item == nullptr || folder == nullptr || folderNode == nullptr)
        return 0;
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    AdBucketPtr folderItem = buckets.GetBucket(folderNode->GetBucketID());
    if (!folderItem)
        return 0;
    ExpandDirectory(folder);
    if (NodeOf(folder) != folderNode)
        return 0;

    CString label;
    label.LoadString(item->IsKindOf(RUNTIME_CLASS(CPTreeReport))         ? IDS_REPORT_NAME
                     : item->IsKindOf(RUNTIME_CLASS(CPTreeReportFormat)) ? IDS_FORMAT_NAME
                                                                         : IDS_QUERY_NAME);
    CQuerySaveAs dialog(session, folderItem, label, this, reinterpret_cast<CPTreeNode *>(wParam),
                        this);
    CString proposed = item->GetName();
    // The item's own name is proposed only when no item of the folder bears it.
    if (!proposed.IsEmpty() && buckets.IsNameUnique(folderItem, proposed) == 0)
        dialog.m_strName = proposed;
    if (dialog.DoModal() != IDOK)
        return 0;
    // A nonzero id means the dialog has already written over an existing item, so BuildBucket must
    // not run and store a second one.
    if (long replaced = dialog.GetReplacedBucketID(); replaced != 0)
        return AdoptReplacedItem(item, replaced, folder);

    CString name = dialog.m_strName;
    if (name.IsEmpty() || !buckets.CheckItemName(name))
        return 0;
    AdBucketPtr stored = item->BuildBucket(static_cast<CPTreeFolder *>(folderNode), name);
    if (!stored)
        return 0;
    HTREEITEM entry =
        MakeNode(folder, GetImage(stored), name, reinterpret_cast<LPARAM>(item), TVI_LAST);
    if (entry == nullptr)
        return 0;
    // The id first: the entry then shows the stored name.
    item->SetBucketID(stored->GetDbId());
    item->SetItem(entry);
    ShowNewEntry(entry, false);
    return 1;
}

// If the replaced item has an entry in the tree, `item` takes that entry over; otherwise a new one
// is made in `folder`. The result is 1 even without an entry, because the definition is already
// stored.
LRESULT CWkspTree::AdoptReplacedItem(CPTreeLeaf *item, long id, HTREEITEM folder) {
    // The dialog wrote the item's definition into the existing item in place: that item is the
    // one saved, and the item being saved becomes its node.
    item->SetBucketID(id);
    item->SetModified(0);
    AdSessionPtr session = GetSession();
    CPBuckets buckets(session);
    AdBucketPtr stored = buckets.GetBucket(id);
    HTREEITEM entry = stored ? GetTreeItemForBucket(stored) : nullptr;
    if (entry != nullptr) {
        CPTreeNode *old = NodeOf(entry);
        if (old != nullptr && old != item) {
            // Open documents and the entry both point to `old`, so both must be moved to `item`
            // before it is deleted.
            deskpanes::RetargetItemDocuments(old, item);
            SetItemData(entry, reinterpret_cast<DWORD_PTR>(item));
            delete old;
        }
        item->SetItem(entry);
    } else if (stored) {
        entry = MakeNode(folder, GetImage(stored), stored->GetName(),
                         reinterpret_cast<LPARAM>(item), TVI_LAST);
        if (entry != nullptr)
            item->SetItem(entry);
    }
    // Other open items of that id read the replaced definition.
    if (!CUtils::IsLeafListEmpty()) {
        CPQueryList &open = CUtils::GetLeafList();
        // Collected first, so that a Revert that changes the open list cannot upset the walk.
        // `item` is left out because it already holds the new definition.
        std::vector<CPTreeLeaf *> others;
        for (POSITION at = open.GetHeadPosition(); at != nullptr;) {
            auto *leaf = static_cast<CPTreeLeaf *>(open.GetNext(at));
            if (leaf != item && leaf->GetBucketID() == id)
                others.push_back(leaf);
        }
        for (CPTreeLeaf *leaf : others)
            leaf->Revert();
    }
    ShowNewEntry(entry, false);
    return 1;
}
