// A report-format item: running it means editing it (only where it is mastered), the edit's new
// name carried into the store and the tree, saving and saving as, reverting, copying, deleting
// and exporting, and an item without a store entry or a tree entry going with its document.
#include "ReportsFixture.h"

#include "CPQueryList.h"
#include "CUtils.h"
#include "DeskpanesIds.h"
#include "DeskpanesSeams.h"

#include "lumarc/store/SampleInstallation.h"
#include "testing/test_support.h"

#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/text.h>

#include <memory>

namespace reports_test {
namespace {

namespace sample = lumarc::store::sample;
using deskpanes::ScopedSeam;

// Decodes the item anew at each call, so it shows what the store holds and not what a tree item
// has in memory. The caller owns the result. An id without an item gives null, so callers that
// dereference at once rely on the item being there.
std::unique_ptr<CReportFormat> StoredFormat(AdSessionPtr session, long id) {
    AdBucketPtr item = GetBucket(session, id);
    return std::unique_ptr<CReportFormat>(item ? GetReportFormat(item) : nullptr);
}

// The format definition dialog as a double: it renames the format when told to, else cancels.
struct FormatDialog {
    // Counts the calls, cancelled ones included, so a zero shows that the dialog was not reached
    // at all.
    int shown = 0;
    CString name;
    long id = 0;
    int flag = 0;
    CString answerName; // empty: cancel

    // The callable keeps a pointer to this object, so the object must outlive the installed seam.
    // The tests declare the dialog first and the ScopedSeam second, and locals are destroyed in
    // reverse order.
    deskpanes::ReportFormatDialogSeam Seam() {
        return [this](AdSessionPtr, CString &given, AdEntityDef *, CReportFormat *&format,
                      long itemId, int itemFlag) -> INT_PTR {
            // The arguments are recorded before the answer is chosen, so a test can check what a
            // cancelled call was given.
            ++shown;
            name = given;
            id = itemId;
            flag = itemFlag;
            if (answerName.IsEmpty() || format == nullptr)
                return IDCANCEL;
            // `given` is a reference, so the new name goes back to the caller through it. The
            // format itself is left unchanged.
            given = answerName;
            return IDOK;
        };
    }
};

TEST_F(ReportsTest, RunningAFormatEditsItAndItsNewNameReachesTheStoreAndTheTree) {
    FormatDialog dialog;
    ScopedSeam<deskpanes::ReportFormatDialogSeam> installed(deskpanes::ReportFormatDialogHook(),
                                                            dialog.Seam());
    CPTreeReportFormat *item = Format(L"Defect List");
    ASSERT_NE(item, nullptr);
    // Cancelled: the run still answers TRUE (a format was there), nothing changes.
    EXPECT_TRUE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.name, CString(L"Defect List"));
    EXPECT_EQ(dialog.id, format_);
    EXPECT_EQ(dialog.flag, 1);

