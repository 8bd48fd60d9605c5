// Demo of deskpanes in the headless desktop client: the sample installation gets a few saved
// queries (as alice saved them earlier, one a favourite, one a start-up item), the client starts
// and alice logs on, the workspace pane's tree is printed as she sees it (labels and what each
// picture says) before and after she opens a public folder, a saved query is run through CUtils'
// helpers and its first rows are printed; then alice double-clicks the query in the tree to run it
// into a result window (the grid's first screen is printed as she sees it), saves it under a new
// name and exports it to a file; she opens the permissions of the public defects folder, gives a
// group read access, applies it and saves the permissions report; she draws a saved chart and
// runs a saved report (its window's first lines and the path of its HTML page are printed); she
// opens a defect from a grid row and resolves it through the Actions menu (the form's fields and
// the record's new history line are printed); she unticks "Use Query Wizard" in Tools >
// Options (the sheet's stored mask and the stored setting are printed) and ticks it again; she
// finds a defect by its id in Tools > Find Record (the form window's title and headline are
// printed) and adds a severity to the named list she owns in Tools > Named Lists (the list as
// the store holds it is printed); then she closes the client.
#include "AclWkspace.h"
#include "CChartView.h"
#include "CGridView.h"
#include "CPBuckets.h"
#include "CPFormDoc.h"
#include "CPFormView.h"
#include "CPTreeQuery.h"
#include "CQueryDoc.h"
#include "CQuerySaveAs.h"
#include "CReportDoc.h"
#include "CUtils.h"
#include "CWkspTree.h"
#include "DeskClientApp.h"
#include "DeskClientDocuments.h"
#include "DeskClientFormMgr.h"
#include "DeskpanesIds.h"
#include "ItemDocuments.h"
#include "WorkspaceImages.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <KeMsgException.h>
#include <RFormSheet.h>
#include <lmcrdoc.h>

#include <lumarc/ctrl/editlist_actions.h>
#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/drawing.h>
#include <lumarc/mfc/property_sheet.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/rform/rform_actions.h>
#include <lumarc/text.h>
#include <lumarc/ui_driver.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace sample = lumarc::store::sample;

// The result windows' Export command.
constexpr UINT kExportCommand = 33152;
// The report alice saved earlier.
constexpr wchar_t kReportName[] = L"Defects by severity report";
// Report window lines the demo prints.
constexpr size_t kReportLinesShown = 8;

std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

// The person at the keyboard: reads every message box aloud and answers with its default, names
// `exportPath` in a file dialog and works in a dialog as `inDialog` says (without it, cancels).
class Person : public lumarc::mfc::UiDriver {
public:
    void Dialog(const lumarc::mfc::DialogRequest &request) override {
        if (inDialog)
            inDialog(request);
    }
    int MessageBox(const lumarc::mfc::MessageBoxRequest &request) override {
        std::cout << "  [message box] " << lumarc::text::ToUtf8(request.text) << "\n";
        return lumarc::mfc::DefaultMessageBoxAnswer(request.type);
    }
    int FileDialog(lumarc::mfc::FileDialogRequest &request) override {
        std::cout << "  [file dialog] " << lumarc::text::ToUtf8(request.title) << "\n";
        if (exportPath.empty())
            return IDCANCEL;
        request.path = exportPath;
        return IDOK;
    }
    std::wstring exportPath;
    std::function<void(const lumarc::mfc::DialogRequest &)> inDialog;
};

// A report format of defects grouped by severity and sorted by id, and the report that runs it
// over `query` (both saved in `folder`), as alice defined them with the report dialogs.
void SaveEarlierReport(AdSessionPtr session, CPBuckets &buckets, AdBucketPtr folder,
                       AdBucketPtr query) {
    std::unique_ptr<CReportFormat> format(BuildReportFormat(GetEntityDef(session, L"Defect"), L""));
    format->SetTitle(L"Defects by severity");
    format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Id");
    format->AddField(L"headline", AD_FIELD_TEXT, 40, L"Headline");
    format->AddField(L"severity", AD_FIELD_TEXT, 12, L"Severity");
    format->AddField(L"State", AD_FIELD_STATE, 10, L"State");
    format->AddGroupField(L"severity");
    format->AddSortField(L"id", 1);
    CString name = L"Defects by severity format";
    AdBucketPtr stored = buckets.BuildReportFormatBucket(folder->GetDbId(), name, format.get());
    CCReport report;
    const CString folderPath = CString(GetPublicFolderNameFromResource()) + L"\\Defects\\";
    report.Initialize(kReportName, stored->GetDbId(), query->GetDbId());
    report.SetEntityDefName(L"Defect");
    report.SetReportFormatPath(folderPath + name);
    report.SetQueryDefPath(folderPath + query->GetName());
    name = kReportName;
    buckets.BuildReportBucket(folder->GetDbId(), name, &report);
}

