// A report item's life in the tree: edited through the report definition dialog (a double),
// saved, saved as a copy that takes over its documents, refused when built at run time,
// reverted, copied, deleted (a failed delete keeps it), exported, and its documents closed in
// every order.
#include "ReportsFixture.h"

#include "CPBuckets.h"
#include "CPTreeFolder.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"

#include "lumarc/metadata/testing/PlatformTestSupport.h"
#include "lumarc/store/SampleInstallation.h"
#include "testing/test_support.h"

#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <filesystem>
#include <memory>

namespace reports_test {
namespace {

namespace sample = lumarc::store::sample;
using deskpanes::ScopedSeam;

// The report stored in item `id`, read afresh.
std::unique_ptr<CCReport> StoredReport(AdSessionPtr session, long id) {
    // Each call decodes the stored item into a new object owned by the caller. A change made to a
    // tree item's report shows here only once it has been saved, and a missing item gives null.
    AdBucketPtr item = GetBucket(session, id);
    return std::unique_ptr<CCReport>(item ? GetReport(item) : nullptr);
}

TEST_F(ReportsTest, EditingAReportStoresWhatTheDialogGaveAndCancellingStoresNothing) {
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_NE(item, nullptr);
    int shown = 0;
    // The double captures this variable by reference, so assigning to it later changes the answer
    // of the dialog already installed. It must be declared before the seam, to outlive it.
    INT_PTR answer = IDCANCEL;
    ScopedSeam<deskpanes::ReportDialogSeam> dialog(
        deskpanes::ReportDialogHook(),
        [&](AdSessionPtr, AdEntityDef *entityDef, CCReport *&report, int flag) -> INT_PTR {
            ++shown;
            EXPECT_EQ(flag, 1);
            EXPECT_EQ(entityDef->GetName(), CString(L"Defect"));
            // The report is changed whichever answer follows. The cancelled edit thus has a real
            // change to discard, and the unchanged stored data shows that it was not written.
            report->SetQueryDefPath(L"edited");
            return answer;
        });
    const std::string before = StoredData(report_);
    EXPECT_TRUE(item->OnCmdMsg(UM_EDIT, 0, nullptr, nullptr)); // the request answers TRUE always
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(StoredData(report_), before);

    answer = IDOK;
    EXPECT_TRUE(item->Edit(0));
    EXPECT_NE(StoredData(report_), before);
    EXPECT_EQ(StoredReport(Session(), report_)->GetQueryDefPath(), CString(L"edited"));
    // The confirmed edit stores the report itself: no UM_SAVE is sent, and neither the modified
    // flag nor the ' *' mark is left behind.
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Weekly"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsTest, SavingWritesAModifiedReportAndClearsTheMark) {
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(item->GetReport(), nullptr);
    // Changes the report in memory only. The mark comes from the UM_SETMODIFIED request that
    // follows, with a non-null argument to set it.
    item->GetReport()->SetReportFormatPath(L"moved");
    EXPECT_TRUE(item->OnCmdMsg(UM_SETMODIFIED, 0, reinterpret_cast<void *>(1), nullptr));
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Weekly *"));
    ASSERT_FALSE(Tree().m_modifiedPaths.empty());
    // The reported path is made of the plain names joined by a backslash, without the ' *' that
    // the entry's text carries.
    EXPECT_EQ(Tree().m_modifiedPaths.back(), personalName_ + L"\\Weekly");
    EXPECT_TRUE(item->OnCmdMsg(UM_ISREVERTABLE, 0, nullptr, nullptr));

    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_EQ(StoredReport(Session(), report_)->GetReportFormatPath(), CString(L"moved"));
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Weekly"));
    // Saving again has nothing to write.
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsTest, AReportWhoseStoredItemWentIsNotReportedAsSaved) {
    CPTreeReport *item = Report(L"Weekly");
    // The report is loaded while its stored item still exists, because it could not be read after
    // the removal below.
    ASSERT_NE(item->GetReport(), nullptr);
    item->SetModified(TRUE);
    // Removes the item straight from the store, so the tree item knows nothing of it and still has
    // a modified report to save.
    UnbuildBucket(Session(), GetBucket(Session(), report_));
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    // The mark must survive a failed save, or the person would take the change for stored.
    EXPECT_TRUE(item->IsModified());
    EXPECT_EQ(Boxes(), std::vector<std::wstring>{
                           L"The report is invalid.\n\nYou should delete and recreate it."});
    // The failed save must not create the row again either.
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(report_) + ";"),
              "0\n");
}

