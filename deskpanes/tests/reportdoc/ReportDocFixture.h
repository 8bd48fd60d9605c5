// The report document tests' fixture: the desktop client logged on as alice, her personal folder
// holding a query of defects, a report format over it (id, headline and severity, grouped by
// severity and sorted by id) and a report joining the two, shown in the workspace pane; reports
// run as a person runs them (a double-click on the tree's entry) and their pages read back with
// the shared report reader.
#pragma once

#include "CReportDoc.h"
#include "DeskClientFixture.h"

#include <lmcrdoc.h>

#include <functional>
#include <string>
#include <vector>

namespace reportdoc_test {

// A report page as the shared reader (Python's html.parser) reads it.
struct ReadPage {
    bool read = false; // false: the reader refused the page (the failure says why)
    std::string title;
    // Per table, the group headings above it (outermost first) and its column headings and rows.
    struct Table {
        std::vector<std::string> groups;
        std::vector<std::string> headings;
        std::vector<std::vector<std::string>> rows;
    };
    std::vector<Table> tables;
    std::string count; // the record count paragraph
};

class ReportDocTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

public:
    // The helpers are public so that the tables of cases can arrange with them.
    using DeskClientTest::PersonalLabel;
    using DeskClientTest::Stored;
    using DeskClientTest::Text;

    AdSessionPtr Session() { return m_app->GetSession(); }

    // Stored items of alice's personal folder: a grid query of defects showing `fields` and
    // shaped by `shape`; the fixture's report format (shaped further by `shape`); a report of a
    // format and a query. Their ids.
    long StoreQuery(const wchar_t *name, std::initializer_list<const wchar_t *> fields,
                    const std::function<void(AdQueryDefPtr)> &shape = {});
    long StoreFormat(const wchar_t *name, const std::function<void(CReportFormat &)> &shape = {});
    long StoreReport(const wchar_t *name, long formatId, long queryId);
    // Fills the workspace pane again, as the host does at logon.
    void ShowWorkspace();

    // Runs the report of alice's folder as a person does: its entry double-clicked. The report
    // document opened for it, or null.
    CReportDoc *Run(const wchar_t *name);
    // A command chosen in the main window while the document's window is the active one.
    void Pick(CQueryDoc *document, UINT command);
    // Closes the document's window as a person does (its close box).
    void Close(CQueryDoc *document);

    // The page read back with the shared reader.
    static ReadPage Read(const CString &path);
    // What the sqlite3 shell prints for `sql`, as lines.
    static std::vector<std::string> StoredLines(const std::string &sql);

    long personal_ = 0;
    long query_ = 0;
    long format_ = 0;
    long report_ = 0;
};

} // namespace reportdoc_test