// What alice saved in earlier sessions: a public folder of defect queries and a personal query;
// her personal chart is one of her favourites and her personal query runs when she logs on.
void SaveEarlierQueries(const std::wstring &set) {
    AdSessionPtr session =
        AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                sample::kDatabase, 1, set.c_str());
    CPBuckets buckets(session);
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    auto query = [&](std::initializer_list<const wchar_t *> fields, int chart = 0) {
        AdQueryDefPtr definition = BuildQueryDef(session, defects, chart);
        for (const wchar_t *field : fields)
            definition->BuildField(field);
        return definition;
    };
    long publicTop = GetPublicTopFolder(session)->GetDbId();
    CString name = L"Defects";
    AdBucketPtr folder = buckets.BuildFolderBucket(publicTop, name);
    name = L"All Defects";
    AdBucketPtr allDefects =
        buckets.BuildQueryBucket(folder->GetDbId(), name, 0, query({L"id", L"headline", L"State"}));
    SaveEarlierReport(session, buckets, folder, allDefects);
    name = L"Defects by severity";
    AdQueryDefPtr chart = query({L"severity"}, 1);
    // As the chart wizard leaves it: the severities grouped, the records counted.
    chart->GetField(1)->SetIsGroupBy(1);
    AdQueryFieldDef *count = chart->BuildField(L"dbid");
    count->SetAggregate(AD_AGGREGATE_COUNT);
    count->SetLabel(L"Count");
    chart->GetChartDef()->Title = L"Defects by severity";
    chart->GetChartDef()->XField = L"severity";
    chart->GetChartDef()->YField = L"dbid";
    buckets.BuildQueryBucket(folder->GetDbId(), name, 1, chart);
    name = GetPersonalFolderNameFromResource();
    AdBucketPtr personal = buckets.BuildFolderBucket(0, name);
    name = L"My Defects";
    AdQueryDefPtr mine = query({L"id", L"headline"});
    mine->BuildFilter(nullptr, L"owner", AD_COMP_OP_EQ, L"alice", 1);
    AdBucketPtr myDefects = buckets.BuildQueryBucket(personal->GetDbId(), name, 0, mine);
    name = L"My Defects by severity";
    AdBucketPtr myChart =
        buckets.BuildQueryBucket(personal->GetDbId(), name, 1, query({L"severity"}, 1));
    buckets.ToggleQueryFavorite(myChart->GetDbId());
    buckets.ChangeStartUpBit(myDefects->GetDbId(), CPBuckets::ADD_BIT);
    AdSessionMgr::UserLogoff(session);
}

// What an entry's picture tells a person: the kind, the start-up mark and the site that masters
// the item.
std::string PictureOf(int image) {
    switch (image) {
    case CWkspTree::IMAGE_PLACEHOLDER:
        return "not read yet";
    case CWkspTree::IMAGE_OPEN_FOLDER:
        return "open folder";
    case CWkspTree::IMAGE_CLOSED_FOLDER:
        return "closed folder";
    default:
        break;
    }
    const long type = deskpanes::ImageItemType(image);
    const bool startUp = deskpanes::StartUpImage(image, false) != image;
    std::string text = startUp ? "start-up " : "";
    text += type == AD_BUCKET_TYPE_CHART           ? "chart"
            : type == AD_BUCKET_TYPE_REPORT        ? "report"
            : type == AD_BUCKET_TYPE_REPORT_FORMAT ? "report format"
                                                   : "grid query";
    if (deskpanes::ItemImage(type, false, startUp) == image)
        text += " mastered at another site";
    return text;
}

// The entries below `parent` as the tree shows them (open folders with their entries), each with
// what its picture says; a favourite is marked as the query menu lists it.
void ShowEntries(CWkspTree &tree, HTREEITEM parent, int depth, const CDWordArray &favourites) {
    for (HTREEITEM entry = tree.GetChildItem(parent); entry != nullptr;
         entry = tree.GetNextSiblingItem(entry)) {
        int image = 0, selected = 0;
        tree.GetItemImage(entry, image, selected);
        std::cout << std::string(2 * depth, ' ') << Utf8(tree.GetItemText(entry)) << "  ["
                  << PictureOf(image) << "]";
        if (CPTreeNode *node = tree.NodeOf(entry))
            for (INT_PTR i = 0; i < favourites.GetSize(); ++i)
                if (static_cast<long>(favourites[i]) == node->GetBucketID())
                    std::cout << "  (favourite)";
        std::cout << "\n";
        if (tree.GetItemState(entry, TVIS_EXPANDED) & TVIS_EXPANDED)
            ShowEntries(tree, entry, depth + 1, favourites);
    }
}

void ShowTree(CDeskClientApp &app) {
    CWkspTree &tree = app.GetMainFrame()->GetTree();
    CDWordArray favourites;
    CPBuckets(app.GetSession()).GetFavoriteQueryIDs(favourites);
    std::cout << "  " << Utf8(tree.GetItemText(tree.GetRootEntry())) << "\n";
    ShowEntries(tree, tree.GetRootEntry(), 2, favourites);
}

