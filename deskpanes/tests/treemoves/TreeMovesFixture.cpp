// The move, copy and new-item tests' fixture (see TreeMovesFixture.h).
#include "TreeMovesFixture.h"

#include "CPBuckets.h"
#include "CUtils.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/user_actions.h>
#include <lumarc/mfc/window_manager.h>
#include <lumarc/text.h>

#include <cstdlib>

namespace treemoves_test {

namespace {

// The command's item anywhere in the menu and its submenus: whether it is there and enabled.
// The name as an SQL text literal.
std::string Quoted(const std::wstring &name) {
    // Each single quote is doubled, as SQL requires: Bob's bugs becomes 'Bob''s bugs'. Going byte
    // by byte works for UTF-8, where the quote's byte never occurs inside a longer character.
    std::string quoted = "'";
    for (char c : lumarc::text::ToUtf8(name))
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return quoted + "'";
}

// Searches the menu depth first. False means either that the command is absent or that it is
// greyed or disabled; callers cannot tell which.
bool Enabled(HMENU menu, UINT command) {
    const int count = ::GetMenuItemCount(menu);
    for (int position = 0; position < count; ++position) {
        // Submenus are handled first because an entry that opens one has no command id of its own
        // to compare.
        if (HMENU sub = ::GetSubMenu(menu, position)) {
            if (Enabled(sub, command))
                return true;
            continue;
        }
        if (::GetMenuItemID(menu, position) == command)
            return (::GetMenuState(menu, command, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) == 0;
    }
    return false;
}

} // namespace

// The order matters: the logon sets personal_, which the two Store calls use or build on, and the
// tree was filled at that logon, so it needs the Refill to show them.
void TreeMovesTest::SetUp() {
    DeskClientTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only, so it has to be asked for
    // here.
    if (HasFatalFailure())
        return;
    LogOnAs(L"alice");
    triage_ = StoreFolder(L"Triage");
    openBugs_ = StoreQuery(L"Open bugs", triage_);
    Refill();
}

void TreeMovesTest::LogOnAs(const std::wstring &login) {
    ASSERT_TRUE(LogOn(login));
    // Qualified because this class's own Personal(path) hides the base class's function of that
    // name.
    personal_ = DeskClientTest::Personal(Session());
    ASSERT_NE(personal_, 0);
    AdBucketPtr publicFolder = GetPublicTopFolder(Session());
    ASSERT_TRUE(publicFolder);
    public_ = publicFolder->GetDbId();
    // The labels come from the resources, so the paths built by Personal and Public match the text
    // the tree shows.
    personalLabel_ = static_cast<const wchar_t *>(GetPersonalFolderNameFromResource());
    publicLabel_ = static_cast<const wchar_t *>(GetPublicFolderNameFromResource());
}

long TreeMovesTest::StoreQuery(const wchar_t *name, long folder, bool chart) {
    // A copy, because the call below may change the name to a free one; the comparison after it
    // reports that. A chart differs from a grid query in the flag 1 and in using severity instead
    // of headline.
    CString named = name;
    AdEntityDef *defects = GetEntityDef(Session(), L"Defect");
    AdQueryDefPtr query = BuildQueryDef(Session(), defects, chart ? 1 : 0);
    query->BuildField(defects->GetFieldPath(chart ? L"severity" : L"headline", 0));
    // Folder 0 stands for the personal folder of the user logged on now.
    AdBucketPtr made = CPBuckets(Session()).BuildQueryBucket(folder != 0 ? folder : personal_,
                                                             named, chart ? 1 : 0, query);
    EXPECT_TRUE(made);
    EXPECT_EQ(named, CString(name)) << "the name was taken already";
    return made ? made->GetDbId() : 0;
}

long TreeMovesTest::StoreFolder(const wchar_t *name, long folder) {
    // Unlike StoreQuery, this does not report a changed name, so the stored folder may differ from
    // the name asked for if that was taken.
    CString named = name;
    AdBucketPtr made =
        CPBuckets(Session()).BuildFolderBucket(folder != 0 ? folder : personal_, named);
    EXPECT_TRUE(made);
    return made ? made->GetDbId() : 0;
}

void TreeMovesTest::MasterElsewhere(long id) {
    AdBucketPtr stored = GetBucket(Session(), id);
    ASSERT_TRUE(stored);
    stored->SetMastership(Session()->LookupReplicaByName(lumarc::store::sample::kSecondSite));
    stored->Update();
}

// Emptying deletes the entries, so HTREEITEM values taken before this call must be looked up
// again.
void TreeMovesTest::Refill() {
    Workspace().EmptyTree();
    Workspace().InitTree(Session());
    lumarc::mfc::PumpMessages();
}

HTREEITEM TreeMovesTest::Personal(const std::wstring &path) {
    // "Triage\Open bugs" is opened as the personal label, a backslash and that path; an empty path
    // gives the top folder itself.
    return OpenEntry(path.empty() ? personalLabel_ : personalLabel_ + L"\\" + path);
}

HTREEITEM TreeMovesTest::Public(const std::wstring &path) {
    return OpenEntry(path.empty() ? publicLabel_ : publicLabel_ + L"\\" + path);
}

void TreeMovesTest::Drag(HTREEITEM source, std::initializer_list<HTREEITEM> over) {
    CWkspTree &tree = Workspace();
    ASSERT_NE(source, nullptr);
    tree.EnsureVisible(source);
    ASSERT_TRUE(lumarc::mfc::DragTreeItem(tree.GetSafeHwnd(), source));
    CRect label;
    tree.GetItemRect(source, &label, TRUE);
    // Starting at the source's label means that a drag with an empty `over` is released where it
    // began.
    m_lastPoint = MAKELPARAM(label.CenterPoint().x, label.CenterPoint().y);
    for (HTREEITEM entry : over)
        MoveOver(entry);
    // A fatal failure in MoveOver leaves only that helper, so the drag is still ended here, at the
    // last point reached.
    Release();
}

void TreeMovesTest::MoveOver(HTREEITEM entry) {
    CWkspTree &tree = Workspace();
    ASSERT_NE(entry, nullptr);
    tree.EnsureVisible(entry);
    // TRUE asks for the rectangle of the label alone, so its centre lies on the text and not in
    // the empty part of the row.
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(entry, &label, TRUE));
    m_lastPoint = MAKELPARAM(label.CenterPoint().x, label.CenterPoint().y);
    // Sent rather than posted: the tree has handled this move before the next one is made. The
    // point is kept for Release.
    tree.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, m_lastPoint);
}

