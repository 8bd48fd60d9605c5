// A grid over a query of 1,000,000 records: the time from alice's double-click on the saved
// query in the workspace pane to the grid's first screen, against walking every row of the same
// result set, and the rows the first screen read from the store (goals: under 1% of the walk,
// the visible rows and one more). The records are bulk-loaded; printed, never pass/fail.
#include "CGridView.h"
#include "CPBuckets.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "CWkspTree.h"
#include "DeskClientApp.h"
#include "ItemDocuments.h"

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/BulkLoad.h"

#include "BenchSupport.h"
#include "SampleSession.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmmetadata.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace sample = lumarc::store::sample;

constexpr long kRecords = 1000000;
constexpr int kRepeats = 3;
const wchar_t kQueryName[] = L"A million defects";

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
}

double Millis(std::chrono::steady_clock::time_point from,
              std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The records and alice's saved grid query over them (headline, severity), in her personal folder.
long Prepare() {
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::Without);
    const wchar_t *severities[] = {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"};
    lumarc::store::testing::BulkLoad(
        L"Defect", kRecords, [&](long i, lumarc::store::testing::BulkRecord &record) {
            record.values = {{L"headline", L"Grid record " + std::to_wstring(i)},
                             {L"severity", severities[i % 4]}};
        });
    AdSessionPtr session = lumarc::bench::LogOnToSample();
    AdBucketPtr personal =
        BuildBucket(session, session->GetSessionUserId(), GetPersonalFolderNameFromResource(),
                    AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr, nullptr, 0);
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    AdQueryDefPtr definition = BuildQueryDef(session, defects, 0);
    CUtils utils(session);
    if (utils.AddFieldToQuery(definition, L"headline") <= 0 ||
        utils.AddFieldToQuery(definition, L"severity") <= 0)
        Fail("the query's fields could not be added");
    const long id = BuildBucket(session, personal->GetUserId(), kQueryName, AD_BUCKET_TYPE_QUERY, 0,
                                personal, defects, definition)
                        ->GetDbId();
    AdSessionMgr::UserLogoff(session);
    return id;
}

struct FirstScreen {
    double millis = 0;
    long rowsRead = 0;
    long recordsFetched = 0;
    long rowsShown = 0;
};

// alice double-clicks the saved query in her personal folder; the time until the grid's first
// screen is there, the rows its result set read and the rows the screen shows.
FirstScreen OpenFromTheTree(CDeskClientApp &app) {
    CWkspTree &tree = app.GetMainFrame()->GetTree();
    HTREEITEM folder = tree.GetPersonalFolderEntry();
    if (folder == nullptr)
        Fail("no personal folder in the tree");
    if ((tree.GetItemState(folder, TVIS_EXPANDED) & TVIS_EXPANDED) == 0) {
        tree.EnsureVisible(folder);
        lumarc::mfc::ClickTreeButton(tree.GetSafeHwnd(), folder);
        lumarc::mfc::PumpMessages();
    }
    HTREEITEM entry = tree.GetChildItem(folder);
    while (entry != nullptr && tree.GetItemText(entry) != kQueryName)
        entry = tree.GetNextSiblingItem(entry);
    if (entry == nullptr)
        Fail("the saved query is not in the tree");
    tree.EnsureVisible(entry);

    const auto start = std::chrono::steady_clock::now();
    lumarc::mfc::DoubleClickTreeItem(tree.GetSafeHwnd(), entry);
    lumarc::mfc::PumpMessages();
    const auto end = std::chrono::steady_clock::now();

    CQueryDoc *document = nullptr;
    CDocTemplate *grids = app.m_pGridTemplate;
    for (POSITION at = grids->GetFirstDocPosition(); at != nullptr && document == nullptr;)
        document = dynamic_cast<CQueryDoc *>(grids->GetNextDoc(at));
    auto *grid =
        document ? static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView))) : nullptr;
    AdResultSetPtr results = document ? document->GetResultSet() : AdResultSetPtr();
    if (grid == nullptr || !results)
        Fail("the double-click opened no grid");
    FirstScreen screen;
    screen.millis = Millis(start, end);
    screen.rowsRead = results->GetRowsRead();
    if (CGXBrowseParam *browse = grid->GetBrowseParam())
        screen.recordsFetched = browse->m_nLastRecordSeen + 1;
    const ROWCOL top = grid->GetTopRow(), last = grid->GetLastVisibleRow();
    screen.rowsShown = last >= top ? static_cast<long>(last - top + 1) : 0;
    // Closed again, so the next double-click opens a new window.
    document->OnCloseDocument();
    lumarc::mfc::PumpMessages();
    return screen;
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    const long queryId = Prepare();

    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    CDeskClientApp app;
    static wchar_t commandLine[1] = {L'\0'};
    if (!AfxWinInit(GetModuleHandleW(nullptr), nullptr, commandLine, SW_SHOWNORMAL) ||
        !app.InitInstance())
        Fail("the client did not start");
    lumarc::mfc::PumpMessages();
    if (!app.LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase,
                   L""))
        Fail("alice could not log on");

    std::vector<double> firstTimes;
    FirstScreen screen;
    for (int run = 0; run < kRepeats; ++run) {
        screen = OpenFromTheTree(app);
        firstTimes.push_back(screen.millis);
    }

    std::vector<double> walkTimes;
    long walked = 0;
    for (int run = 0; run < kRepeats; ++run) {
        AdSessionPtr session = app.GetSession();
        AdBucketPtr item = CPBuckets(session).GetBucket(queryId);
        if (!item)
            Fail("the saved query is gone");
        AdResultSetPtr rows = BuildResultSet(session, item->GetQueryDef());
        const auto start = std::chrono::steady_clock::now();
        rows->Execute();
        long count = 0;
        int status = 0;
        for (rows->MoveFirst(status); status == 1; rows->MoveNext(status))
            ++count;
        walkTimes.push_back(Millis(start, std::chrono::steady_clock::now()));
        walked = count;
        UnbuildResultSet(session, rows);
    }
    app.GetMainFrame()->DestroyWindow();
    app.ExitInstance();

    const double first = lumarc::bench::Median(firstTimes);
    const double walk = lumarc::bench::Median(walkTimes);
    std::printf("a grid over %ld records, medians of %d runs:\n", walked, kRepeats);
    std::printf("  double-click to the first screen: %.3f ms\n", first);
    std::printf("  every row of the result set:      %.3f ms\n", walk);
    // The grid asks the result set for the records it shows; the result set reads its first
    // buffer ("Grid" RowBufferSize, 250) and one row more out of the store at execution.
    std::printf("  records the grid fetched for the first screen: %ld, rows on the screen: %ld "
                "(goal <= %ld)\n",
                screen.recordsFetched, screen.rowsShown, screen.rowsShown + 1);
    std::printf(
        "  rows the result set read out of the store: %ld (its first buffer and one more)\n",
        screen.rowsRead);
    const double ratio = walk > 0 ? first / walk : std::nan("");
    std::printf("first screen / every row: %.4f (goal < 0.01)\n", ratio);
    lumarc::bench::PrintResult("grid_records_fetched_first_screen",
                               static_cast<double>(screen.recordsFetched),
                               ("<=" + std::to_string(screen.rowsShown + 1)).c_str());
    lumarc::bench::PrintResult("grid_first_screen_ratio", ratio, "<0.01");
    return walked == kRecords && !std::isnan(ratio) ? 0 : 1;
}