// The entry at `path` (labels from a top-level folder down, joined by "\"), each closed folder
// on the way opened as a person opens it: scrolled into view, its expand button clicked.
HTREEITEM OpenPath(CWkspTree &tree, const CString &path) {
    HTREEITEM entry = tree.GetRootEntry();
    int position = 0;
    for (CString label = path.Tokenize(L"\\", position); entry != nullptr && !label.IsEmpty();
         label = path.Tokenize(L"\\", position)) {
        if (entry != tree.GetRootEntry() &&
            (tree.GetItemState(entry, TVIS_EXPANDED) & TVIS_EXPANDED) == 0) {
            tree.EnsureVisible(entry);
            lumarc::mfc::ClickTreeButton(tree.GetSafeHwnd(), entry);
            lumarc::mfc::PumpMessages();
        }
        HTREEITEM child = tree.GetChildItem(entry);
        while (child != nullptr && tree.GetItemText(child) != label)
            child = tree.GetNextSiblingItem(child);
        entry = child;
    }
    return entry;
}

// The item at `folderPath`\`name` double-clicked in the tree as a person opens it; null (and
// said) when the tree has no such entry.
CPTreeNode *DoubleClickInTree(CDeskClientApp &app, const CString &folderPath, const CString &name) {
    CWkspTree &tree = app.GetMainFrame()->GetTree();
    HTREEITEM entry = OpenPath(tree, folderPath + L"\\" + name);
    CPTreeNode *item = entry != nullptr ? tree.NodeOf(entry) : nullptr;
    if (item == nullptr) {
        std::cout << "no tree entry for " << Utf8(name) << "\n";
        return nullptr;
    }
    std::cout << "\nalice double-clicks " << Utf8(item->MakeFullPathName()) << " in the tree\n";
    tree.EnsureVisible(entry);
    lumarc::mfc::DoubleClickTreeItem(tree.GetSafeHwnd(), entry);
    lumarc::mfc::PumpMessages();
    return item;
}

// Runs the saved query through CUtils and the store's result set; prints the first rows.
bool RunSavedQuery(AdSessionPtr session, const CString &path, int firstRows) {
    CPBuckets buckets(session);
    long id = buckets.FindBucketNamed(path);
    AdBucketPtr item = id != 0 ? buckets.GetBucket(id) : AdBucketPtr();
    if (item == nullptr) {
        std::cout << "no saved query " << Utf8(path) << "\n";
        return false;
    }
    AdQueryDefPtr query = item->GetQueryDef();
    CUtils utils(session);
    // The person adds the severity column before running it.
    if (!utils.AddFieldToQuery(query, L"severity"))
        std::cout << "the severity column could not be added\n";
    AdResultSetPtr rows = BuildResultSet(session, query);
    rows->Execute();
    std::string header;
    for (long column = 1; column <= rows->GetColumnCount(); ++column)
        header += (column > 1 ? " | " : "  ") + Utf8(rows->GetColumnLabel(column));
    std::cout << header << "\n";
    int status = 0, shown = 0;
    for (rows->MoveFirst(status); status == 1 && shown < firstRows;
         rows->MoveNext(status), ++shown) {
        std::string line;
        for (long column = 1; column <= rows->GetColumnCount(); ++column) {
            CString text;
            rows->GetColumnText(column, text, 0);
            line += (column > 1 ? " | " : "  ") + Utf8(text);
        }
        std::cout << line << "\n";
    }
    UnbuildResultSet(session, rows);
    return true;
}

// The result windows open in the client, with the status of each one's last execution.
void ListResultWindows(CDeskClientApp &app) {
    for (CMultiDocTemplate *docTemplate : {app.m_pGridTemplate, app.m_pChartTemplate}) {
        for (POSITION at = docTemplate->GetFirstDocPosition(); at != nullptr;) {
            auto *document = dynamic_cast<CQueryDoc *>(docTemplate->GetNextDoc(at));
            if (document == nullptr)
                continue;
            long rows = 0;
            if (AdResultSetPtr results = document->GetResultSet()) {
                int status = 0;
                for (results->MoveFirst(status); status == 1; results->MoveNext(status))
                    ++rows;
            }
            std::cout << "  [result window] " << Utf8(document->GetTitle()) << ": "
                      << (document->GetExecutionStatus() == CQueryDoc::Executed ? "executed"
                                                                                : "not executed")
                      << ", " << rows << " rows\n";
        }
    }
}

