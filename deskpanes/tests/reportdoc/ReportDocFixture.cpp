// The report document tests' fixture (see ReportDocFixture.h).
#include "ReportDocFixture.h"

#include "CPBuckets.h"
#include "DeskClientApp.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>
#include <testing/test_support.h>

#include <memory>
#include <sstream>

namespace reportdoc_test {

using deskclient::testing::DeskClientTest;

// The order matters: the report needs the ids of the query and the format, and the workspace is
// shown last so that its tree is built with all three in the store.
void ReportDocTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal failure in the base only leaves that function, so it has to be asked for here before
    // the session is used.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
    personal_ = Personal(Session());
    query_ = StoreQuery(L"All Defects", {L"headline"});
    format_ = StoreFormat(L"By Severity");
    report_ = StoreReport(L"Severity Report", format_, query_);
    // StoreReport returns 0 when the item could not be stored.
    ASSERT_NE(report_, 0);
    ShowWorkspace();
}

long ReportDocTest::StoreQuery(const wchar_t *name, std::initializer_list<const wchar_t *> fields,
                               const std::function<void(AdQueryDefPtr)> &shape) {
    AdSessionPtr session = Session();
    AdBucketPtr folder = GetBucket(session, personal_);
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    for (const wchar_t *field : fields)
        query->BuildField(field);
    // Runs after the fields are added and before the query is stored, so a test can add to the
    // query or change it.
    if (shape)
        shape(query);
    return BuildBucket(session, folder->GetUserId(), name, AD_BUCKET_TYPE_QUERY, 0, folder, defect,
                       query)
        ->GetDbId();
}

long ReportDocTest::StoreFormat(const wchar_t *name,
                                const std::function<void(CReportFormat &)> &shape) {
    AdSessionPtr session = Session();
    // Owned here throughout. The bucket is built from the plain pointer, and the object is freed
    // when this function returns.
    std::unique_ptr<CReportFormat> format(BuildReportFormat(GetEntityDef(session, L"Defect"), L""));
    format->SetTitle(L"Defects by severity");
    format->AddField(L"id", AD_FIELD_DISPLAY_ID, 13, L"Number");
    format->AddField(L"headline", AD_FIELD_TEXT, 40, L"What");
    format->AddField(L"severity", AD_FIELD_TEXT, 12, L"How bad");
    // The page is grouped by severity and sorted by id within the groups. A test's shape function
    // runs after these defaults and can build on them.
    format->AddGroupField(L"severity");
    format->AddSortField(L"id", 1);
    if (shape)
        shape(*format);
    CString label = name;
    AdBucketPtr stored = CPBuckets(session).BuildReportFormatBucket(personal_, label, format.get());
    return stored ? stored->GetDbId() : 0;
}

long ReportDocTest::StoreReport(const wchar_t *name, long formatId, long queryId) {
    AdSessionPtr session = Session();
    // Both paths start with this prefix, so the format and the query are expected directly in the
    // personal folder.
    const CString folder = GetBucket(session, personal_)->GetName() + L"\\";
    CCReport report;
    report.Initialize(name, formatId, queryId);
    report.SetEntityDefName(L"Defect");
    AdBucketPtr format = GetBucket(session, formatId);
    AdBucketPtr query = GetBucket(session, queryId);
    // An id without an item leaves the bare folder path instead of failing here, so a report can
    // also be built on something that does not exist.
    report.SetReportFormatPath(folder + (format ? format->GetName() : CString()));
    report.SetQueryDefPath(folder + (query ? query->GetName() : CString()));
    CString label = name;
    AdBucketPtr stored = CPBuckets(session).BuildReportBucket(personal_, label, &report);
    return stored ? stored->GetDbId() : 0;
}

void ReportDocTest::ShowWorkspace() {
    // The old entries go first, so the tree can be built anew from the store without showing items
    // twice.
    Workspace().EmptyTree();
    Workspace().InitTree(Session());
    lumarc::mfc::PumpMessages();
}

CReportDoc *ReportDocTest::Run(const wchar_t *name) {
    HTREEITEM entry = OpenEntry(PersonalLabel() + L"\\" + name);
    if (entry == nullptr) {
        ADD_FAILURE() << "no entry for " << lumarc::text::ToUtf8(name);
        return nullptr;
    }
    CWkspTree &tree = Workspace();
    // Remembered before the double click, because it is how the new document is recognised
    // afterwards.
    CCmdTarget *item = tree.NodeOf(entry);
    tree.EnsureVisible(entry);
    if (!lumarc::mfc::DoubleClickTreeItem(tree.GetSafeHwnd(), entry))
        return nullptr;
    lumarc::mfc::PumpMessages();
    // The document is found by the tree item it was run from. Without a match the result is null
    // and no failure is recorded, so callers must check it.
    for (CReportDoc *document : ReportDocuments())
        if (document->GetTreeQuery() == item)
            return document;
    return nullptr;
}

