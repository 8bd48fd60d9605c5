// The documents of an item: the result document runs the item's query when the item asks, the
// walks find, retitle, retarget (hint 0x400) and close an item's documents in every template,
// and documents and items end in every order - the person closing windows, the item destroyed,
// a temporary item going with its document, the session ending - without any of them reached
// after it is freed (the tests run under the address sanitizer).
#include "NodesFixture.h"

#include "CChartView.h"
#include "CGridView.h"
#include "CPFormDoc.h"
#include "CPFormView.h"
#include "CPQueryList.h"
#include "CQueryDoc.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "ItemDocuments.h"

#include <AdMetadataFunctions.h>
#include <AdPreferenceFunctions.h>
#include <AdQueryFunctions.h>

#include <lumarc/grid/grid_actions.h>
#include <lumarc/mfc/window_manager.h>

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

namespace nodes_test {
namespace {

// What an item did, kept outside the item so that a test reads it after the item has gone.
struct Trace {
    int runs = 0;
    int closesHeard = 0;
    bool destroyed = false;
    CQueryDoc::ExecuteStatus status = CQueryDoc::Cancelled;
};

// A leaf as its documents meet it: it runs into its grid document when asked, hands over its
// definition, and - never stored and outside the tree, as a temporary item - goes with the first
// document that lets it go. Its destruction closes its documents first.
class DocItem : public CPTreeLeaf {
public:
    DocItem(AdQueryDefPtr query, bool temporary, Trace &trace)
        : m_query(query), m_temporary(temporary), m_trace(trace) {
        JoinOpenItems();
    }
    ~DocItem() override {
        BeginDestruction();
        LeaveOpenItems();
        CloseDocuments();
        m_trace.destroyed = true;
    }
    unsigned long GetType() override { return 1; }
    BOOL Run(long, int, HWND) override {
        ++m_trace.runs;
        CQueryDoc *document =
            deskpanes::FindItemDocument(deskpanes::RequestTemplate(UM_GETGRIDTEMPLATE), this);
        if (document == nullptr)
            return FALSE;
        m_trace.status = document->ExecuteQuery(this);
        return TRUE;
    }
    BOOL OnCmdMsg(UINT nID, INT_PTR nCode, void *pExtra, AFX_CMDHANDLERINFO *info) override {
        if (nCode == 0 && nID == UM_GETQUERYDEF) {
            *static_cast<AdQueryDefPtr *>(pExtra) = m_query;
            return TRUE;
        }
        if (nCode == 0 && nID == UM_GETCHARTDEF) {
            *static_cast<AdChartDef **>(pExtra) = m_query ? m_query->GetChartDef() : nullptr;
            return TRUE;
        }
        // An item outside the tree hands its documents the client's form manager itself.
        if (nCode == 0 && nID == UM_GETFORMMGR) {
            *static_cast<CPFormMgr **>(pExtra) = &CDeskClientApp::Get()->m_formMgr;
            return TRUE;
        }
        if (nCode == 0 && nID == UM_CLOSE) {
            ++m_trace.closesHeard;
            if (m_temporary && !IsBeingDestroyed())
                delete this;
            return TRUE;
        }
        return CPTreeLeaf::OnCmdMsg(nID, nCode, pExtra, info);
    }

private:
    AdQueryDefPtr m_query;
    bool m_temporary;
    Trace &m_trace;
};

class DocumentsTest : public NodesTest {
protected:
    // A trace that outlives the test's body: items still open when it ends go with the session
    // in the fixture's tear-down.
    Trace &NewTrace() { return traces_.emplace_back(); }
    std::deque<Trace> traces_;