// The grid's first screen as alice sees it: the visible columns' headers, then each visible row
// with its row header's mark ("+" mastered here, "-" at another site) and its cells as drawn.
void ShowFirstScreen(CGridView &grid) {
    std::vector<ROWCOL> shown;
    for (ROWCOL col = 1; col <= grid.GetColCount(); ++col)
        if (grid.GetColWidth(col) > 0)
            shown.push_back(col);
    std::string line = "    ";
    for (ROWCOL col : shown)
        line += " | " + Utf8(grid.GetValueRowCol(0, col));
    std::cout << line << "\n";
    const ROWCOL last = grid.GetLastVisibleRow();
    for (ROWCOL row = grid.GetTopRow(); row != 0 && row <= last; ++row) {
        line = "    " + Utf8(grid.GetValueRowCol(row, 0));
        for (ROWCOL col : shown)
            line += " | " + Utf8(grid.GetValueRowCol(row, col));
        std::cout << line << "\n";
    }
    std::cout << "  (row header: \"+\" mastered here, \"-\" at another site; "
              << (last >= grid.GetTopRow() ? last - grid.GetTopRow() + 1 : 0)
              << " rows on the screen, " << grid.GetRowCount() << " known to the grid)\n";
}

// alice runs a saved query from its tree entry: the item opens a result window through the
// client's grid template and executes into it; she saves it under a new name (the window now
// belongs to the new item) and exports the new item to a query file.
bool RunFromTheTree(CDeskClientApp &app, Person &person, const CString &folderPath,
                    const CString &queryName) {
    auto *item = dynamic_cast<CPTreeQuery *>(DoubleClickInTree(app, folderPath, queryName));
    if (item == nullptr)
        return false;
    CQueryDoc *opened = deskpanes::FindItemDocument(app.m_pGridTemplate, item);
    if (opened == nullptr)
        return false;
    ListResultWindows(app);
    auto *grid = static_cast<CGridView *>(opened->GetView(RUNTIME_CLASS(CGridView)));
    if (grid == nullptr) {
        std::cout << "the result window shows no grid\n";
        return false;
    }
    std::cout << "  the grid's first screen:\n";
    ShowFirstScreen(*grid);

    const CString saveName = L"Defects for the review";
    person.inDialog = [&](const lumarc::mfc::DialogRequest &request) {
        if (request.templateId != IDD_QUERY_SAVE_AS)
            return;
        lumarc::mfc::TypeText(GetDlgItem(request.dialog, IDC_SAVE_AS_NAME), std::wstring(saveName));
        lumarc::mfc::ClickButton(request.dialog, IDOK);
    };
    std::cout << "alice saves it as \"" << Utf8(saveName) << "\" in her folder\n";
    CQueryDoc *document = deskpanes::FindItemDocument(app.m_pGridTemplate, item);
    BOOL saved = item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr);
    auto *copy =
        document != nullptr ? dynamic_cast<CPTreeQuery *>(document->GetTreeQuery()) : nullptr;
    person.inDialog = nullptr;
    if (!saved || copy == nullptr || copy == item)
        return false;
    std::cout << "  the result window now shows " << Utf8(copy->MakeFullPathName()) << "\n";

    std::filesystem::path file =
        std::filesystem::temp_directory_path() / "deskclient-demo-defects-for-the-review.qry";
    person.exportPath = file.wstring();
    std::cout << "alice exports it\n";
    if (!copy->Export())
        return false;
    person.exportPath.clear();
    AdQueryDefPtr again = OpenQueryDef(app.GetSession(), file.wstring().c_str());
    std::cout << "  " << file.string() << ": " << std::filesystem::file_size(file)
              << " bytes; read back: " << (again ? "a query of " : "nothing")
              << (again ? std::to_string(again->GetFieldCount()) + " fields" : "") << "\n";
    std::filesystem::remove(file);
    return again != nullptr;
}

CString ControlText(HWND dialog, int id) {
    CString text;
    CWnd::FromHandle(::GetDlgItem(dialog, id))->GetWindowText(text);
    return text;
}

void ShowGrid(CGXGridWndder &grid) {
    for (ROWCOL row = 1; row <= grid.GetGroupCount(); ++row)
        std::cout << "    " << Utf8(grid.GetValueRowCol(row, 2)) << ": permission \""
                  << Utf8(grid.GetValueRowCol(row, 3)) << "\", effective \""
                  << Utf8(grid.GetValueRowCol(row, 4)) << "\", may change permissions "
                  << Utf8(grid.GetValueRowCol(row, 5)) << "\n";
}

