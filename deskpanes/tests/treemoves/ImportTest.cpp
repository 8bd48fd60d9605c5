// Items imported from files through the tree's Import command: each kind of item file, the file
// dialog the person answers, and the files that are refused or passed over.
#include "TreeMovesFixture.h"

#include <AdBucket.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <CCReport.h>
#include <CReportFormat.h>
#include <lmcrdoc.h>

#include <lumarc/store/FaultInjection.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/store/StoreError.h>
#include <lumarc/store/testing/StoreTestSupport.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace treemoves_test {
namespace {

class ImportTest : public TreeMovesTest {
protected:
    void SetUp() override {
        TreeMovesTest::SetUp();
        if (HasFatalFailure())
            return;
        folder_ = std::filesystem::path(std::getenv("LUMARC_HOME")) / "item files";
        std::filesystem::create_directories(folder_);
    }

    std::wstring PathOf(const wchar_t *file) { return (folder_ / file).wstring(); }

    // A query file written by the query library: headline of defects, or a count of them by
    // severity.
    std::wstring WriteQuery(const wchar_t *file, bool aggregated) {
        AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
        AdQueryDefPtr query = BuildQueryDef(Session(), defects, aggregated ? 1 : 0);
        AdQueryFieldDef *field = query->BuildField(defects->GetFieldPath(L"severity", 0));
        if (aggregated)
            field->SetAggregate(AD_AGGREGATE_COUNT);
        const std::wstring path = PathOf(file);
        query->Export(path.c_str(), 0);
        return path;
    }

    // Answers the file dialog with `path` and picks Import on the folder.
    void Import(const std::wstring &path) {
        m_driver.fileDialogAnswers.push_back(path);
        ASSERT_TRUE(Pick(Personal(L"Triage"), kImport));
    }

    std::filesystem::path folder_;
};

TEST_F(ImportTest, EachItemFileArrivesInTheFolderUnderItsBaseName) {
    const std::wstring grid = WriteQuery(L"Severities.qry", false);
    const std::wstring counts = WriteQuery(L"Severity counts.qry", true);
    const std::wstring sameName = WriteQuery(L"Open bugs.qry", false);
    const std::wstring format = PathOf(L"Defect layout.rft");
    std::unique_ptr<CReportFormat>(::BuildReportFormat(GetEntityDef(Session(), L"Defect"), L""))
        ->Export(format.c_str(), Session()->GetDataCharset());
    const std::wstring report = PathOf(L"Defect report.rpt");
    {
        CCReport written;
        written.SetEntityDefName(L"Defect");
        written.Export(report.c_str(), Session());
    }

    struct Case {
        std::wstring path;
        const wchar_t *name;
        int type;
        int image;
    };
    const Case cases[] = {
        {grid, L"Severities", AD_BUCKET_TYPE_QUERY, 3},
        {counts, L"Severity counts", AD_BUCKET_TYPE_CHART, 4},
        {sameName, L"Open bugs 1", AD_BUCKET_TYPE_QUERY, 3},
        {format, L"Defect layout", AD_BUCKET_TYPE_REPORT_FORMAT, 8},
        {report, L"Defect report", AD_BUCKET_TYPE_REPORT, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(c.name));
        Import(c.path);
        const long id = IdNamed(triage_, c.name);
        ASSERT_NE(id, 0);
        EXPECT_EQ(TypeOf(id), std::to_string(c.type) + "\n");
        HTREEITEM made = Workspace().GetSelectedItem();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(std::wstring(Workspace().GetItemText(made)), c.name);
        EXPECT_EQ(ImageOf(made), c.image);
        EXPECT_EQ(Workspace().GetEditControl(), nullptr) << "no label edit after an import";
    }
    ASSERT_FALSE(m_driver.fileDialogs.empty());
    const lumarc::mfc::FileDialogRequest &asked = m_driver.fileDialogs.front();
    EXPECT_TRUE(asked.open);
    EXPECT_EQ(asked.title, L"Import Query");
    EXPECT_EQ(asked.defaultExtension, L"qry");
    EXPECT_EQ(asked.filter, L"Query Files (*.qry)|*.qry|Report Format Files (*.rft)|*.rft| Report "
                            L"Files (*.rpt)|*.rpt|All Files (*.*)|*.*||");
    EXPECT_TRUE(Boxes().empty());
}

// An import into a folder of many items reads the folder in one listing: the unique name is the
// first free one after hundreds of taken ones, and the import reads far fewer single items than
// the folder holds (counted by the store's single item read: a failure armed for its 40th call
// is still to come after the import).
TEST_F(ImportTest, AnImportIntoALargeFolderReadsItsItemsInOneListing) {
    constexpr int kItems = 400;
    const std::string folder = std::to_string(triage_);
    std::string sql = "BEGIN;";
    for (int i = 0; i < kItems; ++i) {
        const std::string name = i == 0 ? "Severities" : "Severities " + std::to_string(i);
        sql += "INSERT INTO buckets (dbid, type, subtype, owner_dbid, parent_dbid, name, "
               "entitydef_id, data, text, master_replica_dbid, package_owner) SELECT " +
               std::to_string(800000 + i) + ", type, 0, owner_dbid, parent_dbid, '" + name +
               "', entitydef_id, data, '', master_replica_dbid, 0 FROM buckets WHERE dbid = " +
               std::to_string(openBugs_) + ";";
    }
    sql += "COMMIT;";
    const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
        {"sqlite3", "-bail",
         lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase).string()},
        sql);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::wstring file = WriteQuery(L"Severities.qry", false);
    Refill();

    constexpr int kReads = kItems / 10;
    lumarc::store::FailOnCall("LoadBucket", kReads);
    Import(file);
    int readsLeft = 0;
    for (int call = 1; call <= kReads && readsLeft == 0; ++call) {
        try {
            lumarc::store::FaultPoint("LoadBucket");
        } catch (const lumarc::store::StoreError &) {
            readsLeft = kReads - call + 1;
        }
    }
    lumarc::store::ClearInjectedFaults();
    EXPECT_GT(readsLeft, 0) << "the import read " << kReads << " or more items one by one";
    EXPECT_TRUE(Boxes().empty()) << lumarc::text::ToUtf8(Boxes().front());
    const long made = IdNamed(triage_, L"Severities 400");
    ASSERT_NE(made, 0);
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE parent_dbid = " + folder + ";"),
              std::to_string(kItems + 2) + "\n");
    HTREEITEM entry = Workspace().GetSelectedItem();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::wstring(Workspace().GetItemText(entry)), L"Severities 400");
    EXPECT_EQ(ChildLabels(Personal(L"Triage")).size(), static_cast<size_t>(kItems + 2));
}

