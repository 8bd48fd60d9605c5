// The Actions popup of the record form's menu resources as the framework updates it before it is
// shown: the placeholder replaced by the record's actions (numbered, escaped, the default first
// and bold with a separator after it), by the mastership notice, and put back when there is
// nothing to offer.
#include "ActionListFixture.h"
#include "DeskpanesIds.h"

#include <lumarc/mfc/cmd_ui.h>
#include <lumarc/mfc/message_map.h>
#include <lumarc/mfc/user_actions.h>

#include <lumarc/store/testing/StoreTestSupport.h>

#include <algorithm>
#include <functional>

namespace actionlist_test {
namespace {

namespace sample = lumarc::store::sample;

// Plays the record form view's part in the menu update: the list refilled for the record shown
// (every action of its type while several rows are selected) and the action items rebuilt; the
// placeholder greyed when the rebuild leaves it to its caller.
class ActionsMenuOwner : public CCmdTarget {
public:
    explicit ActionsMenuOwner(AdSessionPtr session) : list(session) {}

    CActionList list;
    AdEntityPtr record;
    bool severalRows = false;
    int updates = 0;

protected:
    void OnUpdateAction(CCmdUI *pCmdUI) {
        ++updates;
        list.UpdateList(record, severalRows ? 1 : 0);
        list.UpdateMenu(pCmdUI, severalRows ? AdEntityPtr() : record);
        if (!pCmdUI->m_bEnableChanged)
            pCmdUI->Enable(FALSE);
    }
    void OnAction(UINT) {}

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ActionsMenuOwner, CCmdTarget)
ON_COMMAND_RANGE(kActionCommandFirst, kActionCommandLast, OnAction)
ON_COMMAND_RANGE(kMastershipCommand, kMastershipCommand, OnAction)
ON_UPDATE_COMMAND_UI_RANGE(kActionCommandFirst, kActionCommandLast, OnUpdateAction)
ON_UPDATE_COMMAND_UI(kMastershipCommand, OnUpdateAction)
END_MESSAGE_MAP()

MenuEntry ActionItem(int index, const wchar_t *text) {
    return {kActionCommandFirst + static_cast<UINT>(index), text, false, false};
}
MenuEntry DefaultActionItem(int index, const wchar_t *text) {
    return {kActionCommandFirst + static_cast<UINT>(index), text, false, true};
}
MenuEntry Separator() { return {0, L"", false, false}; }
MenuEntry Notice() { return {kMastershipCommand, L"Mastership Required", true, false}; }
MenuEntry Placeholder() { return {kActionCommandFirst, L"<Action List>", true, false}; }

class ActionMenuTest : public ActionListTest {
protected:
    void SetUp() override {
        ActionListTest::SetUp();
        ASSERT_TRUE(m_bar.LoadMenu(IDR_RECORDFORM_MENU));
        ASSERT_NE(Actions(), nullptr);
        m_resource = EntriesOf(*Actions());
    }

    // The menu bar's Actions popup.
    CMenu *Actions() { return m_bar.GetSubMenu(1); }
    // Where the action items start: the placeholder's place in the resource.
    int FirstActionPosition() const { return static_cast<int>(m_resource.size()) - 1; }

    // Updates the Actions popup as the frame does before showing it, and answers the items from
    // the placeholder's place on. The items above stay as the resource has them.
    std::vector<MenuEntry> Update(ActionsMenuOwner &owner) {
        const int updates = owner.updates;
        lumarc::mfc::UpdateMenuPopup(&owner, Actions(), TRUE);
        EXPECT_EQ(owner.updates, updates + 1) << "the action items are rebuilt once an update";
        std::vector<MenuEntry> entries = EntriesOf(*Actions());
        for (int position = 0; position < FirstActionPosition(); ++position) {
            EXPECT_EQ(entries.at(static_cast<size_t>(position)).id,
                      m_resource[static_cast<size_t>(position)].id)
                << position;
        }
        return EntriesFrom(*Actions(), FirstActionPosition());
    }