// alice, a public-folder administrator, opens the permissions of a public folder: she gives her
// group, Engineering, read-write access in the grid (picking the value from the cell's list),
// applies it, saves the permissions report and closes the dialog with OK.
bool ChangePermissions(CDeskClientApp &app, Person &person, const CString &folderPath) {
    AdSessionPtr session = app.GetSession();
    CPBuckets buckets(session);
    long folderId = buckets.FindBucketNamed(folderPath);
    AdBucketPtr folder = folderId != 0 ? buckets.GetBucket(folderId) : AdBucketPtr();
    if (folder == nullptr)
        return false;
    std::cout << "\nalice opens the permissions of " << Utf8(folderPath) << "\n";
    AclWkspace dialog(session, folder);
    if (!dialog.IsSecurityEnabled()) {
        std::cout << "  the database keeps no folder permissions\n";
        return false;
    }
    std::filesystem::path report =
        std::filesystem::temp_directory_path() / "deskclient-demo-permissions.xml";
    bool applied = false;
    person.inDialog = [&](const lumarc::mfc::DialogRequest &asked) {
        if (asked.templateId != IDD_ACL_WKSPACE)
            return;
        HWND window = asked.dialog;
        for (int line : {IDC_ACL_INFO_PATH, IDC_ACL_INFO_MAY_CHANGE, IDC_ACL_INFO_EFFECTIVE})
            std::cout << "  " << Utf8(ControlText(window, line)) << "\n";
        CGXGridWndder &grid = dialog.GetGrid();
        ShowGrid(grid);
        ROWCOL engineering = 0;
        for (ROWCOL row = 1; row <= grid.GetGroupCount(); ++row)
            if (grid.GetValueRowCol(row, 2) == L"Engineering")
                engineering = row;
        // "R" steps through the list's entries that begin with it.
        for (int tries = 0;
             engineering != 0 && tries < 4 && grid.GetValueRowCol(engineering, 3) != L"Read-Write";
             ++tries) {
            lumarc::grid::DoubleClickGridCell(grid.GetSafeHwnd(), engineering, 3);
            lumarc::grid::TypeGridText(grid.GetSafeHwnd(), L"R");
        }
        std::cout << "  alice gives Engineering \"" << Utf8(grid.GetValueRowCol(engineering, 3))
                  << "\" and presses Apply\n";
        applied = lumarc::mfc::ClickButton(window, IDC_ACL_APPLY) != FALSE;
        ShowGrid(grid);
        person.exportPath = report.wstring();
        std::cout << "  alice saves the permissions report\n";
        lumarc::mfc::ClickButton(window, IDC_ACL_SAVE_REPORT);
        person.exportPath.clear();
        lumarc::mfc::ClickButton(window, IDOK);
    };
    dialog.DoModal();
    person.inDialog = nullptr;

    AdFolderPtr stored = AdFolder::GetFolderFromBucket(buckets.GetBucket(folderId));
    AdPermissionSetPtr permissions = stored->GetAppliedPermissionsForGroup(0);
    std::cout << "  stored permissions of the folder:";
    for (int i = 0; permissions && i < permissions->GetLength(); ++i) {
        AdPermission *permission = permissions->GetItem(i);
        CString text;
        PermissionToText(AdPermissionPtr(permission), text);
        std::cout << " " << Utf8(permission->GetGroupName()) << " "
                  << (text.IsEmpty() ? std::string("Change-Permission") : Utf8(text)) << ";";
    }
    std::cout << "\n";
    std::ifstream written(report);
    if (!written)
        return false;
    std::cout << "  " << report.string() << ":\n";
    for (std::string line; std::getline(written, line);)
        std::cout << "    " << line << "\n";
    written.close();
    std::filesystem::remove(report);
    return applied;
}

// alice opens a saved chart from the tree: the chart window draws it (its bars listed as the
// chart shows them), and she exports its picture with the window's Export command.
bool DrawChartFromTheTree(CDeskClientApp &app, const CString &folderPath,
                          const CString &chartName) {
    auto *item = dynamic_cast<CPTreeQuery *>(DoubleClickInTree(app, folderPath, chartName));
    if (item == nullptr)
        return false;
    auto *document =
        dynamic_cast<CChartDoc *>(deskpanes::FindItemDocument(app.m_pChartTemplate, item));
    CChartView *view = document != nullptr ? document->GetChartView() : nullptr;
    if (view == nullptr || document->GetExecutionStatus() != CQueryDoc::Executed) {
        std::cout << "  the chart window shows no chart\n";
        return false;
    }
    CPChartObj *chart = view->GetChartObj();
    std::cout << "  the chart window draws \"" << Utf8(chart->GetHeader()) << "\" as "
              << (chart->GetChartType() == XRT_TYPE_PIE ? "a pie" : "bars") << ":\n";
    for (int set = 0; set < chart->GetSetCount(); ++set)
        for (int point = 0; point < chart->GetPointCount(); ++point)
            std::cout << "    " << Utf8(chart->GetPointLabel(point)) << ": "
                      << chart->GetValue(set, point) << "\n";
    std::cout << "alice exports the chart's picture (Export in the chart window's menu)\n";
    view->SetFocus();
    app.GetMainFrame()->SendMessage(WM_COMMAND, kExportCommand, 0);
    lumarc::mfc::PumpMessages();
    const CString written = chart->GetLastExportPath();
    if (written.IsEmpty() || !std::filesystem::exists(std::filesystem::path(Utf8(written))))
        return false;
    std::cout << "  the chart's picture: " << Utf8(written) << " ("
              << std::filesystem::file_size(std::filesystem::path(Utf8(written))) << " bytes)\n";
    return true;
}