void TreeMovesTest::Release() {
    Workspace().SendMessage(WM_LBUTTONUP, 0, m_lastPoint);
    lumarc::mfc::PumpMessages();
}

bool TreeMovesTest::Pick(HTREEITEM entry, UINT command) {
    bool offered = false;
    // The answer is queued before the click that opens the menu. It returns 0, which picks
    // nothing, when the command is not offered, and `offered` carries the result out of the
    // callback.
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        offered = Enabled(request.menu, command);
        return offered ? command : 0u;
    });
    CWkspTree &tree = Workspace();
    tree.EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(tree.GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
    return offered;
}

// Works as Pick does but always answers 0, so the menu closes and no command runs.
bool TreeMovesTest::Offers(HTREEITEM entry, UINT command) {
    bool offered = false;
    m_driver.popupMenuChoices.push_back([&](const lumarc::mfc::PopupMenuRequest &request) {
        offered = Enabled(request.menu, command);
        return 0u;
    });
    CWkspTree &tree = Workspace();
    tree.EnsureVisible(entry);
    EXPECT_TRUE(lumarc::mfc::RightClickTreeItem(tree.GetSafeHwnd(), entry));
    lumarc::mfc::PumpMessages();
    return offered;
}

// Nothing here checks whether the command is enabled, so a test can reach a handler whose command
// the context menu does not offer. The command is posted to the frame and handled while the
// messages are pumped, before this returns.
void TreeMovesTest::HostCommand(HTREEITEM entry, UINT command) {
    CWkspTree &tree = Workspace();
    tree.EnsureVisible(entry);
    // The platform's click does not send the activation a click into the tree window brings.
    tree.SendMessage(WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(Frame().GetSafeHwnd()),
                     MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN));
    EXPECT_TRUE(lumarc::mfc::ClickTreeItem(tree.GetSafeHwnd(), entry));
    ::PostMessageW(Frame().GetSafeHwnd(), WM_COMMAND, command, 0);
    lumarc::mfc::PumpMessages();
}

int TreeMovesTest::ImageOf(HTREEITEM entry) {
    // The control fills both values, and only the image for the unselected state is returned.
    int image = -1;
    int selected = -1;
    Workspace().GetItemImage(entry, image, selected);
    return image;
}

long TreeMovesTest::ParentOf(long id) {
    // atol ignores the line end and gives 0 for empty output, so a missing row reads as parent 0.
    return std::atol(
        Stored("SELECT parent_dbid FROM buckets WHERE dbid = " + std::to_string(id) + ";").c_str());
}

std::string TreeMovesTest::TypeOf(long id) {
    // The raw output with its line end, or an empty text when no item has the id.
    return Stored("SELECT type FROM buckets WHERE dbid = " + std::to_string(id) + ";");
}

int TreeMovesTest::CountNamed(long folder, const std::wstring &name) {
    return std::atoi(Stored("SELECT count(*) FROM buckets WHERE parent_dbid = " +
                            std::to_string(folder) + " AND name = " + Quoted(name) + ";")
                         .c_str());
}

long TreeMovesTest::IdNamed(long folder, const std::wstring &name) {
    // If several items share the name, atol reads only the first row, and the query sets no order;
    // CountNamed tells whether the name is unique.
    return std::atol(Stored("SELECT dbid FROM buckets WHERE parent_dbid = " +
                            std::to_string(folder) + " AND name = " + Quoted(name) + ";")
                         .c_str());
}

} // namespace treemoves_test