    AdQueryDefPtr Defects() { return BuildQueryDef(Session(), GetEntityDef(Session(), L"Defect")); }
    // A chart of defects with that title.
    AdQueryDefPtr DefectsChart(const wchar_t *title) {
        AdQueryDefPtr chart = BuildQueryDef(Session(), GetEntityDef(Session(), L"Defect"), 1);
        chart->GetChartDef()->Title = title;
        return chart;
    }
    CQueryDoc *Open(CMultiDocTemplate *docTemplate, CCmdTarget *item) {
        return static_cast<CQueryDoc *>(
            docTemplate->OpenDocumentFile(reinterpret_cast<LPCTSTR>(item)));
    }
    static CFrameWnd *FrameOf(CQueryDoc *document) { return document->GetView()->GetParentFrame(); }
    static int Documents(CDocTemplate *docTemplate) {
        int count = 0;
        for (POSITION position = docTemplate->GetFirstDocPosition(); position != nullptr;
             docTemplate->GetNextDoc(position))
            ++count;
        return count;
    }
    // The person closes a document's window with its close box.
    static void CloseByHand(CQueryDoc *document) {
        FrameOf(document)->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
        lumarc::mfc::PumpMessages();
    }
};

TEST_F(DocumentsTest, OpeningAGridDocumentRunsTheItemsQueryIntoIt) {
    Trace &trace = NewTrace();
    auto *item = new DocItem(Defects(), false, trace);
    size_t notices = m_app->Requests(UM_BEFOREDBACCESS).size();
    CQueryDoc *document = Open(m_app->m_pGridTemplate, item);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetTreeQuery(), item);
    EXPECT_EQ(trace.runs, 1);
    EXPECT_EQ(trace.status, CQueryDoc::Executed);
    EXPECT_EQ(document->GetExecutionStatus(), CQueryDoc::Executed);
    ASSERT_TRUE(document->GetResultSet());
    int row = 0;
    document->GetResultSet()->MoveFirst(row);
    EXPECT_EQ(row, AD_ROW_OK);
    EXPECT_EQ(m_app->Requests(UM_BEFOREDBACCESS).size(), notices + 1);
    EXPECT_EQ(document->GetSession(), Session());
    EXPECT_EQ(document->GetFormMgr(), &m_app->m_formMgr) << "the item's form manager";

    // A report document does not ask its item to run.
    Open(m_app->m_pReportTemplate, item);
    EXPECT_EQ(trace.runs, 1);
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(DocumentsTest, AQueryWithoutRowsOrWithoutADefinitionFails) {
    AdQueryDefPtr none = Defects();
    ASSERT_EQ(CUtils(Session()).AddFilterToQuery(none, L"severity", L"no such severity"), 1);
    Trace &empty = NewTrace();
    CQueryDoc *document = Open(m_app->m_pGridTemplate, new DocItem(none, false, empty));
    EXPECT_EQ(empty.status, CQueryDoc::Failed);
    EXPECT_FALSE(document->GetResultSet());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"The query did not return any data."});

    Trace &undefined = NewTrace();
    document = Open(m_app->m_pGridTemplate, new DocItem(AdQueryDefPtr(), false, undefined));
    EXPECT_EQ(undefined.status, CQueryDoc::Failed);
    EXPECT_EQ(m_driver.messageBoxes.size(), 1u);
}

TEST_F(DocumentsTest, TheWalksFindRetitleAndRetargetOnlyTheItemsDocuments) {
    Trace &traceA = NewTrace();
    Trace &traceB = NewTrace();
    auto *a = new DocItem(Defects(), false, traceA);
    auto *b = new DocItem(DefectsChart(L"b's chart"), false, traceB);
    CQueryDoc *gridA = Open(m_app->m_pGridTemplate, a);
    CQueryDoc *chartA = Open(m_app->m_pChartTemplate, a);
    CQueryDoc *gridB = Open(m_app->m_pGridTemplate, b);

    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pGridTemplate, a), gridA);
    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pGridTemplate, b), gridB);
    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pChartTemplate, a), chartA);
    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pReportTemplate, a), nullptr);
    EXPECT_EQ(deskpanes::FindItemDocument(nullptr, a), nullptr);
    EXPECT_EQ(deskpanes::RequestTemplate(UM_GETCHARTTEMPLATE), m_app->m_pChartTemplate);

    // Each of a's documents' title views is told once; b's is not.
    lumarc::mfc::PumpMessages();
    deskpanes::RefreshItemTitles(a);
    auto told = [](CQueryDoc *document) {
        MSG msg;
        int count = 0;
        while (PeekMessageW(&msg, document->GetMainView()->GetSafeHwnd(), UM_UPDATETITLE,
                            UM_UPDATETITLE, PM_REMOVE))
            ++count;
        return count;
    };
    EXPECT_EQ(told(gridA), 1);
    EXPECT_EQ(told(chartA), 1);
    EXPECT_EQ(told(gridB), 0);

    // Retargeted: a's documents now belong to b and their views hear hint 0x400. A grid's record
    // form makes its grid take the user's grid font again (changed meanwhile); a chart's view
    // draws the chart of its new item's definition.
    auto gridFont = [](CQueryDoc *document) {
        auto *grid = static_cast<CGridView *>(document->GetView(RUNTIME_CLASS(CGridView)));
        return grid != nullptr ? grid->StandardStyle().GetFont().GetFaceName() : CString();
    };
    const CString fontOfB = gridFont(gridB);
    LOGFONT font{};
    wcscpy(font.lfFaceName, L"Retarget Sans");
    font.lfHeight = -15;
    ASSERT_TRUE(SerializeLogfontToBucket(Session(), font, TRUE));
    deskpanes::RetargetItemDocuments(a, b);
    EXPECT_EQ(gridA->GetTreeQuery(), b);
    EXPECT_EQ(chartA->GetTreeQuery(), b);
    EXPECT_EQ(gridFont(gridA), CString(L"Retarget Sans"));
    auto *chartView = static_cast<CChartView *>(chartA->GetView(RUNTIME_CLASS(CChartView)));
    ASSERT_NE(chartView, nullptr);
    EXPECT_EQ(chartView->GetChartObj()->GetHeader(), CString(L"b's chart"));
    EXPECT_EQ(gridFont(gridB), fontOfB) << "b's own grid heard nothing";
    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pGridTemplate, a), nullptr);

    // a may go now without touching the documents it gave away.
    delete a;
    EXPECT_TRUE(traceA.destroyed);
    EXPECT_EQ(Documents(m_app->m_pGridTemplate), 2);
    EXPECT_EQ(traceA.closesHeard, 0);
}