TEST_F(ReportsTest, ARunTimeReportIsNeverSavedInTheWorkspace) {
    std::unique_ptr<CCReport> stored = StoredReport(Session(), report_);
    // The open-item list owns the item and frees it at the end.
    auto *item = new CPTreeReport(stored.release(), L"Runtime Report", 1, 1);
    // A name is ready for the save-as pass, so the refusal cannot be mistaken for a cancelled save
    // dialog, which an empty name stands for.
    Tree().m_saveName = L"Kept";
    // 0 becomes a null argument, a plain save, and 1 a non-null one, a save-as. Each pass adds one
    // message, hence the two equal texts expected below.
    for (int saveAs : {0, 1}) {
        EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(saveAs), nullptr));
    }
    EXPECT_EQ(Boxes(),
              std::vector<std::wstring>(2, L"Temporary reports can't be saved in the Workspace"));
    EXPECT_TRUE(Tree().m_addNodes.empty());
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Kept';"), "0\n");
    // A run-time report may still be marked modified.
    item->SetModified(TRUE);
    EXPECT_TRUE(item->IsModified());
}

TEST_F(ReportsTest, SaveAsStoresACopyThatTakesOverTheOpenDocument) {
    CPTreeReport *item = Report(L"Weekly");
    ASSERT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    ASSERT_EQ(ReportDocuments().size(), 1u);
    CReportDoc *document = ReportDocuments()[0];

    // Cancelled in the save dialog: nothing changes.
    Tree().m_saveName.Empty();
    EXPECT_FALSE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    // The document must stay with the source, since no copy was made.
    EXPECT_EQ(document->GetTreeQuery(), item);

    Tree().m_saveName = L"Weekly copy";
    // Keeps the address of the report now held, to tell below whether the same object moved to the
    // copy or a new one was made.
    CCReport *held = *item;
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    ASSERT_FALSE(Tree().m_addNodes.empty());
    auto *copy = dynamic_cast<CPTreeReport *>(Tree().m_addNodes.back().item);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Tree().m_addNodes.back().source, item);
    EXPECT_EQ(document->GetTreeQuery(), copy);
    EXPECT_EQ(static_cast<CCReport *>(*copy), held) << "the copy carries on with the report";
    // The report has one holder at a time: once the copy has it, the source must let go, or both
    // items would answer for the same object.
    EXPECT_EQ(static_cast<CCReport *>(*item), nullptr);
    EXPECT_FALSE(item->IsModified());
    EXPECT_FALSE(copy->IsModified());
    ASSERT_NE(copy->GetBucketID(), 0);
    EXPECT_EQ(Stored("SELECT name, type FROM buckets WHERE dbid = " +
                     std::to_string(copy->GetBucketID()) + ";"),
              "Weekly copy|256\n");
    // The source reads its report from the store again.
    ASSERT_NE(item->GetReport(), nullptr);
    // The copy still holds the old report at this point, so the new one cannot have been given the
    // same address by chance.
    EXPECT_NE(item->GetReport(), held);

    // The copy's document closes; then the source goes.
    CloseDocument(document);
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_EQ(static_cast<CCReport *>(*copy), nullptr) << "released when its document closed";
    // Fetched before the delete, since the item cannot be asked for its entry afterwards.
    HTREEITEM entry = item->GetItem();
    EXPECT_TRUE(item->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    Tree().RemoveEntry(entry);
}

TEST_F(ReportsTest, RevertTakesTheStoredReportBack) {
    CPTreeReport *item = Report(L"Weekly");
    // An unmodified item has nothing to revert; the saving test checks the opposite answer for a
    // modified one.
    EXPECT_FALSE(item->OnCmdMsg(UM_ISREVERTABLE, 0, nullptr, nullptr));
    item->GetReport()->SetQueryDefPath(L"changed");
    item->SetModified(TRUE);
    EXPECT_TRUE(item->OnCmdMsg(UM_REVERT, 0, nullptr, nullptr));
    EXPECT_FALSE(item->IsModified());
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Weekly"));
    // The conversion does not load anything, as the save-as test shows, so a non-null value means
    // that the revert itself left a report in place.
    ASSERT_NE(static_cast<CCReport *>(*item), nullptr);
    // Compared with a fresh read of the store instead of a fixed text, so the check does not
    // depend on the path the fixture stored.
    EXPECT_EQ(static_cast<CCReport *>(*item)->GetQueryDefPath(),
              StoredReport(Session(), report_)->GetQueryDefPath());
}