    CMenu m_bar;
    std::vector<MenuEntry> m_resource;
};

TEST_F(ActionMenuTest, BothMenuResourcesEndTheirActionsPopupInTheGreyedPlaceholder) {
    EXPECT_EQ(m_resource.back(), Placeholder());
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(m_bar.GetSafeHmenu(), L"Edit Record"),
              static_cast<UINT>(ID_EDIT_MODIFY_ENTITY));
    CMenu context;
    ASSERT_TRUE(context.LoadMenu(IDR_RECORDFORM_POPUP));
    CMenu *popup = context.GetSubMenu(0);
    ASSERT_NE(popup, nullptr);
    CMenu *actions = nullptr;
    for (int position = 0; position < static_cast<int>(popup->GetMenuItemCount()); ++position) {
        CString text;
        popup->GetMenuString(static_cast<UINT>(position), text, MF_BYPOSITION);
        if (text == L"&Actions")
            actions = popup->GetSubMenu(position);
    }
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(EntriesOf(*actions).back(), Placeholder());
}

struct StateCase {
    const char *name;
    // The record the form shows.
    std::function<AdEntityPtr()> record;
    bool severalRows;
    std::vector<MenuEntry> expected;
};

TEST_F(ActionMenuTest, TheActionItemsAreTheRecordsActionsInEachState) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    auto defect = [this](const std::wstring &id) {
        return [this, id] { return Record(L"Defect", id); };
    };
    // The numbers are the actions' places in the list (the legal actions in the schema's order);
    // the default action (the first modify action) comes first, bold, with a separator after it,
    // and again in the pass over the modify actions.
    const StateCase cases[] = {
        {"Submitted",
         [this] { return NewDefect(); },
         false,
         {DefaultActionItem(1, L"&2 modify"), Separator(), ActionItem(1, L"&2 modify"),
          ActionItem(4, L"&5 addresponse"), ActionItem(0, L"&1 Open"),
          ActionItem(2, L"&3 Duplicate"), ActionItem(3, L"&4 Delete"),
          ActionItem(5, L"&6 Escalate")}},
        {"Opened",
         defect(store.typoDefect),
         false,
         {DefaultActionItem(1, L"&2 modify"), Separator(), ActionItem(1, L"&2 modify"),
          ActionItem(3, L"&4 addresponse"), ActionItem(0, L"&1 Resolve"),
          ActionItem(2, L"&3 Duplicate"), ActionItem(4, L"&5 Escalate")}},
        {"Resolved",
         defect(store.crashDefect),
         false,
         {DefaultActionItem(2, L"&3 modify"), Separator(), ActionItem(2, L"&3 modify"),
          ActionItem(3, L"&4 addresponse"), ActionItem(0, L"&1 Close"),
          ActionItem(1, L"&2 Reopen")}},
        {"Closed",
         [this] {
             return NewDefect({L"Open", L"Resolve", L"Close"});
         },
         false,
         {DefaultActionItem(1, L"&2 modify"), Separator(), ActionItem(1, L"&2 modify"),
          ActionItem(2, L"&3 addresponse"), ActionItem(0, L"&1 Reopen")}},
        {"Duplicate",
         defect(store.duplicateDefect),
         false,
         {DefaultActionItem(0, L"&1 modify"), Separator(), ActionItem(0, L"&1 modify"),
          ActionItem(2, L"&3 addresponse"), ActionItem(1, L"&2 Unduplicate")}},
        // Mastered at EAST: only the record script beside the greyed notice.
        {"Submitted at EAST",
         defect(store.eastDefect),
         false,
         {Notice(), ActionItem(5, L"&6 Escalate")}},
        {"Open thread",
         [this, &store] { return Record(L"Thread", store.openThread); },
         false,
         {DefaultActionItem(0, L"&1 Modify"), Separator(), ActionItem(0, L"&1 Modify"),
          ActionItem(1, L"&2 addresponse"), ActionItem(2, L"&3 Close"),
          ActionItem(3, L"&4 Delete")}},
        // Several rows: every action of the type, no default; the submit action never shows, the
        // ninth action takes the access key 9 and the tenth is numbered without one.
        {"Several rows",
         defect(store.typoDefect),
         true,
         {ActionItem(5, L"&6 modify"), ActionItem(9, L"10 addresponse"), ActionItem(1, L"&2 Open"),
          ActionItem(2, L"&3 Resolve"), ActionItem(3, L"&4 Close"), ActionItem(4, L"&5 Reopen"),
          ActionItem(6, L"&7 Duplicate"), ActionItem(7, L"&8 Unduplicate"),
          ActionItem(8, L"&9 Delete"), ActionItem(10, L"11 Escalate")}},
    };
    for (const StateCase &state : cases) {
        SCOPED_TRACE(state.name);
        m_bar.DestroyMenu();
        ASSERT_TRUE(m_bar.LoadMenu(IDR_RECORDFORM_MENU));
        ActionsMenuOwner owner(Session());
        owner.record = state.record();
        ASSERT_TRUE(owner.record);
        owner.severalRows = state.severalRows;
        EXPECT_EQ(Update(owner), state.expected);
        // The default item is the menu's default, found by position as the framework draws it.
        const auto defaultEntry =
            std::find_if(state.expected.begin(), state.expected.end(),
                         [](const MenuEntry &entry) { return entry.isDefault; });
        const UINT expectedDefault =
            defaultEntry == state.expected.end()
                ? static_cast<UINT>(-1)
                : static_cast<UINT>(FirstActionPosition() +
                                    (defaultEntry - state.expected.begin()));
        EXPECT_EQ(Actions()->GetDefaultItem(0, TRUE), expectedDefault);
    }
}