// alice runs the saved report from its tree entry: the report window opens and shows the report
// laid out by its format, and its HTML page is written to her report folder.
bool RunReportFromTheTree(CDeskClientApp &app, const CString &folderPath,
                          const CString &reportName) {
    CCmdTarget *item = DoubleClickInTree(app, folderPath, reportName);
    if (item == nullptr)
        return false;
    auto *document =
        dynamic_cast<CReportDoc *>(deskpanes::FindItemDocument(app.m_pReportTemplate, item));
    if (document == nullptr || document->GetExecutionStatus() != CQueryDoc::Executed) {
        std::cout << "  no report window opened\n";
        return false;
    }
    ListResultWindows(app);
    const CString page = document->GetEngineDocument()->GetOutputPath();
    std::cout << "  " << document->GetRecordCount()
              << " records; the report's HTML page: " << Utf8(page) << "\n";
    CView *view = document->GetView();
    if (view == nullptr)
        return false;
    lumarc::mfc::ClearWindowDrawing(view->GetSafeHwnd());
    view->Invalidate();
    view->UpdateWindow();
    std::cout << "  the report window's first lines:\n";
    size_t shown = 0;
    for (const lumarc::mfc::DrawRecord &record : lumarc::mfc::GetWindowDrawing(view->GetSafeHwnd()))
        if (record.operation == "TextOut" && shown++ < kReportLinesShown)
            std::cout << "    " << lumarc::text::ToUtf8(record.text) << "\n";
    return !page.IsEmpty() && std::filesystem::exists(std::filesystem::path(Utf8(page)));
}

// alice opens a defect from a grid row and resolves it through the Actions menu on the main
// window's bar: Resolve, the resolution typed into the form, Apply. The form's fields are printed
// as the sheet shows them, and the record's newest history line as the store holds it.
bool ResolveFromTheGrid(CDeskClientApp &app, const CString &folderPath, const CString &queryName) {
    CPTreeNode *item = DoubleClickInTree(app, folderPath, queryName);
    if (item == nullptr)
        return false;
    auto *document =
        dynamic_cast<CPFormDoc *>(deskpanes::FindItemDocument(app.m_pGridTemplate, item));
    CPFormView *form = document != nullptr ? document->GetFormView() : nullptr;
    auto *grid = document != nullptr
                     ? static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView)))
                     : nullptr;
    if (form == nullptr || grid == nullptr)
        return false;
    // The first opened defect: Resolve is one of its actions.
    ROWCOL state = 0;
    for (ROWCOL col = 1; col <= grid->GetColCount(); ++col)
        if (grid->GetValueRowCol(0, col) == L"State")
            state = col;
    ROWCOL row = 1;
    while (state != 0 && row <= grid->GetRowCount() &&
           grid->GetValueRowCol(row, state) != L"Opened")
        ++row;
    if (state == 0 || row > grid->GetRowCount())
        return false;
    std::cout << "alice clicks row " << row << " (" << Utf8(grid->GetValueRowCol(row, 1)) << ")\n";
    lumarc::grid::ClickGridCell(grid->GetSafeHwnd(), row, 1);
    lumarc::mfc::PumpMessages();

    auto *frame = dynamic_cast<CDeskClientFormFrame *>(form->GetParentFrame());
    CMenu *actions = frame != nullptr ? frame->GetActionsMenu() : nullptr;
    if (actions == nullptr)
        return false;
    app.GetMainFrame()->SendMessage(WM_INITMENUPOPUP,
                                    reinterpret_cast<WPARAM>(actions->GetSafeHmenu()), 0);
    // The items are numbered ("&3 Resolve"): the person reads the label after the number.
    UINT resolve = 0;
    std::cout << "alice opens the Actions menu:";
    for (UINT i = 0; i < actions->GetMenuItemCount(); ++i) {
        CString text;
        actions->GetMenuString(i, text, MF_BYPOSITION);
        if (text.IsEmpty())
            continue;
        std::cout << " [" << Utf8(text) << "]";
        if (text == L"Resolve" || text.Right(8) == L" Resolve")
            resolve = actions->GetMenuItemID(static_cast<int>(i));
    }
    std::cout << "\nand picks Resolve\n";
    if (resolve == 0)
        return false;
    app.GetMainFrame()->SendMessage(WM_COMMAND, resolve, 0);
    lumarc::mfc::PumpMessages();
    RFormSheet *sheet = form->GetFormSheet();
    if (sheet == nullptr || form->GetViewState() != CPFormView::Editing)
        return false;
    std::cout << "she types the resolution and presses Apply\n";
    if (!lumarc::rform::SetFormField(sheet->GetSafeHwnd(), L"resolution", L"Fixed in the demo") ||
        !lumarc::rform::PressSheetButton(sheet->GetSafeHwnd(), lumarc::rform::SheetButton::Apply))
        return false;
    lumarc::mfc::PumpMessages();
    std::cout << "  the form shows:\n";
    for (size_t page = 0; page < sheet->Layout().Pages().size(); ++page)
        for (const auto &field : sheet->Layout().Pages()[page].fields) {
            const std::wstring text = lumarc::rform::FormFieldText(sheet->GetSafeHwnd(), field);
            if (!text.empty())
                std::cout << "    " << Utf8(CString(field)) << ": " << lumarc::text::ToUtf8(text)
                          << "\n";
        }
    // Read afresh, as the store holds the record now.
    AdEntityPtr stored = GetEntity(app.GetSession(), GetEntityDef(app.GetSession(), L"Defect"),
                                   document->GetCurrentID());
    AdFieldInfoPtr history = stored != nullptr ? stored->GetHistoryList() : nullptr;
    CStringArray lines;
    if (history != nullptr)
        history->GetValue(lines);
    if (lines.GetSize() == 0)
        return false;
    CString newest = lines[lines.GetSize() - 1];
    newest.Replace(L"\t", L" | ");
    std::cout << "  its newest history line: " << Utf8(newest) << "\n";
    return stored->GetFieldValue(L"State")->GetValue() == L"Resolved";
}

