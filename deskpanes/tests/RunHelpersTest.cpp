// Queries and reports run or edited without a tree entry: the item the helpers make for them
// (through the item factory), its name from the settings or the string table, the query editor
// before a nameless grid query runs, the "UserQueryWizard" setting, reuse of an open item, and
// the reports' run-or-define choice.
#include "CPQueryList.h"
#include "DeskpanesFixture.h"
#include "DeskpanesIds.h"
#include "ItemDoubles.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <CPRegistry.h>
#include <lmcrdoc.h>

#include <gtest/gtest.h>

namespace {

using deskpanes::ScopedSeam;
using deskpanes_test::DeskpanesTest;
using deskpanes_test::ItemCalls;
using deskpanes_test::RecordingItemFactories;
using deskpanes_test::RecordingQueryItem;
using Calls = std::vector<std::string>;

// Drives the CUtils run, edit and define helpers and judges them from two shared places: the leaf
// list, which shows the item that was made with its name and flags, and the ItemCalls() log, which
// shows what was asked of it and in what order. Where a test installs recording doubles, the item
// factories hand these out instead of real items, so no document opens. The "Workspace" settings,
// the list and the log outlast a single helper call, so tests that loop put them back between
// rounds.
class RunHelpersTest : public DeskpanesTest {
protected:
    // Each call builds a new definition, and the list finds items by that very definition, so a
    // test of reuse must hold on to one result instead of calling this twice.
    AdQueryDefPtr Grid() {
        AdQueryDefPtr query = CUtils(alice_).BuildQueryDef(0, 0, Defects(), nullptr);
        CUtils(alice_).AddFieldToQuery(query, L"headline");
        return query;
    }
    static void SetWorkspace(const wchar_t *name, const wchar_t *text) {
        CPRegistry settings;
        settings.PushDirectory(L"Workspace");
        settings.SetValue(name, text, CPRegistry::Replace);
    }
    // A literal 0 would not compile here, since it converts equally well to a null text pointer
    // for the other overload; pass a DWORD variable, as the loops do.
    static void SetWorkspace(const wchar_t *name, DWORD value) {
        CPRegistry settings;
        settings.PushDirectory(L"Workspace");
        settings.SetValue(name, value, CPRegistry::Replace);
    }
    // Also checks that the list holds exactly one item, so calling it again after a second helper
    // call proves that no further item was made.
    CPTreeLeaf *Only() {
        EXPECT_EQ(CUtils::GetLeafList().GetCount(), 1);
        return static_cast<CPTreeLeaf *>(CUtils::GetLeafList().GetHead());
    }
};

TEST_F(RunHelpersTest, ANamedQueryRunsAtOnceAndAnOpenItemIsReused) {
    RecordingItemFactories doubles;
    AdQueryDefPtr query = Grid();
    CUtils(alice_).RunQuery(query, L"Duplicates of SAMPL1", TRUE);
    CPTreeLeaf *item = Only();
    EXPECT_EQ(item->GetName(), CString(L"Duplicates of SAMPL1 1"));
    EXPECT_FALSE(item->IsModified()) << "temporary";
    // The same definition finds the open item, so the new name is ignored: the item stays
    // "Duplicates of SAMPL1 1" and merely logs a second "run 1".
    CUtils(alice_).RunQuery(query, L"Again", TRUE);
    EXPECT_EQ(Only(), item);
    EXPECT_EQ(ItemCalls(), (Calls{"run 1", "run 1"}));
}

// The wizard setting matters only after a cancel: with 1 the log ends at "edit 0", with 0 the
// query still runs and "run 0" follows. A confirmed editor leads to the run in either case.
TEST_F(RunHelpersTest, ANamelessGridQueryGoesThroughTheEditorFirst) {
    struct Case {
        const char *what;
        const wchar_t *gridName; // the "NewGridName" setting, or none
        // With 2 nothing is written, so from the second round on the value in force is the 1 that
        // the clean-up of the round before has set.
        DWORD wizard;            // the "UserQueryWizard" setting, or 2 for none
        BOOL editorAnswer;
        const wchar_t *name;
        Calls calls;
    } cases[] = {
        {"editor confirmed", nullptr, 2, TRUE, L"New Query 1", {"edit 0", "run 0"}},
        {"editor cancelled", nullptr, 2, FALSE, L"New Query 1", {"edit 0"}},
        {"cancelled, wizard off", nullptr, 0, FALSE, L"New Query 1", {"edit 0", "run 0"}},
        {"own default name", L"My Query", 1, TRUE, L"My Query 1", {"edit 0", "run 0"}},
        {"empty default name", L"", 1, TRUE, L"New Query 1", {"edit 0", "run 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.gridName != nullptr)
            SetWorkspace(L"NewGridName", c.gridName);
        if (c.wizard != 2)
            SetWorkspace(L"UserQueryWizard", c.wizard);
        // The editor's answer has to be on the item before RunQuery opens the editor, and RunQuery
        // makes the item itself, so the factory is the place to set it.
        ScopedSeam<deskpanes::QueryItemFactorySeam> factory(
            deskpanes::QueryItemFactoryHook(),
            [&](AdQueryDefPtr query, const wchar_t *name, int temporary, unsigned long kind) {
                auto *item = new RecordingQueryItem(query, name, temporary, kind);
                item->editAnswer = c.editorAnswer;
                return item;
            });
        ItemCalls().clear();
        CUtils(alice_).RunQuery(Grid(), nullptr, FALSE);
        CPTreeLeaf *item = Only();
        EXPECT_EQ(item->GetName(), CString(c.name));
        EXPECT_TRUE(item->IsModified()) << "a new query is unsaved";
        EXPECT_FALSE(item->IsNew()) << "the editor cleared the mark the helper set";
        EXPECT_EQ(ItemCalls(), c.calls);
        // The item goes before Terminate, which destroys whatever the list still holds; deleting
        // it afterwards would be a second delete. An empty list also lets the next round's name
        // start at number 1 again.
        delete item;
        CUtils::Terminate();
        CUtils::Initialize();
        // Empty text counts as no default name, as the last case shows, so this undoes "My Query"
        // for the next round.
        SetWorkspace(L"NewGridName", L"");
        SetWorkspace(L"UserQueryWizard", 1);
    }
}

// Only a missing name sends a grid query to the editor: an empty one is a name, so the query
// runs at once under the default name, whatever the wizard setting says.
TEST_F(RunHelpersTest, AnEmptyNameRunsTheGridQueryAtOnce) {
    for (DWORD wizard : {DWORD{1}, DWORD{0}}) {
        SCOPED_TRACE(wizard);
        SetWorkspace(L"UserQueryWizard", wizard);
        RecordingItemFactories doubles;
        ItemCalls().clear();
        CUtils(alice_).RunQuery(Grid(), L"", FALSE);
        CPTreeLeaf *item = Only();
        EXPECT_EQ(item->GetName(), CString(L"New Query 1"));
        EXPECT_FALSE(item->IsNew()) << "not marked for the editor";
        // Apart from the name, the call matches the nameless one, yet it logs "run 1" without an
        // "edit 0" before it, while a run after the editor logs "run 0".
        EXPECT_EQ(ItemCalls(), (Calls{"run 1"}));
        delete item;
        CUtils::Terminate();
        CUtils::Initialize();
    }
    SetWorkspace(L"UserQueryWizard", 1);
}

TEST_F(RunHelpersTest, ChartsRunAtOnceAndEditingMarksOnlyANewItem) {
    RecordingItemFactories doubles;
    // The first argument, 1 instead of Grid()'s 0, makes this a chart. A missing name then does
    // not lead to the editor, and the item takes the chart default name and type 2.
    AdQueryDefPtr chart = CUtils(alice_).BuildQueryDef(1, 0, Defects(), nullptr);
    CUtils(alice_).RunQuery(chart, nullptr, TRUE);
    EXPECT_EQ(Only()->GetName(), CString(L"New Chart 1"));
    EXPECT_EQ(Only()->GetType(), 2u);
    CUtils(alice_).EditQuery(chart, nullptr, TRUE);
    EXPECT_EQ(ItemCalls(), (Calls{"run 1", "edit 0"}));
    EXPECT_FALSE(Only()->IsNew()) << "an item already open is not marked new";

    SetWorkspace(L"NewChartName", L"Bars");
    // A fresh definition, so a second item is made beside the open one; from here on Only() would
    // fail, and the item is looked up by name.
    CUtils(alice_).EditQuery(CUtils(alice_).BuildQueryDef(1, 0, Defects(), nullptr), nullptr, 1);
    EXPECT_NE(CUtils::GetLeafList().FindName(L"Bars 1"), nullptr);
}

TEST_F(RunHelpersTest, AnItemRelaysATemporaryQueryOfItsDocumentToTheHelpers) {
    RecordingItemFactories doubles;
    RecordingQueryItem *item = new RecordingQueryItem(Grid(), L"Source", 0, 1);
    AdQueryDefPtr duplicates = Grid();
    // The message carries the address of the caller's query pointer, not the query itself, so that
    // variable must live until the call returns.
    EXPECT_TRUE(item->OnCmdMsg(UM_RUNTEMPQUERY, reinterpret_cast<INT_PTR>(&duplicates),
                               const_cast<wchar_t *>(L"Duplicates"), nullptr));
    CPTreeQuery *made = CUtils::GetLeafList().FindQuery(duplicates);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetName(), CString(L"Duplicates 1"));
    EXPECT_EQ(ItemCalls(), (Calls{"run 1"}));
}

TEST_F(RunHelpersTest, AHostWithoutATemplateGetsNoDocumentAndTheItemIsNotMarkedAsRun) {
    // No doubles are installed in this test, so a real item goes to the host for its template. The
    // item still joins the list when no document comes of it.
    host_->m_pGridTemplate = nullptr; // the client answers that it has no grid template
    AdQueryDefPtr query = Grid();
    CUtils(alice_).RunQuery(query, L"Open Defects", TRUE);
    CPTreeQuery *made = CUtils::GetLeafList().FindQuery(query);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->IsRunFlagSet()) << "no document was opened";
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(RunHelpersTest, AReportRunsWhenItHasAQueryAndAFormatElseItIsDefined) {
    RecordingItemFactories doubles;
    CUtils utils(alice_);
    CCReport *runtime = utils.BuildReport(Defects());
    ASSERT_NE(runtime, nullptr);
    EXPECT_EQ(runtime->GetEntityDefName(), CString(L"Defect"));
    runtime->SetQueryDef(Grid());
    runtime->SetReportFormatID(1234);
    // A query and a format ID are enough for a run; the report built next has neither and goes to
    // "report edit 0" instead.
    utils.RunReport(runtime, TRUE, L"Runtime Report", 0);
    CCReport *incomplete = utils.BuildReport(Defects());
    utils.RunReport(incomplete, FALSE, nullptr, 0);
    EXPECT_EQ(ItemCalls(), (Calls{"report run 0", "report edit 0"}));
    EXPECT_NE(CUtils::GetLeafList().FindName(L"Runtime Report 1"), nullptr);
    CPTreeLeaf *defined = CUtils::GetLeafList().FindName(L"New Report 1");
    ASSERT_NE(defined, nullptr);
    EXPECT_TRUE(defined->IsModified()) << "a report made to be defined is unsaved";
    EXPECT_EQ(CUtils::GetLeafList().FindReport(incomplete), defined);

    // This check asks for stored paths, not for the query and format ID that RunReport accepts, so
    // a report that has just run can still give 0 here.
    EXPECT_EQ(utils.IsReportRunable(runtime), 0) << "no format or query path";
    runtime->SetReportFormatPath(L"Public Queries\\Formats\\List");
    runtime->SetQueryDefPath(L"Public Queries\\All Defects");
    EXPECT_EQ(utils.IsReportRunable(runtime), 1);
    EXPECT_EQ(utils.IsReportRunable(nullptr), 0);
}

TEST_F(RunHelpersTest, ReportDialogsWorkThroughTheirSeamsAndRefuseWithoutThem) {
    CUtils utils(alice_);
    CCReport *report = utils.BuildReport(Defects());
    // The dialog seam takes the report pointer by reference and could replace it; this copy shows
    // that a refusal leaves the caller's pointer as it was.
    CCReport *original = report;
    {
        ScopedSeam<deskpanes::ReportDialogSeam> none(deskpanes::ReportDialogHook(), nullptr);
        EXPECT_EQ(utils.DefineReport(report, 1, nullptr), 0);
        EXPECT_EQ(report, original);
        EXPECT_EQ(Boxes().back(), L"The report dialog is not part of this installation.");
    }
    {
        ScopedSeam<deskpanes::ReportDialogSeam> dialog(
            deskpanes::ReportDialogHook(),
            [&](AdSessionPtr, AdEntityDef *entityDef, CCReport *&edited, int flag) {
                EXPECT_EQ(entityDef, Defects());
                EXPECT_EQ(flag, 1);
                edited->SetReportName(L"Weekly");
                return IDOK;
            });
        EXPECT_EQ(utils.DefineReport(report, 1, nullptr), 1);
        EXPECT_EQ(report->GetReportName(), CString(L"Weekly"));
    }
    // No list item was made for this report, so the test frees it itself.
    delete report;

    CReportFormat *format = utils.BuildReportFormat(Defects());
    ASSERT_NE(format, nullptr);
    CString name = L"Layout";
    {
        // The dialog changes the name before it cancels, so the check on "Layout" holds only if
        // the helper keeps that change from the caller.
        ScopedSeam<deskpanes::ReportFormatDialogSeam> dialog(deskpanes::ReportFormatDialogHook(),
                                                             [&](AdSessionPtr, CString &named,
                                                                 AdEntityDef *entityDef,
                                                                 CReportFormat *&, long id, int) {
                                                                 EXPECT_EQ(entityDef, Defects());
                                                                 EXPECT_EQ(id, 77);
                                                                 named = L"Layout 2";
                                                                 return IDCANCEL;
                                                             });
        EXPECT_EQ(utils.DefineReportFormat(name, format, 77, 1), 0);
        EXPECT_EQ(name, CString(L"Layout")) << "cancel changes nothing";
    }
    delete format;
}

} // namespace