TEST_F(DocumentsTest, ClosingAnItemsDocumentsRevertsTheFormAndClosesEveryWindowOfIt) {
    Trace &traceA = NewTrace();
    Trace &traceB = NewTrace();
    auto *a = new DocItem(Defects(), false, traceA);
    auto *b = new DocItem(Defects(), false, traceB);
    CQueryDoc *gridA = Open(m_app->m_pGridTemplate, a);
    Open(m_app->m_pChartTemplate, a);
    Open(m_app->m_pReportTemplate, a);
    CQueryDoc *gridB = Open(m_app->m_pGridTemplate, b);
    // a's record form edits its record: the person clicks into a's window and picks "Edit
    // Record" in the record form's menu.
    lumarc::mfc::PumpMessages();
    CPFormView *form = static_cast<CPFormDoc *>(gridA)->GetFormView();
    ASSERT_NE(form, nullptr);
    static_cast<CMDIChildWnd *>(FrameOf(gridA))->MDIActivate();
    auto *gridOfA = static_cast<CGridView *>(gridA->GetView(RUNTIME_CLASS(CGridView)));
    ASSERT_NE(gridOfA, nullptr);
    ASSERT_TRUE(lumarc::grid::ClickGridCell(gridOfA->GetSafeHwnd(), 1, 1));
    lumarc::mfc::PumpMessages();
    ASSERT_TRUE(EditRecordFromMenuBar());
    ASSERT_EQ(form->GetViewState(), CPFormView::Editing);
    AdEntityPtr edited = static_cast<CPFormDoc *>(gridA)->GetEntity();
    ASSERT_NE(edited, nullptr);
    ASSERT_TRUE(edited->IsEditable());
    Frame().m_received.clear();

    deskpanes::CloseItemDocuments(a);
    lumarc::mfc::PumpMessages();
    EXPECT_EQ(Documents(m_app->m_pGridTemplate), 1);
    EXPECT_EQ(Documents(m_app->m_pChartTemplate), 0);
    EXPECT_EQ(Documents(m_app->m_pReportTemplate), 0);
    EXPECT_EQ(deskpanes::FindItemDocument(m_app->m_pGridTemplate, b), gridB);
    EXPECT_EQ(traceA.closesHeard, 3);
    EXPECT_FALSE(traceA.destroyed);
    // The grid's record form and the report's view heard "Revert/Skip All" before their windows
    // went: the form's record left its action without a question; the report's view recorded
    // it. A chart's window has no record form to hear it.
    EXPECT_FALSE(edited->IsEditable());
    EXPECT_TRUE(Boxes().empty());
    std::vector<DeskClientMessage> reverts = Frame().Received(WM_COMMAND);
    ASSERT_EQ(reverts.size(), 1u);
    EXPECT_EQ(LOWORD(reverts[0].wParam), kCommandRevertSkipAll);
    // The grid documents (the chart's is one) tell the title bar; the report's does not.
    EXPECT_EQ(Frame().Received(UM_UPDATETITLEBAR).size(), 2u);
    delete a;
    EXPECT_EQ(traceB.closesHeard, 0);
}

