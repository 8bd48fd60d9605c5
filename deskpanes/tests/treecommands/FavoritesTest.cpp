// Favourites and start-up items: the marks set from the context menu (and their refusals), the
// host's query menu filled with the favourites and run from it, and the start-up items run at
// logon, with the list kept whole when the store cannot answer.
#include "TreeCommandsFixture.h"

#include "DeskpanesIds.h"
#include "ItemDocuments.h"
#include "WorkspaceImages.h"

#include "lumarc/store/FaultInjection.h"

#include <AdWorkspaceFunctions.h>

#include <lumarc/mfc/window_manager.h>

#include <gtest/gtest.h>

namespace treecommands_test {
namespace {

// The helpers write marks and start-up lists straight to the store, past the tree. ShowStored then
// has to follow, since it logs on and fills the tree from what is stored.
class FavoritesTest : public TreeCommandsTest {
protected:
    // Marks stored items as favourites the way the store keeps the mark.
    void MarkFavorite(long id) {
        // The favourite bit is added with OR so the item's other subtype bits survive, and nothing
        // reaches the store until Update.
        AdBucketPtr item = GetBucket(Session(), id);
        item->SetSubType(item->GetSubType() | AD_BUCKET_SUBTYPE_FAVORITE);
        item->Update();
    }

    // Writes the user's start-up list.
    void StartUpItems(const std::vector<long> &ids) {
        // The array handed over is the whole new list, in the order given, so ids left out of it
        // are no longer listed.
        CDWordArray list;
        for (long id : ids)
            list.Add(static_cast<DWORD>(id));
        AdBucketMgr(Session()).UpdateStartUpArrayBucket(list);
    }