// alice opens Tools > Options, unticks "Use Query Wizard" on the Preferences tab and presses OK;
// the sheet's stored mask and the setting as the registry holds it are printed. She then ticks it
// again, so that the next run of the demo finds the setting as this one did.
bool UntickQueryWizard(CDeskClientApp &app, Person &person) {
    constexpr int kUseQueryWizard = 5318;
    CDeskClientFrame *frame = app.GetMainFrame();
    if (frame == nullptr)
        return false;
    // One showing of the sheet: the Preferences tab's wizard box clicked when it reads `from`.
    auto showing = [&](bool from) {
        bool clicked = false;
        person.inDialog = [&](const lumarc::mfc::DialogRequest &asked) {
            if (!asked.propertySheet)
                return;
            HWND page =
                reinterpret_cast<HWND>(::SendMessageW(asked.dialog, PSM_GETCURRENTPAGEHWND, 0, 0));
            wchar_t caption[64] = {};
            ::GetWindowTextW(page, caption, 63);
            std::cout << "  the \"" << lumarc::text::ToUtf8(caption) << "\" tab shows "
                      << "\"Use Query Wizard\" "
                      << (::IsDlgButtonChecked(page, kUseQueryWizard) ? "ticked" : "unticked")
                      << "\n";
            if ((::IsDlgButtonChecked(page, kUseQueryWizard) == BST_CHECKED) == from)
                clicked = lumarc::mfc::ClickButton(page, kUseQueryWizard);
            lumarc::mfc::ClickButton(asked.dialog, IDOK);
        };
        frame->SendMessage(WM_COMMAND, kOptionsCommand, 0);
        lumarc::mfc::PumpMessages();
        person.inDialog = nullptr;
        return clicked && frame->m_lastToolResult == IDOK;
    };
    auto stored = [] {
        CPRegistry settings;
        DWORD value = 0;
        return settings.PushDirectory(CUtils::kWorkspaceSettingsKey) &&
                       settings.GetValue(CUtils::kUserQueryWizardValue, value)
                   ? std::to_string(value)
                   : std::string("(absent)");
    };
    std::cout << "\nalice opens Tools > Options and unticks \"Use Query Wizard\"\n";
    const bool unticked = showing(true);
    std::cout << "  the sheet's stored mask: " << frame->m_lastOptionsMask
              << "; the registry's UserQueryWizard: " << stored() << "\n";
    const bool done = unticked && frame->m_lastOptionsMask == 1 && stored() == "0";
    std::cout << "alice ticks it again\n";
    const bool restored = showing(false);
    std::cout << "  the registry's UserQueryWizard: " << stored() << "\n";
    return done && restored && stored() == "1";
}

// alice opens Tools > Find Record, types the defect's id and presses Enter; the record opens in a
// form window of its own, whose title and headline are printed before she closes it.
bool FindRecordFromTools(CDeskClientApp &app, Person &person, const CString &id) {
    constexpr int kRecordId = 5298;
    CDeskClientFrame *frame = app.GetMainFrame();
    if (frame == nullptr)
        return false;
    std::cout << "\nalice opens Tools > Find Record and types " << Utf8(id) << "\n";
    person.inDialog = [&](const lumarc::mfc::DialogRequest &asked) {
        if (asked.templateId != 1817)
            return;
        lumarc::mfc::TypeText(::GetDlgItem(asked.dialog, kRecordId), id.GetString());
        lumarc::mfc::ClickButton(asked.dialog, IDOK);
    };
    const size_t calls = app.m_formMgr.m_calls.size();
    frame->SendMessage(WM_COMMAND, kFindRecordCommand, 0);
    lumarc::mfc::PumpMessages();
    person.inDialog = nullptr;
    if (frame->m_lastToolResult != IDOK || app.m_formMgr.m_calls.size() == calls)
        return false;
    auto *window = dynamic_cast<CDeskClientFormWnd *>(
        CWnd::FromHandlePermanent(app.m_formMgr.m_calls.back().made));
    if (window == nullptr || window->GetSheet() == nullptr)
        return false;
    CString title;
    window->GetWindowText(title);
    const std::wstring headline =
        lumarc::rform::FormFieldText(window->GetSheet()->GetSafeHwnd(), L"headline");
    std::cout << "  a form window opens: \"" << Utf8(title) << "\", headline \""
              << lumarc::text::ToUtf8(headline) << "\"\n";
    window->SendMessage(WM_CLOSE);
    lumarc::mfc::PumpMessages();
    return !headline.empty();
}