// The steps of one ending, in the order a case lists them.
enum Step { CloseGrid, CloseChart, DestroyItem };

class EndingOrderTest : public DocumentsTest,
                        public ::testing::WithParamInterface<std::array<Step, 3>> {};

TEST_P(EndingOrderTest, DocumentsAndTheirItemEndInAnyOrder) {
    Trace &trace = NewTrace();
    auto *item = new DocItem(Defects(), false, trace);
    Open(m_app->m_pGridTemplate, item);
    Open(m_app->m_pChartTemplate, item);
    for (Step step : GetParam()) {
        if (step == DestroyItem) {
            if (!trace.destroyed)
                delete item;
            continue;
        }
        CMultiDocTemplate *docTemplate =
            step == CloseGrid ? m_app->m_pGridTemplate : m_app->m_pChartTemplate;
        // A window the item's destruction already closed is not there to close.
        if (CQueryDoc *document =
                trace.destroyed ? nullptr : deskpanes::FindItemDocument(docTemplate, item))
            CloseByHand(document);
    }
    EXPECT_TRUE(trace.destroyed);
    EXPECT_EQ(trace.closesHeard, 2);
    EXPECT_EQ(Documents(m_app->m_pGridTemplate) + Documents(m_app->m_pChartTemplate), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, EndingOrderTest,
                         ::testing::Values(std::array<Step, 3>{CloseGrid, CloseChart, DestroyItem},
                                           std::array<Step, 3>{CloseChart, CloseGrid, DestroyItem},
                                           std::array<Step, 3>{CloseGrid, DestroyItem, CloseChart},
                                           std::array<Step, 3>{CloseChart, DestroyItem, CloseGrid},
                                           std::array<Step, 3>{DestroyItem, CloseGrid,
                                                               CloseChart}));

TEST_F(DocumentsTest, ATemporaryItemGoesWithTheFirstDocumentThatLetsItGoAndClosesTheRest) {
    Trace &trace = NewTrace();
    auto *item = new DocItem(Defects(), true, trace);
    CQueryDoc *grid = Open(m_app->m_pGridTemplate, item);
    Open(m_app->m_pChartTemplate, item);
    CloseByHand(grid);
    EXPECT_TRUE(trace.destroyed);
    // The chart document heard of the item's end from its own destructor, which the item
    // ignored while it was going.
    EXPECT_EQ(trace.closesHeard, 2);
    EXPECT_EQ(Documents(m_app->m_pChartTemplate), 0);
    EXPECT_TRUE(CUtils::GetLeafList().IsEmpty());
}

TEST_F(DocumentsTest, TheSessionsEndDestroysOpenItemsWhoseDocumentsCloseWithoutFreeingThemAgain) {
    std::array<Trace *, 3> traces{&NewTrace(), &NewTrace(), &NewTrace()};
    auto *temporary = new DocItem(Defects(), true, *traces[0]);
    auto *kept = new DocItem(Defects(), false, *traces[1]);
    new DocItem(Defects(), false, *traces[2]); // no documents
    Open(m_app->m_pGridTemplate, temporary);
    Open(m_app->m_pGridTemplate, kept);
    Open(m_app->m_pChartTemplate, kept);

    m_app->LogOff();
    for (const Trace *trace : traces)
        EXPECT_TRUE(trace->destroyed);
    EXPECT_EQ(traces[0]->closesHeard, 1);
    EXPECT_EQ(traces[1]->closesHeard, 2);
    EXPECT_EQ(Documents(m_app->m_pGridTemplate) + Documents(m_app->m_pChartTemplate), 0);
}

TEST_F(DocumentsTest, ADocumentOpenedWithoutAnItemIsRefused) {
    EXPECT_EQ(m_app->m_pGridTemplate->OpenDocumentFile(nullptr), nullptr);
    EXPECT_EQ(Documents(m_app->m_pGridTemplate), 0);
}

} // namespace
} // namespace nodes_test