TEST_F(ActionMenuTest, EachUpdateReplacesTheItemsOfTheRecordShownBefore) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    ActionsMenuOwner owner(Session());

    // The first update of an empty list leaves the placeholder as the resource has it, and
    // keeps its text for later.
    EXPECT_EQ(Update(owner), std::vector<MenuEntry>{Placeholder()});
    EXPECT_EQ(CActionList::m_strOriginal, CString(L"<Action List>"));

    owner.record = Record(L"Defect", store.crashDefect);
    EXPECT_EQ(Update(owner).size(), 6u);
    owner.record = Record(L"Defect", store.eastDefect);
    EXPECT_EQ(Update(owner), (std::vector<MenuEntry>{Notice(), ActionItem(5, L"&6 Escalate")}));
    // A mastered record again: the notice goes with the other items of the record before.
    owner.record = Record(L"Defect", store.typoDefect);
    EXPECT_EQ(Update(owner),
              (std::vector<MenuEntry>{DefaultActionItem(1, L"&2 modify"), Separator(),
                                      ActionItem(1, L"&2 modify"), ActionItem(3, L"&4 addresponse"),
                                      ActionItem(0, L"&1 Resolve"), ActionItem(2, L"&3 Duplicate"),
                                      ActionItem(4, L"&5 Escalate")}));
    // Nothing to offer: the placeholder is back, greyed, and the popup is the resource's again.
    owner.record = nullptr;
    EXPECT_EQ(Update(owner), std::vector<MenuEntry>{Placeholder()});
    const std::vector<MenuEntry> back = EntriesOf(*Actions());
    ASSERT_EQ(back.size(), m_resource.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].id, m_resource[i].id) << i;
        EXPECT_EQ(back[i].text, m_resource[i].text) << i;
    }
    owner.record = Record(L"Defect", store.crashDefect);
    EXPECT_EQ(Update(owner).front(), DefaultActionItem(2, L"&3 modify"));
}

TEST_F(ActionMenuTest, AFirstRecordWithoutMastershipLeavesThePlaceholderForLater) {
    ASSERT_TRUE(Start());
    ActionsMenuOwner owner(Session());
    owner.record = Record(L"Defect", lumarc::store::testing::SampleStore().eastDefect);
    EXPECT_EQ(Update(owner), (std::vector<MenuEntry>{Notice(), ActionItem(5, L"&6 Escalate")}));
    owner.record = Record(L"Defect", lumarc::store::testing::SampleStore().typoDefect);
    EXPECT_EQ(Update(owner).front(), DefaultActionItem(1, L"&2 modify"));
    // A null record leaves the mastership as the last record had it: here, mastered.
    owner.record = nullptr;
    EXPECT_EQ(Update(owner), std::vector<MenuEntry>{Placeholder()});
}

TEST_F(ActionMenuTest, TheUpdateLoopGoesOnAfterTheRebuiltItems) {
    ASSERT_TRUE(Start());
    // The placeholder with an item after it, as a host may add its own below the actions.
    CMenu *actions = Actions();
    actions->AppendMenu(MF_STRING, ID_VIEW_HISTORY, L"History again");
    ActionsMenuOwner owner(Session());
    owner.record = Record(L"Defect", lumarc::store::testing::SampleStore().crashDefect);
    lumarc::mfc::UpdateMenuPopup(&owner, actions, TRUE);
    EXPECT_EQ(owner.updates, 1);
    const std::vector<MenuEntry> entries = EntriesFrom(*actions, FirstActionPosition());
    ASSERT_EQ(entries.size(), 7u);
    EXPECT_EQ(entries[5], ActionItem(1, L"&2 Reopen"));
    // The host's item was updated in its turn: without a handler the framework greys it.
    EXPECT_EQ(entries[6].id, static_cast<UINT>(ID_VIEW_HISTORY));
    EXPECT_TRUE(entries[6].greyed);
    // No action item was greyed by the update of the item the rebuild started from.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_FALSE(entries[i].greyed) << i;
}

