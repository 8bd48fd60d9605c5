// The fixture of the workspace tree's command tests: the desktop client logged on as alice (or
// the account a test names), stored folders and items made for a test and shown after a new
// logon, a person's clicks, keys, label edits and context-menu picks on the pane's tree, the
// host's menu commands, and the sqlite3 shell over the sample database.
#pragma once

#include "DeskClientFixture.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <lumarc/CStringText.h>

#include <string>
#include <vector>

namespace treecommands_test {

// A text as UTF-8, for comparing with what the sqlite3 shell prints.
using lumarc::testing::Utf8;

// A popup menu as a person reads it: its items joined by "|", a separator as "-", a greyed item
// followed by " (grey)", a checked one by " (checked)"; the accelerator part after a tab left out.
std::wstring MenuLines(HMENU menu);

// The items most tests work on: alice's folder "Work" in her personal folder with a grid query
// "Bugs", a chart "Trend", a report "Weekly" and a report format "Layout".
struct WorkItems {
    long work = 0;
    long bugs = 0;
    long trend = 0;
    long weekly = 0;
    long layout = 0;
};

class TreeCommandsTest : public deskclient::testing::DeskClientTest {
protected:
    // Logs on as alice and stores the work items (shown after the next logon).
    void SetUp() override;
    // Drops the store faults a test armed and did not use.
    void TearDown() override;

    AdSessionPtr Session() { return m_app->GetSession(); }
    long PersonalId() { return Personal(Session()); }
    HWND TreeWindow() { return Workspace().GetSafeHwnd(); }

    // Stores the work items (not yet shown).
    WorkItems MakeWorkItems();
    // The entry of a work item (or of the folder), opened as a person opens it.
    HTREEITEM Work(const std::wstring &name = L"") { return OpenEntry(WorkPath(name)); }
    // The path of a work item below the personal folder ("<personal>\Work\Bugs").
    static std::wstring WorkPath(const std::wstring &name = L"");
    // Gives the stored item the site EAST as its master.
    void MasterAtOtherSite(long id);
    // The item the entry holds.
    CPTreeNode *NodeAt(HTREEITEM entry) { return Workspace().NodeOf(entry); }
    // The documents of a template that show `item`... and all of them.
    std::vector<CDocument *> Documents(CDocTemplate *docTemplate);
    // Logs on again as `login`, so that the tree shows what the store now holds.
    void ShowStored(const std::wstring &login = L"alice");

    // A person's actions on the tree: a click on the entry's label, a double click, a key
    // pressed with the focus on the tree, a label edit ended with Enter (or Escape).
    bool Click(HTREEITEM entry);
    bool DoubleClick(HTREEITEM entry);
    void Press(UINT key);
    bool EditLabel(HTREEITEM entry, const std::wstring &text, bool accept = true);
    // Right-clicks the entry and reads its context menu (MenuLines), dismissing it: empty when
    // no menu was shown.
    std::wstring ContextMenu(HTREEITEM entry);
    // Right-clicks the entry and picks the item a person reads as `text`; FALSE when the menu
    // did not offer it (enabled).
    bool Pick(HTREEITEM entry, const std::wstring &text);
    // Gives the tree the focus as a person's click into it does (the mouse activation), so the
    // host offers its commands to the tree.
    void FocusTree();
    // A command of the host's menus or toolbar, as a menu pick posts it to the main window.
    void HostCommand(UINT id);
    // Opens the host's query popup as the frame does when a person opens the menu (its update
    // loop runs) and gives its lines (MenuLines).
    std::wstring OpenQueryMenu();

    // The label of an entry.
    std::wstring Label(HTREEITEM entry);
    bool Expanded(HTREEITEM entry);
    // What the store holds of the item: "name|parent" or "" when it is gone.
    static std::string Row(long id);
    // The ids of the session user's start-up list as the store holds them ("" without a list).
    std::string StartUpList();
    WorkItems m_items;

    // 1 when the store marks the item as a favourite of its owner, else 0.
    static std::string Favorite(long id);
};

} // namespace treecommands_test