    // From here the same installed double answers IDOK with this name, because the callable reads
    // `answerName` at each call.
    dialog.answerName = L"Defect Table";
    EXPECT_TRUE(item->Edit(0));
    // Queried from the database itself, past the item and its session. The result ends each row
    // with a newline, hence the one in the expected text.
    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE dbid = " + std::to_string(format_) + ";"),
              "Defect Table\n");
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Defect Table"));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsTest, AFormatMasteredElsewhereNamesItsMasterAndIsNotEdited) {
    FormatDialog dialog;
    ScopedSeam<deskpanes::ReportFormatDialogSeam> installed(deskpanes::ReportFormatDialogHook(),
                                                            dialog.Seam());
    AdBucketPtr stored = GetBucket(Session(), format_);
    // This is the site the expected message names as 'EAST'; a different site here needs a
    // different text below. The change reaches the store with Update, before the item is asked to
    // run.
    stored->SetMastership(Session()->LookupReplicaByName(sample::kSecondSite));
    stored->Update();
    CPTreeReportFormat *item = Format(L"Defect List");
    EXPECT_FALSE(item->OnCmdMsg(UM_RUN, 0, nullptr, nullptr));
    // The FALSE answer and the untouched counter belong together: a dialog that was shown and
    // cancelled would have answered TRUE, as the test above checks.
    EXPECT_EQ(dialog.shown, 0);
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    const CString local = Session()->GetLocalReplica()->GetName();
    EXPECT_EQ(m_driver.messageBoxes[0].text,
              L"To edit this record, please contact someone at site 'EAST' and have them change "
              L"mastership of the record to this site '" +
                  std::wstring(static_cast<const wchar_t *>(local)) + L"'.");
    // The type also carries the button flags; the mask leaves only the icon to compare.
    EXPECT_EQ(m_driver.messageBoxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
}

TEST_F(ReportsTest, AFormatIsSavedRevertedAndSavedAsACopyOfItsOwn) {
    CPTreeReportFormat *item = Format(L"Defect List");
    CReportFormat *held = item->GetReportFormat();
    ASSERT_NE(held, nullptr);
    // The stored format has two fields, so this makes three. It changes only the object in memory,
    // and the item is told of the change separately by SetModified.
    held->AddField(L"severity", AD_FIELD_TEXT, 8, L"Severity");
    item->SetModified(TRUE);
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Defect List *"));
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, nullptr, nullptr));
    EXPECT_EQ(StoredFormat(Session(), format_)->GetFieldCount(), 3);
    EXPECT_EQ(Tree().GetItemText(item->GetItem()), CString(L"Defect List"));

    // A change reverted: the stored format comes back.
    item->GetReportFormat()->RemoveField(L"headline");
    // The format in memory is now one field short of the three saved above. The revert must
    // therefore bring back the saved state, not the two fields the fixture began with.
    item->SetModified(TRUE);
    EXPECT_TRUE(item->OnCmdMsg(UM_REVERT, 0, nullptr, nullptr));
    EXPECT_FALSE(item->IsModified());
    // The cast gives the format the item holds at this moment, which may be null, as after the
    // save below.
    EXPECT_EQ(static_cast<CReportFormat *>(*item)->GetFieldCount(), 3);

    Tree().m_saveName = L"Defect List 2";
    // The third argument chooses the kind of save: null writes the item in place, as above, and a
    // non-null pointer saves under the name set in `m_saveName`.
    EXPECT_TRUE(item->OnCmdMsg(UM_SAVE, 0, reinterpret_cast<void *>(1), nullptr));
    auto *copy = dynamic_cast<CPTreeReportFormat *>(Tree().m_addNodes.back().item);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<CReportFormat *>(*copy), nullptr);
    EXPECT_EQ(static_cast<CReportFormat *>(*item), nullptr) << "the copy has its own";
    // A saved copy must be stored as a format too: 512 is also the type expected of a format
    // copied into a folder, while a report's copy has 256.
    EXPECT_EQ(Stored("SELECT type FROM buckets WHERE dbid = " +
                     std::to_string(copy->GetBucketID()) + ";"),
              "512\n");
    EXPECT_EQ(StoredFormat(Session(), copy->GetBucketID())->GetFieldCount(), 3);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ReportsTest, AFormatWithoutStoreOrTreeEntryGoesWithItsDocument) {
    std::unique_ptr<CReportFormat> format = StoredFormat(Session(), format_);
    // `release()` gives up the test's ownership, so from here the format belongs with the item.
    // The constructor alone enters the item in the leaf list, as the next check shows.
    auto *item = new CPTreeReportFormat(format.release(), L"Scratch", 0);
    ASSERT_NE(CUtils::GetLeafList().Find(item), nullptr);
    EXPECT_TRUE(item->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    // The item has gone by now. Its old pointer is only a value to search for and must not be
    // dereferenced.
    EXPECT_EQ(CUtils::GetLeafList().Find(item), nullptr);

    // A stored one only lets its format go.
    CPTreeReportFormat *stored = Format(L"Defect List");
    // Makes sure that a format is held before the close; otherwise the null checked afterwards
    // would prove nothing.
    ASSERT_NE(stored->GetReportFormat(), nullptr);
    EXPECT_TRUE(stored->OnCmdMsg(UM_CLOSE, 0, nullptr, nullptr));
    EXPECT_EQ(static_cast<CReportFormat *>(*stored), nullptr);
    EXPECT_EQ(Format(L"Defect List"), stored);
}

TEST_F(ReportsTest, AFormatIsCopiedExportedAndDeleted) {
    CPTreeReportFormat *item = Format(L"Defect List");
    AdBucketPtr personal = GetBucket(Session(), personal_);
    long archive = BuildBucket(Session(), personal->GetUserId(), L"Archive", AD_BUCKET_TYPE_FOLDER,
                               0, personal, nullptr, nullptr, 0)
                       ->GetDbId();
    ShowPersonal();
    // Looked up again because the folder was shown anew after the first lookup.
    item = Format(L"Defect List");
    CPTreeNode *copy = nullptr;
    ASSERT_TRUE(item->Copy(Tree().NodeOf(Tree().FindEntry(personalName_ + L"\\Archive")), &copy));
    // The copy is handed out without a tree entry to own it, so the test frees it.
    std::unique_ptr<CPTreeNode> owned(copy);
    ASSERT_NE(dynamic_cast<CPTreeReportFormat *>(copy), nullptr);
    EXPECT_EQ(Stored("SELECT name, type, parent_dbid FROM buckets WHERE dbid = " +
                     std::to_string(copy->GetBucketID()) + ";"),
              "Defect List|512|" + std::to_string(archive) + "\n");

    const std::string path = lumarc::testing::MakeScratchDir("rft") + "/list.rft";
    m_driver.fileDialogAnswers.push_back(lumarc::text::FromUtf8(path));
    EXPECT_TRUE(item->Export());
    ASSERT_EQ(m_driver.fileDialogs.size(), 1u);
    EXPECT_EQ(m_driver.fileDialogs[0].title, L"Export Report Format");
    EXPECT_EQ(m_driver.fileDialogs[0].filter,
              L"ReportFormat Files (*.rft)|*.rft|All Files (*.*)|*.*||");
    EXPECT_EQ(m_driver.fileDialogs[0].defaultExtension, L"rft");
    // Starts from an empty format and fills it from the file alone, so the field count and the
    // record type checked below can only come from the export.
    std::unique_ptr<CReportFormat> read(BuildReportFormat(nullptr, L""));
    read->Import(Session()->GetDataCharset(), CString(path.c_str()));
    EXPECT_EQ(read->GetFieldCount(), 2);
    EXPECT_EQ(read->GetEntityDefName(), CString(L"Defect"));

    // The handle is taken while the item still exists; the test needs it after the delete to
    // remove the entry itself.
    HTREEITEM entry = item->GetItem();
    EXPECT_TRUE(item->OnCmdMsg(UM_DELETE, 0, nullptr, nullptr));
    Tree().RemoveEntry(entry);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE dbid = " + std::to_string(format_) + ";"),
              "0\n");
    EXPECT_TRUE(Boxes().empty());
}

} // namespace
} // namespace reports_test
