// A grid over a query of 1,000,000 records: the time from alice's double-click on the saved
// query in the workspace pane to the grid's first screen, against walking every row of the same
// result set, and the rows the first screen read from the store (goals: under 1% of the walk,
// the visible rows and one more). The two take turns, round after round (Turns), and the ratio is
// the median of the rounds' ratios. The records are bulk-loaded; printed, never pass/fail.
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
#include "DeskClient.h"
#include "SampleSession.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmmetadata.h>
#include <lmquery.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/ui_driver.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

namespace sample = lumarc::store::sample;

constexpr long kRecords = 1000000;
constexpr int kRounds = 5;
const wchar_t kQueryName[] = L"A million defects";

[[noreturn]] void Fail(const char *what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(2);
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
    long rowsRead = 0;
    long recordsFetched = 0;
    long rowsShown = 0;
};

// alice double-clicks the saved query in her personal folder: finding it in the tree comes
// before the clock, the double-click until the grid's first screen is there is timed, and what
// the screen read and shows, and closing it again, come after.
class DoubleClick {
public:
    explicit DoubleClick(CDeskClientApp &app) : m_app(app) {}

    void Find() {
        CWkspTree &tree = m_app.GetMainFrame()->GetTree();
        HTREEITEM folder = tree.GetPersonalFolderEntry();
        if (folder == nullptr)
            Fail("no personal folder in the tree");
        if ((tree.GetItemState(folder, TVIS_EXPANDED) & TVIS_EXPANDED) == 0) {
            tree.EnsureVisible(folder);
            lumarc::mfc::ClickTreeButton(tree.GetSafeHwnd(), folder);
            lumarc::mfc::PumpMessages();
        }
        m_entry = tree.GetChildItem(folder);
        while (m_entry != nullptr && tree.GetItemText(m_entry) != kQueryName)
            m_entry = tree.GetNextSiblingItem(m_entry);
        if (m_entry == nullptr)
            Fail("the saved query is not in the tree");
        tree.EnsureVisible(m_entry);
    }

    void Open() {
        lumarc::mfc::DoubleClickTreeItem(m_app.GetMainFrame()->GetTree().GetSafeHwnd(), m_entry);
        lumarc::mfc::PumpMessages();
    }

    // The screen's figures; the grid is closed again, so the next double-click opens a new
    // window.
    FirstScreen Close() {
        CQueryDoc *document = nullptr;
        CDocTemplate *grids = m_app.m_pGridTemplate;
        for (POSITION at = grids->GetFirstDocPosition(); at != nullptr && document == nullptr;)
            document = dynamic_cast<CQueryDoc *>(grids->GetNextDoc(at));
        auto *grid = document
                         ? static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView)))
                         : nullptr;
        AdResultSetPtr results = document ? document->GetResultSet() : AdResultSetPtr();
        if (grid == nullptr || !results)
            Fail("the double-click opened no grid");
        FirstScreen screen;
        screen.rowsRead = results->GetRowsRead();
        if (CGXBrowseParam *browse = grid->GetBrowseParam())
            screen.recordsFetched = browse->m_nLastRecordSeen + 1;
        const ROWCOL top = grid->GetTopRow(), last = grid->GetLastVisibleRow();
        screen.rowsShown = last >= top ? static_cast<long>(last - top + 1) : 0;
        document->OnCloseDocument();
        lumarc::mfc::PumpMessages();
        return screen;
    }

private:
    CDeskClientApp &m_app;
    HTREEITEM m_entry = nullptr;
};

// Every row of the saved query's result set, made before the clock and given back after it.
class Walk {
public:
    Walk(CDeskClientApp &app, long queryId) : m_app(app), m_queryId(queryId) {}

    void Build() {
        AdBucketPtr item = CPBuckets(m_app.GetSession()).GetBucket(m_queryId);
        if (!item)
            Fail("the saved query is gone");
        m_rows = BuildResultSet(m_app.GetSession(), item->GetQueryDef());
    }

    void Run() {
        m_rows->Execute();
        long count = 0;
        int status = 0;
        for (m_rows->MoveFirst(status); status == 1; m_rows->MoveNext(status))
            ++count;
        m_walked = count;
    }

    void Unbuild() {
        UnbuildResultSet(m_app.GetSession(), m_rows);
        m_rows = AdResultSetPtr();
    }

    long Walked() const { return m_walked; }

private:
    CDeskClientApp &m_app;
    long m_queryId;
    AdResultSetPtr m_rows;
    long m_walked = 0;
};

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    const long queryId = Prepare();

    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    CDeskClientApp app;
    if (!lumarc::bench::StartDeskClient(app))
        Fail("the client did not start");
    if (!app.LogOn(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase,
                   L""))
        Fail("alice could not log on");

    DoubleClick click(app);
    Walk walk(app, queryId);
    FirstScreen screen;
    lumarc::bench::Turns turns;
    const size_t first = turns.Add(
        1, [&](int) { click.Open(); }, [&](int) { click.Find(); },
        [&](int) { screen = click.Close(); });
    const size_t all = turns.Add(
        1, [&](int) { walk.Run(); }, [&](int) { walk.Build(); }, [&](int) { walk.Unbuild(); });
    turns.Run(kRounds);
    const long walked = walk.Walked();
    app.GetMainFrame()->DestroyWindow();
    app.ExitInstance();

    std::printf("a grid over %ld records, medians of %d rounds:\n", walked, kRounds);
    std::printf("  double-click to the first screen: %.3f ms\n", turns.Times(first).Wall() / 1000);
    std::printf("  every row of the result set:      %.3f ms\n", turns.Times(all).Wall() / 1000);
    // The grid asks the result set for the records it shows; the result set reads its first
    // buffer ("Grid" RowBufferSize, 250) and one row more out of the store at execution.
    std::printf("  records the grid fetched for the first screen: %ld, rows on the screen: %ld "
                "(goal <= %ld)\n",
                screen.recordsFetched, screen.rowsShown, screen.rowsShown + 1);
    std::printf(
        "  rows the result set read out of the store: %ld (its first buffer and one more)\n",
        screen.rowsRead);
    const double ratio = turns.Ratio(first, all);
    std::printf("first screen / every row, the median of the rounds' ratios: %.4f (goal < 0.01)\n",
                ratio);
    lumarc::bench::PrintResult("grid_records_fetched_first_screen",
                               static_cast<double>(screen.recordsFetched),
                               ("<=" + std::to_string(screen.rowsShown + 1)).c_str());
    lumarc::bench::PrintResult("grid_first_screen_ratio", ratio, "<0.01");
    return walked == kRecords && !std::isnan(ratio) ? 0 : 1;
}
