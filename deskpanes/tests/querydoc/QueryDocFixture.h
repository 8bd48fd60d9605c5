// The fixture of the query document's tests: alice logged on to the sample installation, grid
// queries on defects stored in her personal folder, the tree filled again as the host fills it,
// and the helpers a person's road through a result window needs - running a query from its tree
// entry, the grid documents open, closing a window by its close box.
#pragma once

#include "DeskClientFixture.h"

#include <CQueryDoc.h>

#include <functional>
#include <string>
#include <vector>

namespace querydoc_test {

class QueryDocTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // Stores a grid query on defects named `name` in alice's personal folder - the id and the
    // headline, filtered by `shape` when given - and fills the tree again; its stored id.
    long StoreQuery(const wchar_t *name, const std::function<void(AdQueryDefPtr)> &shape = {});
    // Double-clicks the query's entry in the personal folder and delivers what was posted.
    void RunFromTree(const wchar_t *name);
    // The grid documents open, in order.
    std::vector<CQueryDoc *> Grids();
    // The grid document of the query of that name (null without one; a test failure with two).
    CQueryDoc *Grid(const wchar_t *name);
    // The person clicks the document's window: it becomes the active one.
    static void Activate(CQueryDoc *document);
    // Picks a command from the main window's menu; it goes to the active window.
    void MenuCommand(UINT id);
    // Closes the document's window by its close box and delivers what was posted.
    static void CloseByHand(CQueryDoc *document);
    // The column labels of a result, in order.
    static std::vector<std::wstring> Columns(AdResultSetPtr rows);
    // The stored form of an item, as the sqlite3 shell reads it.
    static std::string StoredData(long id);
};

} // namespace querydoc_test
