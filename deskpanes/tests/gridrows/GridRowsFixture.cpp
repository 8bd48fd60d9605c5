// The result grid's row test fixture (see GridRowsFixture.h).
#include "GridRowsFixture.h"

#include "CPTreeNode.h"
#include "CUtils.h"
#include "lumarc/store/testing/BulkLoad.h"
#include "testing/test_support.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdUserDataFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <sstream>

namespace gridrows_test {

// Readies every test in this fixture: the base fixture starts the client first, then alice logs
// on, so that Session() has her session to give to the helpers below.
void GridRowsTest::SetUp() {
    DeskClientTest::SetUp();
    // A failed ASSERT inside the base SetUp only returns from that function, so the failure is
    // looked for here before a logon is tried on a client that did not start.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
}

// The running test's name makes the marker, so it can only be called while a test runs.
// RefusalsLeaveNoFile gives "gr.RefusalsLeaveNoFile "; the closing space keeps a test apart from
// one whose longer name begins with the same words.
std::wstring GridRowsTest::Marker() {
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    return lumarc::text::FromUtf8(std::string("gr.") + test->name() + " ");
}

long GridRowsTest::AddDefect(const std::wstring &headline, const FieldValues &values) {
    AdEntityPtr record = BuildEntity(Session(), GetEntityDef(Session(), L"Defect"));
    // SetFieldValue, Validate and Commit answer an empty string on success and an error text
    // otherwise, which a failed expectation then prints.
    EXPECT_EQ(record->SetFieldValue(L"headline", (Marker() + headline).c_str()), CString());
    for (const auto &[field, value] : values)
        EXPECT_EQ(record->SetFieldValue(field.c_str(), value.c_str()), CString()) << field;
    EXPECT_EQ(record->Validate(), CString());
    EXPECT_EQ(record->Commit(), CString());
    return record->GetDbId();
}

std::vector<long> GridRowsTest::LoadDefects(long count,
                                            const std::function<std::wstring(long)> &headline,
                                            const std::function<FieldValues(long)> &values) {
    const std::wstring marker = Marker();
    return lumarc::store::testing::BulkLoad(
        L"Defect", count, [&](long i, lumarc::store::testing::BulkRecord &record) {
            record.values.emplace_back(L"headline", marker + headline(i));
            // An empty std::function throws when called, so it is tested first; the records then
            // carry the headline alone.
            if (values)
                for (auto &value : values(i))
                    record.values.push_back(std::move(value));
        });
}

CGridView *GridRowsTest::RunQuery(const std::wstring &name,
                                  const std::vector<std::wstring> &fields) {
    StoreQuery(name, fields);
    return RunStoredQuery(name);
}

void GridRowsTest::StoreQuery(const std::wstring &name, const std::vector<std::wstring> &fields) {
    AdSessionPtr session = Session();
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    for (const std::wstring &field : fields)
        query->BuildField(field.c_str());
    // The filter is what limits a grid to the running test's records, whatever else the database
    // holds.
    query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, Marker().c_str());
    AdBucketPtr folder = GetBucket(session, Personal(session));
    BuildBucket(session, folder->GetUserId(), name.c_str(), AD_BUCKET_TYPE_QUERY, 0, folder, defect,
                query);
}

CGridView *GridRowsTest::RunStoredQuery(const std::wstring &name) {
    // The tree is filled again, as the host fills it at logon, so that it shows the new query.
    // Refilling closes the windows of the items it replaces.
    Workspace().EmptyTree();
    Workspace().InitTree(Session());
    lumarc::mfc::PumpMessages();
    return OpenStoredQuery(name);
}

