// The tree command tests' fixture (see TreeCommandsFixture.h).
#include "TreeCommandsFixture.h"

#include "lumarc/store/FaultInjection.h"

#include "CUtils.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

namespace treecommands_test {

// The items are read by position, since separators have no command id to look them up by. Open, a
// separator and a greyed "Rename\tF2" give "Open|-|Rename (grey)". A menu without items gives an
// empty text.
std::wstring MenuLines(HMENU menu) {
    std::wstring lines;
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            lines += L"|";
        const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        // The bar is already added here, so a separator still counts as an item of its own; its
        // text and state marks are skipped.
        if (state & MF_SEPARATOR) {
            lines += L"-";
            continue;
        }
        wchar_t text[256] = {};
        ::GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        std::wstring shown = text;
        // Without a tab, find gives npos and substr keeps the whole text.
        shown = shown.substr(0, shown.find(L'\t'));
        lines += shown;
        if (state & MF_GRAYED)
            lines += L" (grey)";
        if (state & MF_CHECKED)
            lines += L" (checked)";
    }
    return lines;
}

void TreeCommandsTest::SetUp() {
    DeskClientTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so the failure has to
    // be asked for here before the logon relies on the client.
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(LogOn(L"alice"));
    // This needs the logon above, because the personal folder is looked up through the session.
    m_items = MakeWorkItems();
}

void TreeCommandsTest::TearDown() {
    // The faults go first, so that one still armed cannot strike store work done during the base
    // teardown.
    lumarc::store::ClearInjectedFaults();
    DeskClientTest::TearDown();
}

WorkItems TreeCommandsTest::MakeWorkItems() {
    WorkItems items;
    // The folder is made first because its id is the parent of the four items that follow.
    items.work = Folder(PersonalId(), L"Work");
    items.bugs = Query(items.work, L"Bugs");
    items.trend = Query(items.work, L"Trend", AD_BUCKET_TYPE_CHART);
    items.weekly = Item(items.work, L"Weekly", AD_BUCKET_TYPE_REPORT);
    items.layout = Item(items.work, L"Layout", AD_BUCKET_TYPE_REPORT_FORMAT);
    return items;
}

// An empty name gives the path of the folder itself, without a trailing backslash.
std::wstring TreeCommandsTest::WorkPath(const std::wstring &name) {
    return PersonalLabel() + L"\\Work" + (name.empty() ? L"" : L"\\" + name);
}

// Only the store is changed through the bucket; a test calls ShowStored afterwards to have the
// tree read it. The assertion ends this helper alone, so the calling test runs on after a failure.
void TreeCommandsTest::MasterAtOtherSite(long id) {
    AdSessionPtr session = Session();
    AdReplicaSetPtr replicas = session->GetReplicas();
    AdReplica *east = nullptr;
    for (int i = 0; i < replicas->GetLength(); ++i)
        if (replicas->GetItem(i)->GetName() == L"EAST")
            east = replicas->GetItem(i);
    ASSERT_NE(east, nullptr);
    AdBucketPtr item = GetBucket(session, id);
    item->SetMastership(east);
    item->Update();
}

std::vector<CDocument *> TreeCommandsTest::Documents(CDocTemplate *docTemplate) {
    std::vector<CDocument *> documents;
    // GetNextDoc moves the position on and sets it to null after the last document, which is why
    // the loop has no step of its own.
    for (POSITION at = docTemplate->GetFirstDocPosition(); at != nullptr;)
        documents.push_back(docTemplate->GetNextDoc(at));
    return documents;
}

void TreeCommandsTest::ShowStored(const std::wstring &login) {
    ASSERT_TRUE(LogOn(login));
    // Messages posted during the logon are handled here, before the test looks at the tree.
    lumarc::mfc::PumpMessages();
}

// A null entry gives false, so the result of a failed lookup can be passed straight in. Unlike
// DoubleClick, this does not pump the messages itself.
bool TreeCommandsTest::Click(HTREEITEM entry) {
    if (entry == nullptr)
        return false;
    // The entry is scrolled into view first, as the click needs a place in the window to land on.
    Workspace().EnsureVisible(entry);
    return lumarc::mfc::ClickTreeItem(TreeWindow(), entry) != FALSE;
}

bool TreeCommandsTest::DoubleClick(HTREEITEM entry) {
    if (entry == nullptr)
        return false;
    Workspace().EnsureVisible(entry);
    // The outcome is kept before pumping, since the messages handled next may change the tree.
    bool done = lumarc::mfc::DoubleClickTreeItem(TreeWindow(), entry) != FALSE;
    lumarc::mfc::PumpMessages();
    return done;
}

