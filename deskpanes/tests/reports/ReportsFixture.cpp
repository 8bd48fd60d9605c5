// The report item tests' fixture (see ReportsFixture.h).
#include "ReportsFixture.h"

#include "CPBuckets.h"
#include "DeskClientApp.h"

#include <AdBucketMgr.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lmcrdoc.h>
#include <lumarc/mfc/window_manager.h>

#include <memory>

namespace reports_test {

// Logs the client on as alice, stores a query, a report format and a report that ties the two
// together by id, then shows their folder in the tree. The order matters: the Store methods build
// into personal_ and StoreReport composes paths from personalName_, so both are set first, and the
// report needs the ids the other two return. A test that stores more items calls ShowPersonal
// again before it looks up their nodes with Report or Format.
void ReportsTest::SetUp() {
    ItemTreeTest::SetUp();
    ASSERT_TRUE(LogOn(L"alice"));
    AdSessionPtr session = Session();
    personal_ = Personal(session);
    personalName_ = GetBucket(session, personal_)->GetName();
    query_ = StoreQuery(L"All Defects");
    format_ = StoreFormat(L"Defect List");
    report_ = StoreReport(L"Weekly", format_, query_);
    ShowPersonal();
}

long ReportsTest::StoreQuery(const wchar_t *name, const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr session = Session();
    AdBucketPtr folder = GetBucket(session, personal_);
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    query->BuildField(L"headline");
    // An empty function, the default, is skipped. The call comes before BuildBucket so that what
    // it adds to the query is part of the stored definition.
    if (shape)
        shape(query);
    return BuildBucket(session, folder->GetUserId(), name, AD_BUCKET_TYPE_QUERY, 0, folder, defect,
                       query)
        ->GetDbId();
}

long ReportsTest::StoreFormat(const wchar_t *name) {
    AdSessionPtr session = Session();
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    // The format stays owned here and is freed on return; the bucket is built from a plain pointer
    // to it.
    std::unique_ptr<CReportFormat> format(BuildReportFormat(defect, L""));
    format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Id");
    format->AddField(L"headline", AD_FIELD_TEXT, 40, L"");
    CString label = name;
    AdBucketPtr stored = CPBuckets(session).BuildReportFormatBucket(personal_, label, format.get());
    return stored ? stored->GetDbId() : 0;
}

long ReportsTest::StoreReport(const wchar_t *name, long formatId, long queryId) {
    AdSessionPtr session = Session();
    CCReport report;
    report.Initialize(name, formatId, queryId);
    report.SetEntityDefName(L"Defect");
    AdBucketPtr format = GetBucket(session, formatId);
    AdBucketPtr query = GetBucket(session, queryId);
    report.SetReportFormatPath(personalName_ + L"\\" + (format ? format->GetName() : CString()));
    // An id that finds no query still gives a report: its query path then ends in "gone" after the
    // folder's name.
    report.SetQueryDefPath(personalName_ + L"\\" + (query ? query->GetName() : CString(L"gone")));
    CString label = name;
    AdBucketPtr stored = CPBuckets(session).BuildReportBucket(personal_, label, &report);
    return stored ? stored->GetDbId() : 0;
}

void ReportsTest::ShowPersonal() {
    Tree().EmptyTree();
    ASSERT_NE(Tree().ShowFolder(personal_), nullptr);
}

CPTreeReport *ReportsTest::Report(const wchar_t *name) {
    // The cast gives null when the entry of that name is another kind of item.
    return dynamic_cast<CPTreeReport *>(
        Tree().NodeOf(Tree().FindEntry(personalName_ + L"\\" + name)));
}

CPTreeReportFormat *ReportsTest::Format(const wchar_t *name) {
    return dynamic_cast<CPTreeReportFormat *>(
        Tree().NodeOf(Tree().FindEntry(personalName_ + L"\\" + name)));
}

void ReportsTest::CloseDocument(CQueryDoc *document) {
    ASSERT_NE(document, nullptr);
    CView *view = document->GetView();
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    // SendMessage returns once the frame has handled the command; pumping then runs what was
    // posted meanwhile, before the caller goes on.
    lumarc::mfc::PumpMessages();
}

std::string ReportsTest::StoredData(long id) {
    // hex() makes the blob printable, so two readings can be compared as strings.
    return Stored("SELECT hex(data) FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

std::wstring ReportsTest::Text(UINT id) {
    CString text;
    text.LoadString(id);
    return static_cast<const wchar_t *>(text);
}

} // namespace reports_test