CGridView *GridRowsTest::OpenStoredQuery(const std::wstring &name) {
    // The early return comes before m_grid is cleared, so after it m_grid still has its earlier
    // value; callers go by the returned pointer.
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    if (entry == nullptr || !lumarc::mfc::DoubleClickTreeItem(Workspace().GetSafeHwnd(), entry))
        return nullptr;
    lumarc::mfc::PumpMessages();
    // The double click hands back no document, so the tree node serves as the key: the document
    // sought is the one whose GetTreeQuery() is this node.
    CPTreeNode *item = Workspace().NodeOf(entry);
    m_grid = nullptr;
    CWinApp *app = AfxGetApp();
    // GetNextDocTemplate and GetNextDoc move the position on themselves, so neither loop has a
    // step of its own.
    for (POSITION templates = app->GetFirstDocTemplatePosition(); templates != nullptr;) {
        CDocTemplate *docTemplate = app->GetNextDocTemplate(templates);
        for (POSITION docs = docTemplate->GetFirstDocPosition(); docs != nullptr;) {
            auto *document = DYNAMIC_DOWNCAST(CQueryDoc, docTemplate->GetNextDoc(docs));
            if (document == nullptr || document->GetTreeQuery() != item)
                continue;
            // A matching document without a grid view leaves m_grid null.
            if (auto *view =
                    DYNAMIC_DOWNCAST(CGridView, document->GetView(RUNTIME_CLASS(CGridView))))
                m_grid = view;
        }
    }
    // The loaded grid's frame is shown and active, as the host shows a grid once its rows are
    // there; the grid then draws its first screen.
    if (m_grid != nullptr) {
        if (CFrameWnd *frame = m_grid->GetParentFrame();
            frame != nullptr && !::IsWindowVisible(frame->GetSafeHwnd()))
            frame->ActivateFrame(SW_SHOW);
        // UpdateWindow paints at once rather than when the queue runs empty; the pump then handles
        // what the painting and activation posted.
        m_grid->UpdateWindow();
        lumarc::mfc::PumpMessages();
    }
    return m_grid;
}

ROWCOL GridRowsTest::ColumnHeaded(const std::wstring &header) {
    // 0 can stand for "not found" because data columns count from 1.
    ROWCOL column = 0;
    return m_grid->FindColumn(header.c_str(), column) ? column : 0;
}

std::vector<std::wstring> GridRowsTest::Column(ROWCOL col) {
    std::vector<std::wstring> texts;
    // The count is taken once, before any cell is read, and covers only rows fetched so far. Row 0
    // is the header, so reading starts at 1.
    const ROWCOL rows = m_grid->GetRowCount();
    for (ROWCOL row = 1; row <= rows; ++row)
        texts.emplace_back(m_grid->GetValueRowCol(row, col).GetString());
    return texts;
}

std::vector<std::wstring> GridRowsTest::Headlines() {
    std::vector<std::wstring> headlines = Column(ColumnHeaded(L"headline"));
    // rfind with position 0 matches only at the start: in a test named T, "gr.T r1" becomes "r1",
    // and a text without the marker stays whole.
    for (std::wstring &headline : headlines)
        if (headline.rfind(Marker(), 0) == 0)
            headline.erase(0, Marker().size());
    return headlines;
}

// The escape keeps a cell with a line break on one output line. It also means that cells come back
// escaped: a backslash is doubled and é reads \xe9.
std::vector<std::vector<std::string>> ReadExport(const std::string &path,
                                                 const std::string &delimiter) {
    // Cells are written one per line with a unit separator's escape, rows end with "--".
    const std::string script = R"(
import codecs, csv, io, sys
data = open(sys.argv[1], 'rb').read()
assert data.startswith(codecs.BOM_UTF16_LE), 'no little-endian byte-order mark'
text = data[2:].decode('utf-16-le')
for row in csv.reader(io.StringIO(text, newline=''), delimiter=sys.argv[2],
                      quoting=csv.QUOTE_NONE):
    for cell in row:
        print(cell.encode('unicode_escape').decode('ascii'))
    print('--')
)";
    lumarc::testing::ProcessResult result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), "-c", script, path, delimiter});
    EXPECT_EQ(result.status, 0) << result.err;
    // Reading starts with one open row, and each "--" opens another, so an empty one is left over
    // at the end. The lines a, b, --, c, -- give {a, b}, {c} and {}, and the last is dropped; no
    // output at all gives no rows. An empty line is an empty cell.
    std::vector<std::vector<std::string>> rows(1);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "--")
            rows.emplace_back();
        else
            rows.back().push_back(line);
    }
    rows.pop_back();
    return rows;
}

} // namespace gridrows_test