void ReportDocTest::Pick(CQueryDoc *document, UINT command) {
    CView *view = document->GetView();
    ASSERT_NE(view, nullptr);
    // The command goes to the main frame, which passes it to the active child window. Activating
    // this document's frame and focusing its view first makes sure that the right document gets
    // it.
    static_cast<CMDIChildWnd *>(view->GetParentFrame())->MDIActivate();
    view->SetFocus();
    Frame().SendMessage(WM_COMMAND, command, 0);
    lumarc::mfc::PumpMessages();
}

void ReportDocTest::Close(CQueryDoc *document) {
    CView *view = document->GetView();
    ASSERT_NE(view, nullptr);
    // Closes the window as its system menu does. By MFC's default a document is deleted with its
    // last view, so the pointer should not be used afterwards.
    view->GetParentFrame()->SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    lumarc::mfc::PumpMessages();
}

namespace {

// A text of the reader's line form, its escapes undone.
std::string Unescaped(const std::string &text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it stands.
        if (text[i] != '\\' || i + 1 == text.size()) {
            plain += text[i];
            continue;
        }
        const char next = text[++i];
        // Only t and n have a meaning of their own. Any other character stands for itself, so a
        // doubled backslash becomes a single one.
        plain += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return plain;
}

} // namespace

ReadPage ReportDocTest::Read(const CString &path) {
    ReadPage page;
    const auto result =
        lumarc::testing::RunProcess({lumarc::testing::Python(), REPORT_READER, "--lines",
                                     lumarc::text::ToUtf8(path.GetString())});
    if (result.status != 0) {
        ADD_FAILURE() << "the reader refused " << lumarc::text::ToUtf8(path.GetString()) << ": "
                      << result.err;
        return page;
    }
    // Set before the lines are read, so that an error line further on can take it back.
    page.read = true;
    // The group headings in force, outermost first (h2 the outermost level).
    std::vector<std::string> groups;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
        std::vector<std::string> parts;
        size_t start = 0;
        // Splits at tabs: a row line with A and B gives the parts row, A and B. Tabs inside a text
        // are still escaped here, which is why Unescaped runs only after the split.
        for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
            parts.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        parts.push_back(line.substr(start));
        const std::string kind = parts[0];
        std::vector<std::string> texts;
        for (size_t i = 1; i < parts.size(); ++i)
            texts.push_back(Unescaped(parts[i]));
        const std::string first = texts.empty() ? std::string() : texts[0];
        if (kind == "error") {
            // Records the failure but reads on, so the rest of the page is still filled in.
            ADD_FAILURE() << "the page is not sound: " << first;
            page.read = false;
        } else if (kind == "title") {
            page.title = first;
        } else if (kind.size() > 2 && kind[0] == 'h' && kind[1] >= '2' && kind[1] <= '6' &&
                   kind.find(".group") != std::string::npos) {
            // Cuts the list back to the levels above this one. With h2 High and h3 Open in force,
            // a new h3 keeps one entry and replaces Open, while a new h2 keeps none and starts
            // over.
            groups.resize(static_cast<size_t>(kind[1] - '2'));
            groups.push_back(first);
        } else if (kind.rfind("table", 0) == 0) {
            // Takes a copy of the headings in force, so later headings do not change tables
            // already read.
            page.tables.push_back(ReadPage::Table{groups, {}, {}});
        } else if (kind == "header" && !page.tables.empty()) {
            // Belongs to the table begun last; a header or row line before the first table is
            // passed over.
            page.tables.back().headings = texts;
        } else if (kind == "row" && !page.tables.empty()) {
            page.tables.back().rows.push_back(texts);
        } else if (kind == "count") {
            page.count = first;
        }
    }
    return page;
}

// One element for each line the query prints, and an empty list when it finds nothing.
std::vector<std::string> ReportDocTest::StoredLines(const std::string &sql) {
    std::vector<std::string> lines;
    std::istringstream out(Stored(sql));
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

} // namespace reportdoc_test
