// Report and report-format items on the sample installation: what the builders store (read back
// by the sqlite3 shell and through a fresh item), the report's query found by id, and the
// refusals that keep an item from landing in the wrong place.
#include "lmcrdoc.h"

#include "lumarc/userdata/testing/WorkspaceFixture.h"

#include <AdQueryFunctions.h>

#include <memory>

namespace lumarc::userdata::testing {
namespace {

// Holds the raw pointers that the builders and readers return, so they are deleted even when a
// failed ASSERT leaves the test early.
template <class T> using Owned = std::unique_ptr<T>;

// The cause of the CArchiveException `body` throws; -1 when it throws none.
template <class Body> int ArchiveFailureOf(Body &&body) {
    // Only CArchiveException is caught here; an exception of another type passes through to the
    // caller.
    try {
        body();
    } catch (CArchiveException *exception) {
        // The cause is copied out first because Delete() may free the exception, after which
        // m_cause must not be read.
        int cause = exception->m_cause;
        exception->Delete();
        return cause;
    }
    // The CArchiveException causes start at 0 (none), so -1 cannot match an expected cause.
    return -1;
}

class ReportItems : public WorkspaceTest {
protected:
    void SetUp() override {
        WorkspaceTest::SetUp();
        defects_ = GetEntityDef(alice_, L"Defect");
        folder_ = Folder(alice_, PublicTop(alice_), L"Reports");
    }
    // The sample store lives as long as the process: the next test meets a fresh folder.
    void TearDown() override {
        // The ids are collected before anything is removed, so the loop does not walk a listing
        // that it is changing. The folder goes last because the listing is taken from it.
        CDWordArray ids;
        GetBucketIds(alice_, 0, folder_, 775, nullptr, ids);
        for (INT_PTR i = 0; i < ids.GetSize(); ++i)
            UnbuildBucket(alice_, GetBucket(alice_, static_cast<long>(ids[i])));
        UnbuildBucket(alice_, folder_);
    }

    // Returns the shell's output: columns joined by '|' and a closing newline. The inner join
    // means an item whose entitydef_id matches no entitydef row gives no line at all, so the
    // comparison with Expected fails.
    std::string Row(long id) const {
        return Stored("SELECT b.type, b.owner_dbid, b.parent_dbid, e.name, b.name FROM buckets b "
                      "JOIN entitydef e ON e.id = b.entitydef_id WHERE b.dbid = " +
                      std::to_string(id) + ";");
    }
    // Builds the line Row should return for an item directly in folder_ with owner 0. For type T,
    // folder id 42 and name "Plain" it is "T|0|42|Defect|Plain" plus a newline.
    std::string Expected(int type, const wchar_t *name) const {
        return std::to_string(type) + "|0|" + std::to_string(folder_->GetDbId()) + "|Defect|" +
               Narrow(name) + "\n";
    }