// alice opens Tools > Named Lists > Severities (a list she owns), adds an entry at the end and
// presses OK; the list is printed as the store holds it.
bool AddSeverity(CDeskClientApp &app, Person &person, const CString &entry) {
    constexpr int kEntries = 5295;
    CDeskClientFrame *frame = app.GetMainFrame();
    if (frame == nullptr)
        return false;
    INT_PTR index = 0;
    while (index < frame->NamedLists().GetSize() && frame->NamedLists()[index] != L"Severities")
        ++index;
    if (index == frame->NamedLists().GetSize())
        return false;
    std::cout << "\nalice opens Tools > Named Lists > Severities and adds " << Utf8(entry) << "\n";
    bool added = false;
    person.inDialog = [&](const lumarc::mfc::DialogRequest &asked) {
        if (asked.templateId != 102)
            return;
        wchar_t caption[64] = {};
        ::GetWindowTextW(asked.dialog, caption, 63);
        std::cout << "  the dialog \"" << lumarc::text::ToUtf8(caption) << "\" opens\n";
        added = lumarc::ctrl::AddListEntry(::GetDlgItem(asked.dialog, kEntries),
                                           entry.GetString()) != FALSE;
        lumarc::mfc::ClickButton(asked.dialog, IDOK);
    };
    frame->SendMessage(WM_COMMAND, kFirstNamedListCommand + static_cast<UINT>(index), 0);
    lumarc::mfc::PumpMessages();
    person.inDialog = nullptr;
    CStringArray members;
    GetListMembers(app.GetSession(), L"Severities", members);
    std::cout << "  the store's Severities:";
    for (INT_PTR i = 0; i < members.GetSize(); ++i)
        std::cout << " [" << Utf8(members[i]) << "]";
    std::cout << "\n";
    return added && frame->m_lastToolResult == IDOK && members.GetSize() > 0 &&
           members[members.GetSize() - 1] == entry;
}

} // namespace

int main(int argc, char **argv) {
    std::wstring set = lumarc::text::FromUtf8(argc > 1 ? argv[1] : "DESKDEMO");
    Person person;
    lumarc::mfc::ScopedUiDriver installed(&person);
    sample::SampleInstallation installation;
    try {
        sample::SampleOptions options;
        options.connectionSet = set;
        installation = sample::BuildSampleInstallation(options);
    } catch (KeMsgException *exception) {
        wchar_t text[4096] = {0};
        exception->GetErrorMessage(text, 4096);
        exception->Delete();
        std::cerr << "the sample installation could not be built: " << lumarc::text::ToUtf8(text)
                  << "\n";
        return 1;
    }

    CDeskClientApp app;
    static wchar_t commandLine[1] = {L'\0'};
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL) ||
        !app.InitInstance()) {
        std::cerr << "the client did not start\n";
        return 1;
    }
    std::cout << "the client started; alice logs on to " << Utf8(CString(sample::kDatabase))
              << "\n";
    SaveEarlierQueries(set);
    if (!app.LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase,
                   set.c_str())) {
        app.ExitInstance();
        return 1;
    }
    std::cout << "\nthe workspace pane as alice sees it after logon:\n";
    ShowTree(app);
    std::cout << "\nalice opens Public Queries\\Defects:\n";
    OpenPath(app.GetMainFrame()->GetTree(), L"Public Queries\\Defects\\All Defects");
    ShowTree(app);

    const CString path = L"Public Queries\\Defects\\All Defects";
    std::cout << "\nalice runs " << Utf8(path)
              << " with the severity column added, through CUtils' helpers:\n";
    bool ran = RunSavedQuery(app.GetSession(), path, 5);
    ran = RunFromTheTree(app, person, L"Public Queries\\Defects", L"All Defects") && ran;
    ran = ChangePermissions(app, person, L"Public Queries\\Defects") && ran;
    ran = DrawChartFromTheTree(app, L"Public Queries\\Defects", L"Defects by severity") && ran;
    ran = RunReportFromTheTree(app, L"Public Queries\\Defects", kReportName) && ran;
    ran = ResolveFromTheGrid(app, L"Public Queries\\Defects", L"All Defects") && ran;
    ran = UntickQueryWizard(app, person) && ran;
    ran = FindRecordFromTools(app, person, installation.typoDefect.c_str()) && ran;
    ran = AddSeverity(app, person, L"5-Cosmetic") && ran;

    std::cout << "\nalice closes the client\n";
    if (CDeskClientFrame *frame = app.GetMainFrame())
        frame->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    lumarc::mfc::PumpMessages();
    std::cout << (app.GetMainFrame() == nullptr ? "the main window is closed\n"
                                                : "the main window stayed open\n");
    app.ExitInstance();
    return ran ? 0 : 1;
}