void TreeCommandsTest::Press(UINT key) {
    lumarc::mfc::PressKey(TreeWindow(), key);
    lumarc::mfc::PumpMessages();
}

bool TreeCommandsTest::EditLabel(HTREEITEM entry, const std::wstring &text, bool accept) {
    if (entry == nullptr)
        return false;
    Workspace().EnsureVisible(entry);
    bool done = lumarc::mfc::EditTreeLabel(TreeWindow(), entry, text, accept) != FALSE;
    lumarc::mfc::PumpMessages();
    return done;
}

std::wstring TreeCommandsTest::ContextMenu(HTREEITEM entry) {
    std::wstring lines;
    bool shown = false;
    // The answer is queued before the right click, because the menu asks for it while it is open.
    // Returning 0 chooses no command.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        shown = true;
        lines = MenuLines(request.menu);
        return 0u;
    });
    if (entry != nullptr) {
        Workspace().EnsureVisible(entry);
        lumarc::mfc::RightClickTreeItem(TreeWindow(), entry);
    }
    lumarc::mfc::PumpMessages();
    // An answer that was not used refers to this call's local variables, so it must not stay
    // queued for a later menu.
    if (!shown)
        m_driver.popupMenuChoices.clear();
    return lines;
}

// The queued answer looks up the command by its text and returns its id to the menu. A text that
// is not found gives id 0, so nothing is picked and the result is false; a greyed item also gives
// false.
bool TreeCommandsTest::Pick(HTREEITEM entry, const std::wstring &text) {
    bool offered = false;
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        UINT id = lumarc::mfc::MenuCommandByText(request.menu, text);
        offered = id != 0 && !(::GetMenuState(request.menu, id, MF_BYCOMMAND) & MF_GRAYED);
        return id;
    });
    if (entry != nullptr) {
        Workspace().EnsureVisible(entry);
        lumarc::mfc::RightClickTreeItem(TreeWindow(), entry);
    }
    lumarc::mfc::PumpMessages();
    // Cleared whether or not the menu came up, as the answer holds references to locals of this
    // call.
    m_driver.popupMenuChoices.clear();
    return offered;
}

void TreeCommandsTest::FocusTree() {
    ::SendMessageW(TreeWindow(), WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Frame().GetSafeHwnd()),
                   MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
}

// The command goes through the message queue and the pump then dispatches it, so its handler has
// run when this returns.
void TreeCommandsTest::HostCommand(UINT id) {
    ::PostMessageW(Frame().GetSafeHwnd(), WM_COMMAND, id, 0);
    lumarc::mfc::PumpMessages();
}

std::wstring TreeCommandsTest::OpenQueryMenu() {
    HMENU bar = ::GetMenu(Frame().GetSafeHwnd());
    HMENU queries = bar != nullptr ? ::GetSubMenu(bar, kQueryMenuPosition) : nullptr;
    if (queries == nullptr) {
        // ADD_FAILURE records the failure without leaving the function, so the empty text is
        // returned explicitly.
        ADD_FAILURE() << "the main frame has no query menu";
        return L"";
    }
    ::SendMessageW(Frame().GetSafeHwnd(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(queries),
                   kQueryMenuPosition);
    return MenuLines(queries);
}

std::wstring TreeCommandsTest::Label(HTREEITEM entry) {
    return std::wstring(Workspace().GetItemText(entry));
}

bool TreeCommandsTest::Expanded(HTREEITEM entry) {
    return (Workspace().GetItemState(entry, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::string TreeCommandsTest::Row(long id) {
    return Stored("SELECT name, parent_dbid FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

// The count comes before the texts, so a second list row would show: one row holding "12,15" gives
// "1:12,15". No row gives "0:", because coalesce replaces the NULL of group_concat, which would
// otherwise make the whole result NULL.
std::string TreeCommandsTest::StartUpList() {
    return Stored("SELECT count(*) || ':' || coalesce(group_concat(text), '') FROM buckets "
                  "WHERE type = 1024 AND owner_dbid = " +
                  std::to_string(Session()->GetSessionUserId()) + ";");
}

// Only the lowest bit of the subtype is read, so a subtype of 3 gives 1 and one of 2 gives 0.
std::string TreeCommandsTest::Favorite(long id) {
    return Stored("SELECT subtype & 1 FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

} // namespace treecommands_test