    AdEntityDef *defects_ = nullptr;
    AdBucketPtr folder_;
};

TEST_F(ReportItems, AFormatItemHoldsTheWholeFormatInItsOwnType) {
    Owned<CReportFormat> format(BuildReportFormat(defects_, L"Crystal Reports"));
    EXPECT_EQ(format->GetEntityDefName(), CString(L"Defect"));
    format->SetTitle(L"Severity \u2192 owner");
    format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Id");
    format->AddField(L"severity", AD_FIELD_TEXT, 0, L"");
    format->AddSortField(L"severity", CReportFormat::SortDescending);
    format->AddGroupField(L"severity");
    format->SetVersion(9);
    // The zero in the middle shows that the layout is kept by length: handling it as a C string
    // would lose the last two of the four bytes.
    const BYTE layout[] = {1, 2, 0, 3};
    // The downcast is unchecked and relies on BuildReportFormat having made a CCrystalReportFormat
    // for this name.
    static_cast<CCrystalReportFormat *>(format.get())->SetLayout(layout, sizeof layout);

    AdBucketMgr manager(alice_);
    AdBucketPtr item =
        manager.BuildRptFmtBucket(folder_->GetDbId(), L"By severity", defects_, format.get(), 0);
    ASSERT_TRUE(item);
    // In the blob check after this one, 7 is the 1-based place of the class name: two bytes of
    // tag, two of schema number and two of name length come before it.
    EXPECT_EQ(Row(item->GetDbId()), Expected(AD_BUCKET_TYPE_REPORT_FORMAT, L"By severity"));
    // The framework's object form: a new-class tag, then the class name.
    EXPECT_EQ(Stored("SELECT hex(substr(data, 1, 2)), instr(data, CAST('CCrystalReportFormat' "
                     "AS BLOB)) FROM buckets WHERE dbid = " +
                     std::to_string(item->GetDbId()) + ";"),
              "FFFF|7\n");

    AdBucketPtr fresh = GetBucket(bob_, item->GetDbId());
    Owned<CReportFormat> read(GetReportFormat(fresh));
    // This must stop the test on a wrong class, since the layout check further down casts without
    // checking.
    ASSERT_TRUE(read->IsKindOf(RUNTIME_CLASS(CCrystalReportFormat)));
    EXPECT_EQ(read->GetEntityDefName(), CString(L"Defect"));
    EXPECT_EQ(read->GetTitle(), format->GetTitle());
    EXPECT_EQ(read->GetVersionString(), CString(L"9"));
    // An ASSERT, because the next checks index fields 0 and 1.
    ASSERT_EQ(read->GetFieldCount(), 2);
    EXPECT_EQ(read->GetFieldDscr(0)->GetHeading(), CString(L"Id"));
    EXPECT_EQ(read->GetFieldDscr(0)->GetWidth(), 13);
    EXPECT_EQ(read->GetFieldDscr(1)->GetType(), AD_FIELD_TEXT);
    EXPECT_EQ(read->GetGroupField(0), CString(L"severity"));
    EXPECT_EQ(static_cast<CCrystalReportFormat *>(read.get())->GetLayout(),
              std::vector<BYTE>(layout, layout + sizeof layout));

    // Put and Update replace the stored form in place (by its owner: another user may read the
    // item but not write into alice's folder).
    read->RemoveField(L"id");
    AdBucketPtr own = GetBucket(alice_, item->GetDbId());
    PutReportFormat(read.get(), own);
    own->Update();
    AdBucketPtr again = GetBucket(alice_, item->GetDbId());
    Owned<CReportFormat> updated(GetReportFormat(again));
    // Two fields were stored and "id" was removed, which leaves "severity"; the sort on "severity"
    // must survive that.
    EXPECT_EQ(updated->GetFieldCount(), 1);
    EXPECT_EQ(updated->GetSortCount(), 1);
}

TEST_F(ReportItems, AReportItemFindsItsQueryByIdUntilTheQueryGoes) {
    AdQueryDefPtr definition = BuildQueryDef(alice_, defects_, 0);
    definition->BuildField(L"headline");
    AdBucketPtr query = BuildBucket(alice_, 0, L"All Defects", AD_BUCKET_TYPE_QUERY, 0, folder_,
                                    defects_, definition);

    Owned<CCReport> report(new CCReport);
    // The third argument is the query id that GetQueryDefID is expected to give back after the
    // round trip; no check looks for the text "ignored".
    report->Initialize(L"ignored", 0, query->GetDbId());
    report->SetEntityDefName(L"Defect");
    report->SetQueryDefPath(L"Public Queries\\Reports\\All Defects");
    report->SetReportName(L"Defects report");
    AdBucketMgr manager(alice_);
    AdBucketPtr item =
        manager.BuildReportBucket(folder_->GetDbId(), L"Defects report", defects_, report.get(), 0);
    EXPECT_EQ(Row(item->GetDbId()), Expected(AD_BUCKET_TYPE_REPORT, L"Defects report"));

    AdBucketPtr fresh = GetBucket(bob_, item->GetDbId());
    Owned<CCReport> read(GetReport(fresh));
    EXPECT_EQ(read->GetReportName(), CString(L"Defects report"));
    EXPECT_EQ(read->GetQueryDefPath(), CString(L"Public Queries\\Reports\\All Defects"));
    EXPECT_EQ(read->GetQueryDefID(), query->GetDbId());

    // The stored id is resolved through the manager passed in, here one on bob's session, although
    // alice built the query.
    AdBucketMgr bobs(bob_);
    AdQueryDefPtr found = read->GetQueryDef(&bobs);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetFieldCount(), definition->GetFieldCount());

    // A run-time definition wins over the stored one.
    AdQueryDefPtr runtime = BuildQueryDef(bob_, GetEntityDef(bob_, L"Defect"), 0);
    read->SetQueryDef(runtime);
    // Compares the pointers, so the very object that was set must come back, not a copy.
    EXPECT_EQ(read->GetQueryDef(&bobs), runtime);
    // Clearing the run-time definition brings the stored id back into use; otherwise the checks
    // below would still get the run-time object.
    read->SetQueryDef(AdQueryDefPtr());

    UnbuildBucket(alice_, query);
    // The report still holds the id of the removed query, and the lookup must give a null pointer
    // rather than throw.
    EXPECT_FALSE(read->GetQueryDef(&bobs));
    // An id naming an item that is no query gives no query either.
    read->SetQueryDefID(folder_->GetDbId());
    EXPECT_FALSE(read->GetQueryDef(&bobs));
}

TEST_F(ReportItems, ItemsOfAnotherKindOrWithoutAFolderAreRefused) {
    Owned<CReportFormat> format(BuildReportFormat(defects_, L""));
    AdBucketMgr manager(alice_);
    // Counted over the whole table, so a row left behind by the refused build would show up
    // wherever it landed.
    const std::string before = Stored("SELECT count(*) FROM buckets;");
    const std::wstring failure = FailureOf(
        [&] { manager.BuildRptFmtBucket(0x7FFFFF00, L"Lost", defects_, format.get(), 0); });
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets;"), before);

    AdBucketPtr formatItem =
        manager.BuildRptFmtBucket(folder_->GetDbId(), L"Plain", defects_, format.get(), 0);
    // The item is sound but holds a format, not a report. Should the read succeed, Owned deletes
    // the result and the -1 fails the check.
    EXPECT_EQ(ArchiveFailureOf([&] { Owned<CCReport> wrong(GetReport(formatItem)); }),
              CArchiveException::badClass);
    EXPECT_EQ(ArchiveFailureOf([&] { Owned<CReportFormat> wrong(GetReportFormat(folder_)); }),
              CArchiveException::badClass);
    // The type is right but no contents are given, so reading runs out of data: endOfFile, as
    // opposed to the badClass that the wrong kinds give above.
    AdBucketPtr empty = BuildBucket(alice_, 0, L"Empty", AD_BUCKET_TYPE_REPORT_FORMAT, 0, folder_,
                                    defects_, nullptr, 0);
    EXPECT_EQ(ArchiveFailureOf([&] { Owned<CReportFormat> none(GetReportFormat(empty)); }),
              CArchiveException::endOfFile);
}

} // namespace
} // namespace lumarc::userdata::testing
