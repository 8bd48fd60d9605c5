// The chart windows' tests' fixture (see ChartFixture.h).
#include "ChartFixture.h"

#include <CUtils.h>

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>

namespace charts_test {

void ChartTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal failure in the base SetUp does not stop this function, so logging on is skipped by
    // hand.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
}

AdEntityDef *ChartTest::Defects() { return GetEntityDefOrFamily(Session(), L"Defect"); }

// The definition is shaped before BuildBucket stores it, so the saved item already has its fields
// and axes. The item goes into the personal folder under that folder's user id.
long ChartTest::SaveChart(const std::wstring &name,
                          const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr session = Session();
    AdBucketPtr folder = GetBucket(session, Personal(session));
    AdQueryDefPtr definition = BuildQueryDef(session, Defects(), 1);
    shape(definition);
    return BuildBucket(session, folder->GetUserId(), name.c_str(), AD_BUCKET_TYPE_CHART, 0, folder,
                       Defects(), definition)
        ->GetDbId();
}

void ChartTest::BySeverity(AdQueryDefPtr query) {
    AdEntityDef *defects = query->GetPrimaryEntity();
    query->BuildField(defects->GetFieldPath(L"severity", 0))->SetIsGroupBy(1);
    AdQueryFieldDef *count = query->BuildField(defects->GetFieldPath(L"dbid", 0));
    count->SetAggregate(AD_AGGREGATE_COUNT);
    count->SetLabel(L"Count");
    // The axes name fields, not labels: Y is "dbid", although the counted column is labelled
    // "Count".
    query->GetChartDef()->XField = L"severity";
    query->GetChartDef()->YField = L"dbid";
}

HTREEITEM ChartTest::EntryOf(const std::wstring &name) {
    return OpenEntry(PersonalLabel() + L"\\" + name);
}

CChartDoc *ChartTest::Open(const std::wstring &name) {
    if (!LogOn(L"alice"))
        return nullptr;
    lumarc::mfc::PumpMessages();
    HTREEITEM entry = EntryOf(name);
    if (entry == nullptr)
        return nullptr;
    CWkspTree &tree = Workspace();
    // The entry is scrolled into view first, because the double click is aimed at the item on
    // screen.
    tree.EnsureVisible(entry);
    if (!lumarc::mfc::DoubleClickTreeItem(tree.GetSafeHwnd(), entry))
        return nullptr;
    lumarc::mfc::PumpMessages();
    CDocTemplate *charts = m_app->m_pChartTemplate;
    for (POSITION at = charts->GetFirstDocPosition(); at != nullptr;) {
        auto *document = dynamic_cast<CChartDoc *>(charts->GetNextDoc(at));
        // The first open chart whose path name contains the name is returned, so charts open
        // together need names that do not contain one another.
        if (document != nullptr && document->GetQueryPathName().Find(name.c_str()) >= 0)
            return document;
    }
    return nullptr;
}

CDeskClientChartFrame *ChartTest::FrameOf(CChartDoc *document) {
    CView *view = document != nullptr ? document->GetView() : nullptr;
    return view != nullptr ? dynamic_cast<CDeskClientChartFrame *>(view->GetParentFrame())
                           : nullptr;
}

CPChartObj *ChartTest::ChartOf(CChartDoc *document) {
    CChartView *view = document != nullptr ? document->GetChartView() : nullptr;
    return view != nullptr ? view->GetChartObj() : nullptr;
}

void ChartTest::NewDefect(const std::wstring &headline, const std::wstring &severity,
                          const std::map<std::wstring, std::wstring> &values) {
    AdSessionPtr session = Session();
    AdEntityPtr record = BuildEntity(session, GetEntityDef(session, L"Defect"));
    // The setters, Validate and Commit return an error text, and an empty one means success. A
    // refusal is reported with its text, and the remaining steps still run.
    EXPECT_EQ(record->SetFieldValue(L"headline", headline.c_str()), CString());
    EXPECT_EQ(record->SetFieldValue(L"severity", severity.c_str()), CString());
    for (const auto &[field, value] : values)
        EXPECT_EQ(record->SetFieldValue(field.c_str(), value.c_str()), CString());
    EXPECT_EQ(record->Validate(), CString());
    EXPECT_EQ(record->Commit(), CString());
}

ChartTest::Drawn ChartTest::DrawnValues(CPChartObj &chart) {
    Drawn drawn;
    for (int set = 0; set < chart.GetSetCount(); ++set)
        for (int point = 0; point < chart.GetPointCount(); ++point)
            drawn[chart.GetSetLabel(set).GetString()][chart.GetPointLabel(point).GetString()] =
                chart.GetValue(set, point);
    return drawn;
}

void ChartTest::Pick(UINT command) {
    // SendMessage returns after the command has been handled. The pump then runs what the handler
    // posted.
    Frame().SendMessage(WM_COMMAND, command, 0);
    lumarc::mfc::PumpMessages();
}

CommandState ChartTest::StateOf(UINT command) {
    struct Probe : CCmdUI {
        CommandState *state = nullptr;
        void Enable(BOOL on) override {
            state->enabled = on;
            // DoUpdate reads this flag after the update handlers ran. Left unset, it would call
            // Enable again according to whether a command handler exists, and overwrite the
            // handler's answer. With no handler at all, that second call is what disables the
            // command.
            m_bEnableChanged = TRUE;
        }
        void SetText(LPCTSTR value) override { state->text = value; }
    } probe;
    CommandState state;
    probe.state = &state;
    probe.m_nID = command;
    probe.DoUpdate(&Frame(), TRUE);
    return state;
}

int ChartTest::Probe(UINT command) {
    int answer = -1;
    // With no handler info passed, OnCmdMsg runs the handler instead of only looking it up, and
    // the handler writes through the pointer to answer.
    Frame().OnCmdMsg(command, CN_COMMAND, &answer, nullptr);
    return answer;
}

} // namespace charts_test
