// The fixture of the report item tests: the desktop client logged on as alice with its stand-in
// workspace tree showing her personal folder, which holds a grid query of defects, a report
// format over it and a report joining the two; the sqlite3 shell over the sample database.
#pragma once

#include "CPTreeReport.h"
#include "CPTreeReportFormat.h"
#include "CReportDoc.h"
#include "DeskClientFixture.h"
#include "ItemTestTree.h"

#include <lmcrdoc.h>

#include <functional>
#include <string>
#include <vector>

namespace reports_test {

// A CString's text as the wide strings the expectations are written in.
inline std::wstring Wide(const CString &text) { return static_cast<const wchar_t *>(text); }

class ReportsTest : public deskclient::testing::ItemTreeTest {
protected:
    void SetUp() override;

public:
    // The helpers are public so that the tables of cases can arrange with them.

    AdSessionPtr Session() { return m_app->GetSession(); }

    // A stored item in the personal folder: a grid query of defects (headline shown, the filter
    // given when not null), a report format of two fields, a report of a format and a query.
    long StoreQuery(const wchar_t *name, const std::function<void(AdQueryDefPtr)> &shape = {});
    long StoreFormat(const wchar_t *name);
    long StoreReport(const wchar_t *name, long formatId, long queryId);
    // Shows the personal folder again, with what was stored since.
    void ShowPersonal();

    // The nodes of the personal folder's entries named so.
    CPTreeReport *Report(const wchar_t *name);
    CPTreeReportFormat *Format(const wchar_t *name);
    // Closes the document's frame as a person does (its close box).
    void CloseDocument(CQueryDoc *document);

    // The stored form of an item in hex.
    static std::string StoredData(long id);
    // The text of a string of deskpanes' table.
    static std::wstring Text(UINT id);

    long personal_ = 0;
    long query_ = 0;
    long format_ = 0;
    long report_ = 0;
    // The labels of the personal folder and the three items.
    CString personalName_;
};

} // namespace reports_test