TEST_F(ReportsTest, CopyingIntoAFolderRefusesAReadOnlyFolderAndANameTaken) {
    AdBucketPtr personal = GetBucket(Session(), personal_);
    long archive = BuildBucket(Session(), personal->GetUserId(), L"Archive", AD_BUCKET_TYPE_FOLDER,
                               0, personal, nullptr, nullptr, 0)
                       ->GetDbId();
    // The new folder exists only in the store until the personal folder is shown again; FindEntry
    // needs its entry in the tree.
    ShowPersonal();
    CPTreeReport *item = Report(L"Weekly");
    CPTreeNode *folder = Tree().NodeOf(Tree().FindEntry(personalName_ + L"\\Archive"));
    ASSERT_NE(folder, nullptr);

    CPTreeNode *copy = nullptr;
    ASSERT_TRUE(item->Copy(folder, &copy));
    // Takes over the first copy, so `copy` can be reused below without losing the node.
    std::unique_ptr<CPTreeNode> owned(copy);
    ASSERT_NE(dynamic_cast<CPTreeReport *>(copy), nullptr);
    EXPECT_EQ(Stored("SELECT name, type, parent_dbid FROM buckets WHERE dbid = " +
                     std::to_string(copy->GetBucketID()) + ";"),
              "Weekly|256|" + std::to_string(archive) + "\n");
    // The copy refers to the same stored format by id; the format is not duplicated along with the
    // report.
    EXPECT_EQ(StoredReport(Session(), copy->GetBucketID())->GetReportFormatID(), format_);

    // A value that is neither null nor a real node shows that a refused copy clears the result. It
    // must not be dereferenced or freed. This second copy fails because the first one has taken
    // the name 'Weekly' in Archive.
    copy = reinterpret_cast<CPTreeNode *>(0x1);
    EXPECT_FALSE(item->Copy(folder, &copy));
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(Boxes(),
              std::vector<std::wstring>{L"The query 'Weekly' already exists in folder 'Archive'"});

    // Bob's personal folder is not alice's to write into.
    AdSessionPtr bob = lumarc::metadata::testing::LogOn(sample::kBob);
    // An id of 0 means that Bob has no personal folder yet. It is then built through his own
    // session and with his user id, so that it is his and not alice's.
    long bobs = CItemTestTree::PersonalFolderId(bob);
    if (bobs == 0)
        bobs = BuildBucket(bob, bob->GetSessionUserId(), GetPersonalFolderNameFromResource(),
                           AD_BUCKET_TYPE_FOLDER, 0, AdBucketPtr(), nullptr, nullptr, 0)
                   ->GetDbId();
    // This folder node lives on the stack and stands for Bob's folder by its id alone, without an
    // entry in the tree.
    CPTreeFolder foreign(bobs);
    EXPECT_FALSE(item->Copy(&foreign, &copy));
    // The messages add up over the test: the refused name is still the first, and the read-only
    // folder gives the second.
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1], L"The directory (" + Wide(GetBucket(Session(), bobs)->GetName()) +
                              L") is read only.");
}

TEST_F(ReportsTest, DeletingTakesTheReportOffTheStartUpListAndAFailedDeleteKeepsIt) {
    // A report mastered at another site: the store refuses to delete it.
    long elsewhere = StoreReport(L"Handed on", format_, query_);
    AdBucketPtr handed = GetBucket(Session(), elsewhere);
    // The report is stored here first and only then handed to the other site. Update has to write
    // the change before the delete is tried, because the refusal comes from the store.
    handed->SetMastership(Session()->LookupReplicaByName(sample::kSecondSite));
    handed->Update();
    ShowPersonal();
    CPBuckets buckets(Session());
    // Both reports go on the start-up list, so the refused delete and the successful one can be
    // compared: the first must leave the bit set, the second must clear it.
    for (long id : {report_, elsewhere})
        ASSERT_EQ(buckets.ChangeStartUpBit(id, CPBuckets::ADD_BIT), 1);

    CPTreeReport *kept = Report(L"Handed on");
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    EXPECT_EQ(Report(L"Handed on"), kept);
    EXPECT_EQ(kept->GetBucketID(), elsewhere);
    // A refused delete must leave the report complete: its tree item, its id, its start-up bit and
    // its row are all checked, so a delete that stopped halfway would show.
    EXPECT_TRUE(buckets.IsQueryStartUp(elsewhere));
    EXPECT_EQ(
        Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(elsewhere) + ";"),
        "1\n");
    EXPECT_EQ(Boxes().size(), 1u) << "the store's refusal is shown";

    CPTreeReport *item = Report(L"Weekly");
    HTREEITEM entry = item->GetItem();
    EXPECT_TRUE(item->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    Tree().RemoveEntry(entry);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(report_) + ";"),
              "0\n");
    EXPECT_FALSE(buckets.IsQueryStartUp(report_));
    // Still the one message from the refused delete, so the successful one was silent.
    EXPECT_EQ(Boxes().size(), 1u);
}