TEST_F(ImportTest, FilesItCannotTakeStoreNothing) {
    const std::wstring capitals = WriteQuery(L"Capitals.QRY", false);
    const std::wstring damaged = PathOf(L"Damaged.qry");
    std::ofstream(std::filesystem::path(damaged), std::ios::binary) << "not a query at all";
    const std::wstring textFile = PathOf(L"Notes.txt");
    std::ofstream(std::filesystem::path(textFile)) << "notes";

    struct Case {
        const char *why;
        std::wstring path;
        size_t boxes; // the platform's message for a file that cannot be read
    };
    const Case cases[] = {
        {"an extension in capitals", capitals, 0},
        {"another kind of file", textFile, 0},
        {"a damaged query file", damaged, 1},
    };
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        m_driver.messageBoxes.clear();
        Import(c.path);
        EXPECT_EQ(m_driver.messageBoxes.size(), c.boxes);
        EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
        EXPECT_EQ(Workspace().GetSelectedItem(), Personal(L"Triage")) << "no entry was added";
    }
}

// Only a regular file is read, and never more than an item file may hold: a folder, a FIFO, a
// link to an endless device and a sparse 300 MB file named like each kind of item file are each
// refused with the platform's file message naming the file, and nothing is stored. None may end
// the command with another exception or hold it up.
TEST_F(ImportTest, OnlyARegularFileOfBoundedSizeIsRead) {
    struct Kind {
        const char *why;
        std::function<void(const std::filesystem::path &)> make;
    };
    const Kind kinds[] = {
        {"a folder", [](const auto &path) { std::filesystem::create_directory(path); }},
        {"a FIFO", [](const auto &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
        {"a link to an endless device",
         [](const auto &path) { std::filesystem::create_symlink("/dev/zero", path); }},
        {"a file of 300 MB",
         [](const auto &path) {
             std::ofstream(path, std::ios::binary) << "LMQRY";
             std::filesystem::resize_file(path, 300u * 1024 * 1024);
         }},
    };
    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    int made = 0;
    for (const wchar_t *extension : {L".qry", L".rft", L".rpt"}) {
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(lumarc::text::ToUtf8(extension) + " " + kind.why);
            const std::wstring path =
                PathOf((L"hostile " + std::to_wstring(++made) + extension).c_str());
            kind.make(std::filesystem::path(path));
            m_driver.messageBoxes.clear();
            Import(path);
            const std::vector<std::wstring> boxes = Boxes();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(path), std::wstring::npos) << "the message names the file";
            EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
            EXPECT_EQ(Workspace().GetSelectedItem(), Personal(L"Triage")) << "no entry was added";
        }
    }
}

// A report format file whose field is wider than any layout holds is refused by the field's
// name before anything is stored; a run of a report over it would lay lines out that wide.
TEST_F(ImportTest, AReportFormatWithAFieldBeyondTheWidestColumnIsRefusedByName) {
    const std::wstring path = PathOf(L"Wide.rft");
    {
        std::unique_ptr<CReportFormat> format(
            ::BuildReportFormat(GetEntityDef(Session(), L"Defect"), L""));
        ASSERT_EQ(format->AddField(L"headline", AD_FIELD_TEXT, 9999, L"Headline"), 1);
        format->Export(path.c_str(), Session()->GetDataCharset());
    }
    // The stored width, 9999 as a little-endian LONG, becomes 2,000,000,000.
    std::string bytes = lumarc::testing::ReadFile(lumarc::text::ToUtf8(path));
    const std::string narrow("\x0F\x27\x00\x00", 4);
    ASSERT_EQ(bytes.find(narrow), bytes.rfind(narrow));
    ASSERT_NE(bytes.find(narrow), std::string::npos);
    bytes.replace(bytes.find(narrow), 4, std::string("\x00\x94\x35\x77", 4));
    lumarc::testing::WriteFile(lumarc::text::ToUtf8(path), bytes);

    const std::string before = Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;");
    Import(path);
    const std::vector<std::wstring> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"\"headline\""), std::wstring::npos) << boxes[0];
    EXPECT_NE(boxes[0].find(L"2000000000"), std::wstring::npos) << boxes[0];
    EXPECT_EQ(Stored("SELECT dbid, parent_dbid, name FROM buckets ORDER BY dbid;"), before);
    EXPECT_EQ(Workspace().GetSelectedItem(), Personal(L"Triage")) << "no entry was added";
}

} // namespace
} // namespace treemoves_test
