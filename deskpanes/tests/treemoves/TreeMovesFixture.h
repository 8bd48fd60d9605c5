// The fixture of the workspace tree's move, copy and new-item tests: the desktop client logged on
// as alice with her workspace pane filled and showing her folder "Triage" with the grid query
// "Open bugs", items stored before the tree is filled again, a drag
// made as a person makes it, context-menu picks, and the stored items read with the sqlite3
// shell.
#pragma once

#include "CWkspTree.h"
#include "DeskClientFixture.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace treemoves_test {

// The tree's Import command, picked from its context menu or from the host's menu.
constexpr UINT kImport = 33173;

class TreeMovesTest : public deskclient::testing::DeskClientTest {
protected:
    void SetUp() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    // Logs on as `login` (alice at SetUp; the tree fills itself) and learns the top-level
    // folders' ids and labels.
    void LogOnAs(const std::wstring &login);

    // Stored items (the personal folder unless told); their ids.
    long StoreQuery(const wchar_t *name, long folder = 0, bool chart = false);
    long StoreFolder(const wchar_t *name, long folder = 0);
    // Gives the stored item to the other site of the database.
    void MasterElsewhere(long id);
    // Empties the tree and fills it again, as the client does at a new logon, so it shows what
    // was stored meanwhile.
    void Refill();

    // The entry at `path` below the personal ("P\...") or public ("Q\...") folder, opened as a
    // person opens it.
    HTREEITEM Personal(const std::wstring &path);
    HTREEITEM Public(const std::wstring &path);

    // Drags `source`: presses on it, moves over each entry of `over` in turn and releases over
    // the last one (or where the drag began).
    void Drag(HTREEITEM source, std::initializer_list<HTREEITEM> over);
    // Moves the pointer over the entry while a drag goes on.
    void MoveOver(HTREEITEM entry);
    void Release();
    // Right-clicks the entry and picks the command from its context menu; false when the menu
    // does not offer it enabled.
    bool Pick(HTREEITEM entry, UINT command);
    // Whether the entry's context menu offers the command enabled.
    bool Offers(HTREEITEM entry, UINT command);

    // Clicks the entry, then picks the command from the host's own menu: the host hands it to
    // the tree, which the click activated.
    void HostCommand(HTREEITEM entry, UINT command);

    int ImageOf(HTREEITEM entry);
    // The stored item's parent id; the number of stored items of that name in the folder.
    static long ParentOf(long id);
    static std::string TypeOf(long id);
    static int CountNamed(long folder, const std::wstring &name);
    // The id of the stored item of that name in the folder, 0 when none.
    static long IdNamed(long folder, const std::wstring &name);
    long personal_ = 0;
    long public_ = 0;
    std::wstring personalLabel_;
    std::wstring publicLabel_;
    long triage_ = 0;
    long openBugs_ = 0;

private:
    LPARAM m_lastPoint = 0;
};

} // namespace treemoves_test