TEST_F(ReportsTest, ExportWritesAReportFileOrNothing) {
    CPTreeReport *item = Report(L"Weekly");
    const std::string folder = lumarc::testing::MakeScratchDir("export");
    const std::string path = folder + "/weekly.rpt";

    // Cancelled: nothing is written.
    EXPECT_FALSE(item->Export());
    // No answer was queued, which the driver takes as a cancelled dialog, yet the request is
    // recorded and its contents can be checked.
    ASSERT_EQ(m_driver.fileDialogs.size(), 1u);
    // Refers to an entry in the driver's own list, so it is read here, before the next export adds
    // another request to that list.
    const lumarc::mfc::FileDialogRequest &request = m_driver.fileDialogs[0];
    // False marks a dialog for saving, not for opening.
    EXPECT_FALSE(request.open);
    EXPECT_EQ(request.title, L"Export Report");
    EXPECT_EQ(request.filter, L"Report Files (*.rpt)|*.rpt|All Files (*.*)|*.*||");
    EXPECT_EQ(request.defaultExtension, L"rpt");
    EXPECT_EQ(request.fileName, L"Weekly");

    m_driver.fileDialogAnswers.push_back(lumarc::text::FromUtf8(path));
    EXPECT_TRUE(item->Export());
    // A blank report filled only from the file, to be compared with the stored one. The ids of the
    // format and the query must survive the trip as well as the paths.
    CCReport read;
    read.Import(Session(), nullptr, CString(path.c_str()));
    std::unique_ptr<CCReport> stored = StoredReport(Session(), report_);
    EXPECT_EQ(read.GetReportName(), stored->GetReportName());
    EXPECT_EQ(read.GetReportFormatID(), format_);
    EXPECT_EQ(read.GetQueryDefID(), query_);
    EXPECT_EQ(read.GetReportFormatPath(), stored->GetReportFormatPath());

    // A folder that is not there: the failure is shown, the answer is FALSE, no file is left.
    m_driver.fileDialogAnswers.push_back(lumarc::text::FromUtf8(folder + "/missing/weekly.rpt"));
    EXPECT_FALSE(item->Export());
    EXPECT_EQ(Boxes().size(), 1u);
    // Counts everything below the folder, directories too. The total of 1 is weekly.rpt, so the
    // failed export left no partial file and did not create the 'missing' folder.
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// The orders in which a run report's document and its item may go.
TEST_F(ReportsTest, TheDocumentAndItsItemGoInEveryOrder) {
    CPTreeReport *item = Report(L"Weekly");
    // The document closes first: the item stays and lets its report go.
    ASSERT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    // `at(0)` throws if the run opened no document, so the test fails there instead of closing
    // something that does not exist.
    CloseDocument(ReportDocuments().at(0));
    EXPECT_TRUE(ReportDocuments().empty());
    EXPECT_EQ(Report(L"Weekly"), item);
    // Read through the conversion, because GetReport would load the report again and hide that it
    // was released.
    EXPECT_EQ(static_cast<CCReport *>(*item), nullptr);

    // The item goes first: its document closes with it.
    ASSERT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    ASSERT_EQ(ReportDocuments().size(), 1u);
    // The handle must be taken before the delete. The document is not closed by the test this
    // time: it has to go through the item's deletion alone.
    HTREEITEM entry = item->GetItem();
    EXPECT_TRUE(item->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    Tree().RemoveEntry(entry);
    EXPECT_TRUE(ReportDocuments().empty());

    // The client closes with a report open: the tree's items and their documents go together.
    long other = StoreReport(L"Other", format_, query_);
    // 'Weekly' was deleted just above, so the last order needs a report of its own, and the folder
    // must be shown again before it can be found in the tree.
    ASSERT_NE(other, 0);
    ShowPersonal();
    ASSERT_TRUE(Report(L"Other")->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    CloseClient();
    // The document was left open on purpose; reaching this line with no main frame shows that
    // closing the client did not need it closed first.
    EXPECT_EQ(m_app->GetMainFrame(), nullptr);
}

} // namespace
} // namespace reports_test