TEST_F(ActionMenuTest, WithoutNumberingTheLabelsStandAlone) {
    ASSERT_TRUE(Start({{L"Fix & Ship", AD_ACTION_KIND_CHANGE_STATE, L""}}));
    ActionsMenuOwner owner(Session());
    owner.list.SetActionsPopupNumber(0);
    // Resolved: Close, Reopen, modify, addresponse, Fix & Ship.
    owner.record = Record(L"Defect", lumarc::store::testing::SampleStore().crashDefect);
    EXPECT_EQ(Update(owner),
              (std::vector<MenuEntry>{DefaultActionItem(2, L"modify"), Separator(),
                                      ActionItem(2, L"modify"), ActionItem(3, L"addresponse"),
                                      ActionItem(0, L"Close"), ActionItem(1, L"Reopen"),
                                      ActionItem(4, L"Fix && Ship")}));
}

// Actions the sample schema lacks: an ampersand in a label, HIDE_ME in any case, two change-state
// actions labelled alike, a duplicate action that leads to no state.
const std::vector<NewAction> kUnusualActions = {
    {L"Fix & Ship", AD_ACTION_KIND_CHANGE_STATE, L""},
    {L"Archive", AD_ACTION_KIND_CHANGE_STATE, L"Archive hide_me"},
    {L"Tidy", AD_ACTION_KIND_MODIFY, L"Tidy Hide_Me"},
    {L"Quiet script", AD_ACTION_KIND_RECORD_SCRIPT, L"HIDE_ME script"},
    {L"Triage A", AD_ACTION_KIND_CHANGE_STATE, L"Triage"},
    {L"Triage B", AD_ACTION_KIND_CHANGE_STATE, L"Triage"},
    {L"Plain duplicate", AD_ACTION_KIND_DUPLICATE, L""},
};

TEST_F(ActionMenuTest, UnusualLabelsInTheHostMenu) {
    ASSERT_TRUE(Start(kUnusualActions));
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    ActionsMenuOwner owner(Session());
    // Opened: Resolve, modify, Duplicate, addresponse, Escalate, then the added actions (5-11).
    owner.record = Record(L"Defect", store.typoDefect);
    const std::vector<MenuEntry> entries = Update(owner);
    EXPECT_EQ(entries,
              (std::vector<MenuEntry>{
                  DefaultActionItem(1, L"&2 modify"), Separator(), ActionItem(1, L"&2 modify"),
                  ActionItem(3, L"&4 addresponse"), ActionItem(7, L"&8 Tidy Hide_Me"),
                  ActionItem(0, L"&1 Resolve"), ActionItem(2, L"&3 Duplicate"),
                  ActionItem(4, L"&5 Escalate"), ActionItem(5, L"&6 Fix && Ship"),
                  ActionItem(9, L"10 Triage"), ActionItem(10, L"11 Triage")}));
    // A person reads the doubled ampersand as one.
    EXPECT_EQ(lumarc::mfc::MenuCommandByText(Actions()->GetSafeHmenu(), L"6 Fix & Ship"),
              kActionCommandFirst + 5);

    // Without mastership the hidden record script stays hidden too.
    owner.record = Record(L"Defect", store.eastDefect);
    EXPECT_EQ(Update(owner), (std::vector<MenuEntry>{Notice(), ActionItem(5, L"&6 Escalate")}));
}

TEST_F(ActionMenuTest, MoreActionsThanCommandsShowTheFirstTwoHundredFiftySix) {
    ASSERT_TRUE(Start(ChangeStateSteps(260)));
    ActionsMenuOwner owner(Session());
    // Opened: Resolve, modify, Duplicate, addresponse, Escalate, then Step 001 ... at 5 on.
    owner.record = Record(L"Defect", lumarc::store::testing::SampleStore().typoDefect);
    const std::vector<MenuEntry> entries = Update(owner);
    // The default, its separator, and 255 more items: 256 actions shown.
    ASSERT_EQ(entries.size(), 257u);
    EXPECT_EQ(entries.back(), ActionItem(254, L"255 Step 250"));
    for (const MenuEntry &entry : entries) {
        if (entry.id != 0) {
            EXPECT_TRUE(CActionList::IsValidActionMenuID(entry.id)) << entry.id;
        }
    }
}

} // namespace
} // namespace actionlist_test