    // Builds the text StartUpList is compared with: the ids 7 and 9 give "1:7,9\n" and an empty
    // list gives "1:\n". The order of the ids counts.
    std::string Listed(const std::vector<long> &ids) {
        std::string text = std::to_string(1) + ":";
        for (size_t i = 0; i < ids.size(); ++i)
            text += (i ? "," : "") + std::to_string(ids[i]);
        return text + "\n";
    }
};

TEST_F(FavoritesTest, TheFavouriteMarkIsToggledInTheStoreAndShownByTheQueryMenu) {
    ShowStored();
    EXPECT_EQ(OpenQueryMenu(), L"(No favourites)");
    HTREEITEM bugs = Work(L"Bugs");
    // Taken before the command, so the later comparison shows that marking a favourite leaves the
    // entry's picture alone.
    const int image = EntryImage(bugs);

    ASSERT_TRUE(Pick(bugs, L"Add to Query menu"));
    EXPECT_EQ(Favorite(m_items.bugs), "1\n");
    EXPECT_EQ(EntryImage(bugs), image) << "the tree's picture does not change";
    EXPECT_NE(ContextMenu(bugs).find(L"Add to Query menu (checked)"), std::wstring::npos);
    EXPECT_EQ(OpenQueryMenu(), L"&1 Bugs");

    ASSERT_TRUE(Pick(bugs, L"Add to Query menu"));
    EXPECT_EQ(Favorite(m_items.bugs), "0\n");
    EXPECT_EQ(OpenQueryMenu(), L"(No favourites)") << "the host's own text comes back";
}

TEST_F(FavoritesTest, TheQueryMenuListsThirtyFavouritesNumberedWithAmpersandsShownLiterally) {
    // One more than the menu takes, so Q31 must be missing. The third name would sort after every
    // Q name, yet it is expected third, so the menu does not follow the alphabet.
    for (int i = 1; i <= 31; ++i) {
        CString name;
        name.Format(i == 3 ? L"R&D %02d" : L"Q%02d", i);
        MarkFavorite(Query(m_items.work, name));
    }
    ShowStored();
    std::wstring expected;
    for (int i = 1; i <= 30; ++i) {
        CString line;
        // The first nine numbers get an access key, as in "&1 Q01"; from 10 on the number stands
        // without one, as in "10 Q10".
        line.Format(i < 10 ? L"&%d " : L"%d ", i);
        CString name;
        // A single ampersand in a menu text underlines the next letter, so R&D has to be doubled
        // to be shown as it is.
        name.Format(i == 3 ? L"R&&D %02d" : L"Q%02d", i);
        expected += std::wstring(line + name) + (i < 30 ? L"|" : L"");
    }
    EXPECT_EQ(OpenQueryMenu(), expected);
    // Opened again, the menu is rebuilt in place rather than grown.
    EXPECT_EQ(OpenQueryMenu(), expected);
}

TEST_F(FavoritesTest, APickFromTheQueryMenuRunsThatFavourite) {
    const long second = Query(PersonalId(), L"Shared");
    MarkFavorite(m_items.bugs);
    MarkFavorite(second);
    ShowStored();
    // Without an update of the menu there is nothing to run.
    HostCommand(kFirstFavoriteCommand);
    EXPECT_TRUE(Documents(m_app->m_pGridTemplate).empty());

    ASSERT_EQ(OpenQueryMenu(), L"&1 Bugs|&2 Shared");
    // Commands count from zero and the menu from one, so the first command plus 1 runs the entry
    // labelled 2.
    HostCommand(kFirstFavoriteCommand + 1);
    const auto documents = Documents(m_app->m_pGridTemplate);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_NE(std::wstring(documents[0]->GetTitle()).find(L"  (Shared  ("), std::wstring::npos);
    // With two favourites the valid offsets are 0 and 1; offset 5 must be ignored and the document
    // count stays at one.
    HostCommand(kFirstFavoriteCommand + 5);
    EXPECT_EQ(Documents(m_app->m_pGridTemplate).size(), 1u) << "an index beyond the list";
}

// One item lies in the public folder, the other in the user's own folder but is mastered
// elsewhere. The command is sent past the context menu, so the refusal has to come from the
// command itself and not just from leaving it out of the menu.
TEST_F(FavoritesTest, TheFavouriteCommandChangesOnlyTheUsersOwnItemsMasteredHere) {
    const long shared = Query(PublicId(), L"Shared");
    MasterAtOtherSite(m_items.trend);
    ShowStored();
    const struct {
        std::wstring path;
        long id;
    } cases[] = {{PublicLabel() + L"\\Shared", shared}, {WorkPath(L"Trend"), m_items.trend}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        HTREEITEM entry = OpenEntry(c.path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(ContextMenu(entry).find(L"Add to Query menu"), std::wstring::npos);
        // The host's menu reaches the command all the same.
        ASSERT_TRUE(Click(entry));
        FocusTree();
        HostCommand(33136);
        EXPECT_EQ(Favorite(c.id), "0\n");
    }
}

TEST_F(FavoritesTest, RunAtStartupChangesTheListAndThePicture) {
    // Unlike the favourite mark, the start-up entry may be changed for an item mastered at another
    // site, since it goes into the user's own list and not into the item.
    MasterAtOtherSite(m_items.trend);
    ShowStored();
    const struct {
        const wchar_t *name;
        long id;
        int plain;
        int startUp;
    } cases[] = {{L"Bugs", m_items.bugs, 3, 6}, {L"Trend", m_items.trend, 13, 14}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HTREEITEM entry = Work(c.name);
        ASSERT_EQ(EntryImage(entry), c.plain);
        ASSERT_TRUE(Pick(entry, L"Run at Startup"));
        EXPECT_EQ(EntryImage(entry), c.startUp);
        EXPECT_EQ(StartUpList(), Listed({c.id}));
        EXPECT_NE(ContextMenu(entry).find(L"Run at Startup (checked)"), std::wstring::npos);
        // Picking the command again takes the item off, which also leaves an empty list for the
        // next row to start from.
        ASSERT_TRUE(Pick(entry, L"Run at Startup"));
        EXPECT_EQ(EntryImage(entry), c.plain);
        EXPECT_EQ(StartUpList(), Listed({}));
    }
}

TEST_F(FavoritesTest, TheFirstLogonCreatesAnEmptyStartUpList) {
    // The fixture's logon was alice's first.
    EXPECT_EQ(StartUpList(), "1:\n");
    // Other users' lists are in the same table, so bob's is measured as an increase: one more
    // after his first logon, no further one after his second.
    const std::string lists = Stored("SELECT count(*) FROM buckets WHERE type = 1024;");
    ShowStored(L"bob");
    EXPECT_EQ(StartUpList(), "1:\n");
    EXPECT_EQ(std::stoi(Stored("SELECT count(*) FROM buckets WHERE type = 1024;")),
              std::stoi(lists) + 1);
    ShowStored(L"bob");
    EXPECT_EQ(std::stoi(Stored("SELECT count(*) FROM buckets WHERE type = 1024;")),
              std::stoi(lists) + 1)
        << "a list once made is kept";
}

TEST_F(FavoritesTest, StartUpItemsRunQuietlyAtLogonAndDeletedOnesLeaveTheList) {
    const long gone = Query(m_items.work, L"Gone");
    StartUpItems({gone, m_items.bugs, m_items.trend});
    // Deleted after the list was written, so the list names an item that no longer exists when the
    // logon reads it.
    UnbuildBucket(Session(), GetBucket(Session(), gone));
    ShowStored();
    EXPECT_EQ(Documents(m_app->m_pGridTemplate).size(), 1u);
    // The chart cannot run without a chart part: quietly, nothing is asked.
    EXPECT_TRUE(Documents(m_app->m_pChartTemplate).empty());
    EXPECT_TRUE(m_driver.messageBoxes.empty());
    EXPECT_TRUE(m_driver.dialogs.empty());
    EXPECT_NE(deskpanes::FindItemDocument(m_app->m_pGridTemplate, NodeAt(Work(L"Bugs"))), nullptr)
        << "the item the tree shows is the one that ran";
    // Trend opened nothing but still exists, so it keeps its place; the deleted item alone is
    // dropped.
    EXPECT_EQ(StartUpList(), Listed({m_items.bugs, m_items.trend}));
    EXPECT_EQ(EntryImage(Work(L"Bugs")), 6);
}

TEST_F(FavoritesTest, AStoreThatCannotTellNeverLosesAStartUpItem) {
    StartUpItems({m_items.bugs});
    ShowStored();
    // Whichever look-up of the start-up run fails as a busy store would, the item stays listed.
    for (int call = 1; call <= 6; ++call) {
        SCOPED_TRACE(call);
        // Each round makes a different look-up fail, from the first to the sixth, so a loss that
        // depends on where the failure falls is caught.
        lumarc::store::FailOnCall("LoadBucket", call);
        Workspace().RunStartUpQuery();
        // Cleared before the list is read back, so that a fault not yet used up cannot strike the
        // check or the next round.
        lumarc::store::ClearInjectedFaults();
        lumarc::mfc::PumpMessages();
        EXPECT_EQ(StartUpList(), Listed({m_items.bugs}));
    }
}

} // namespace
} // namespace treecommands_test
