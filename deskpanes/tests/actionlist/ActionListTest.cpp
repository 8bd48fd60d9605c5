// The action list itself: what it holds for a record (its legal actions, or every action of its
// type), the mastership it finds, a failure of the store while it fills, the lookups by index,
// kind and object, copies, the popup it fills for the form and the command ids it owns.
#include "ActionListFixture.h"

#include <lumarc/store/testing/StoreTestSupport.h>

#include <AdMetadataFunctions.h>
#include <AdUserDataFunctions.h>

namespace actionlist_test {
namespace {

namespace sample = lumarc::store::sample;

std::vector<std::wstring> LabelsOf(const CActionList &list) {
    std::vector<std::wstring> labels;
    AdActionDefSetPtr actions = list.ActionDefs();
    for (int i = 0; actions && i < actions->GetLength(); ++i)
        labels.push_back(actions->GetItem(i)->GetLabel().GetString());
    return labels;
}

std::vector<std::wstring> TextsOf(CMenu &menu) {
    std::vector<std::wstring> texts;
    for (const MenuEntry &entry : EntriesOf(menu))
        texts.push_back(entry.text);
    return texts;
}

using Labels = std::vector<std::wstring>;

TEST_F(ActionListTest, TheListHoldsTheLegalActionsOrEveryActionOfTheType) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    AdEntityPtr resolved = Record(L"Defect", store.crashDefect);
    CActionList list(Session());
    EXPECT_TRUE(list.IsThisInList(CActionList::Nothing));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetActionDef(0), nullptr);

    list.UpdateList(resolved, 0);
    EXPECT_TRUE(list.IsThisInList(CActionList::LegalActions));
    EXPECT_FALSE(list.IsThisInList(CActionList::AllActions));
    EXPECT_EQ(LabelsOf(list), (Labels{L"Close", L"Reopen", L"modify", L"addresponse"}));
    EXPECT_FALSE(list.GetEntity()) << "a record mastered here is not kept";

    // Every action of the type: the very objects the type hands out, in its order.
    list.UpdateList(resolved, 1);
    EXPECT_TRUE(list.IsThisInList(CActionList::AllActions));
    AdActionDefSetPtr all = GetEntityDef(Session(), L"Defect")->GetActionDefs();
    ASSERT_EQ(list.ActionDefs()->GetLength(), all->GetLength());
    for (int i = 0; i < all->GetLength(); ++i)
        EXPECT_EQ(list.GetActionDef(i), all->GetItem(i)) << i;

    // No record: nothing listed.
    list.UpdateList(nullptr, 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_FALSE(list.ActionDefs());
    EXPECT_TRUE(list.IsThisInList(CActionList::Nothing));
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(ActionListTest, ARecordMasteredElsewhereIsKeptUntilAnotherLacksMastershipToo) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    AdEntityPtr east = Record(L"Defect", store.eastDefect);
    AdEntityPtr eastThread = Record(L"Thread", store.eastThread);
    CActionList list(Session());
    list.UpdateList(east, 0);
    // The actions legal in its state are listed all the same; the menus show the notice.
    EXPECT_EQ(LabelsOf(list),
              (Labels{L"Open", L"modify", L"Duplicate", L"Delete", L"addresponse", L"Escalate"}));
    EXPECT_EQ(list.GetEntity().get(), east.get());

    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    EXPECT_TRUE(list.ConstructPopup(&popup, 1, east));
    EXPECT_EQ(EntriesOf(popup),
              (std::vector<MenuEntry>{{kMastershipCommand, L"Mastership Required", true, false},
                                      {kActionCommandFirst + 5, L"Escalate", false, false}}));

    // A record mastered here ends the mode, but the record kept is still there to be asked for.
    list.UpdateList(Record(L"Defect", store.typoDefect), 0);
    EXPECT_EQ(list.GetEntity().get(), east.get());
    CMenu mastered;
    ASSERT_TRUE(mastered.CreatePopupMenu());
    list.ConstructPopup(&mastered, 0, Record(L"Defect", store.typoDefect));
    EXPECT_NE(EntriesOf(mastered).front().id, kMastershipCommand);

    // No record leaves the mode as it was.
    list.UpdateList(eastThread, 0);
    list.UpdateList(nullptr, 0);
    EXPECT_EQ(list.GetEntity().get(), eastThread.get());
    CMenu still;
    ASSERT_TRUE(still.CreatePopupMenu());
    EXPECT_TRUE(list.ConstructPopup(&still, 0, nullptr));
    EXPECT_EQ(EntriesOf(still),
              (std::vector<MenuEntry>{{kMastershipCommand, L"Mastership Required", true, false}}));
}

TEST_F(ActionListTest, AFailureWhileFillingIsShownOnceAndTheListKeepsWhatItHeld) {
    ASSERT_TRUE(Start());
    AdEntityPtr record = Record(L"Defect", lumarc::store::testing::SampleStore().typoDefect);
    // A list without a session (a form whose document lost its item) can list a type's actions
    // but cannot ask the store which are legal.
    CActionList list(nullptr);
    list.UpdateList(record, 1);
    AdActionDefSetPtr before = list.ActionDefs();
    ASSERT_FALSE(list.IsEmpty());

    list.UpdateList(record, 0);
    ASSERT_EQ(m_driver.messageBoxes.size(), 1u);
    EXPECT_FALSE(m_driver.messageBoxes[0].text.empty());
    EXPECT_EQ(list.ActionDefs().get(), before.get());
    EXPECT_TRUE(list.IsThisInList(CActionList::Nothing));
    EXPECT_FALSE(list.IsEmpty());
}

TEST_F(ActionListTest, ActionsAreFoundByIndexKindAndObject) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    AdEntityDef *defect = GetEntityDef(Session(), L"Defect");
    CActionList list(Session());
    EXPECT_EQ(list.GetActionIndex(AD_ACTION_KIND_MODIFY), -1);
    EXPECT_EQ(list.GetActionIndex(defect->LookupActionDef(L"modify")), -1);

    // Opened: Resolve, modify, Duplicate, addresponse, Escalate.
    list.UpdateList(Record(L"Defect", store.typoDefect), 0);
    struct KindCase {
        AdActionType_t kind;
        int index;
    };
    for (const KindCase &kind :
         {KindCase{AD_ACTION_KIND_CHANGE_STATE, 0}, KindCase{AD_ACTION_KIND_MODIFY, 1},
          KindCase{AD_ACTION_KIND_DUPLICATE, 2}, KindCase{AD_ACTION_KIND_RECORD_SCRIPT, 4},
          KindCase{AD_ACTION_KIND_DELETE, -1}, KindCase{AD_ACTION_KIND_SUBMIT, -1}})
        EXPECT_EQ(list.GetActionIndex(kind.kind), kind.index) << kind.kind;
    EXPECT_EQ(list.GetActionIndex(defect->LookupActionDef(L"addresponse")), 3);
    // Not legal now, so not listed.
    EXPECT_EQ(list.GetActionIndex(defect->LookupActionDef(L"Close")), -1);
    EXPECT_EQ(list.GetActionIndex(static_cast<AdActionDef *>(nullptr)), -1);
    EXPECT_EQ(list.GetActionDef(4), defect->LookupActionDef(L"Escalate"));
    EXPECT_EQ(list.GetActionDef(5), nullptr);
    EXPECT_EQ(list.GetActionDef(-1), nullptr);
}

TEST_F(ActionListTest, ACopyHoldsTheSameAndGoesItsOwnWay) {
    ASSERT_TRUE(Start());
    const sample::SampleInstallation &store = lumarc::store::testing::SampleStore();
    AdEntityPtr east = Record(L"Defect", store.eastDefect);
    CActionList list(Session());
    list.UpdateList(east, 1);
    list.SetActionsPopupNumber(0);

    CActionList copy(list);
    EXPECT_EQ(copy.ActionDefs().get(), list.ActionDefs().get());
    EXPECT_TRUE(copy.IsThisInList(CActionList::AllActions));
    EXPECT_EQ(copy.GetActionsPopupNumber(), 0);
    EXPECT_EQ(copy.GetEntity().get(), east.get());
    // The session came along: the copy can ask for legal actions.
    copy.UpdateList(Record(L"Defect", store.typoDefect), 0);
    EXPECT_TRUE(copy.IsThisInList(CActionList::LegalActions));
    EXPECT_EQ(LabelsOf(copy).size(), 5u);
    EXPECT_TRUE(list.IsThisInList(CActionList::AllActions));
    EXPECT_EQ(list.ActionDefs()->GetLength(), 11);

    CActionList assigned(nullptr);
    assigned = copy;
    EXPECT_EQ(assigned.ActionDefs().get(), copy.ActionDefs().get());
    EXPECT_TRUE(assigned.IsThisInList(CActionList::LegalActions));
    assigned = list;
    EXPECT_EQ(assigned.ActionDefs().get(), list.ActionDefs().get());
    EXPECT_EQ(assigned.GetEntity().get(), east.get());
    EXPECT_TRUE(m_driver.messageBoxes.empty());
}

TEST_F(ActionListTest, ThePopupShowsTheDefaultFirstAndEachLabelOnce) {
    ASSERT_TRUE(Start({{L"Fix & Ship", AD_ACTION_KIND_CHANGE_STATE, L""},
                       {L"Archive", AD_ACTION_KIND_CHANGE_STATE, L"Archive hide_me"},
                       {L"Tidy", AD_ACTION_KIND_MODIFY, L"Tidy Hide_Me"},
                       {L"Triage A", AD_ACTION_KIND_CHANGE_STATE, L"Triage"},
                       {L"Triage B", AD_ACTION_KIND_CHANGE_STATE, L"Triage"},
                       {L"Plain duplicate", AD_ACTION_KIND_DUPLICATE, L""}}));
    AdEntityPtr opened = Record(L"Defect", lumarc::store::testing::SampleStore().typoDefect);
    CActionList list(Session());
    // Opened: Resolve, modify, Duplicate, addresponse, Escalate, Fix & Ship, Archive, Tidy,
    // Triage A, Triage B, Plain duplicate.
    list.UpdateList(opened, 0);

    struct PopupCase {
        int withModify;
        bool withRecord;
        Labels texts;
    };
    const PopupCase cases[] = {
        // The label as it stands (its ampersand marks the access key); a duplicate action shows
        // whether or not it leads to a state; the second "Triage" is left out.
        {0,
         true,
         {L"modify", L"Resolve", L"Duplicate", L"Escalate", L"Fix & Ship", L"Triage",
          L"Plain duplicate"}},
        // The modify pass shows every modify action, the default again and the hidden one too.
        {1,
         true,
         {L"modify", L"modify", L"addresponse", L"Tidy Hide_Me", L"Resolve", L"Duplicate",
          L"Escalate", L"Fix & Ship", L"Triage", L"Plain duplicate"}},
        // Several rows: no record, no default.
        {0,
         false,
         {L"Resolve", L"Duplicate", L"Escalate", L"Fix & Ship", L"Triage", L"Plain duplicate"}},
    };
    for (const PopupCase &popupCase : cases) {
        SCOPED_TRACE(testing::Message() << "with modify " << popupCase.withModify << ", record "
                                        << popupCase.withRecord);
        CMenu popup;
        ASSERT_TRUE(popup.CreatePopupMenu());
        EXPECT_TRUE(list.ConstructPopup(&popup, popupCase.withModify,
                                        popupCase.withRecord ? opened : nullptr));
        EXPECT_EQ(TextsOf(popup), popupCase.texts);
        EXPECT_EQ(popup.GetDefaultItem(0, TRUE), popupCase.withRecord ? 0u : static_cast<UINT>(-1));
        // Every item runs the action it names, and none is greyed.
        for (const MenuEntry &entry : EntriesOf(popup)) {
            ASSERT_TRUE(CActionList::IsValidActionMenuID(entry.id));
            EXPECT_EQ(list.GetActionDef(entry.id - kActionCommandFirst)->GetLabel(),
                      CString(entry.text.c_str()));
            EXPECT_FALSE(entry.greyed);
        }
    }
}

TEST_F(ActionListTest, APopupWithNothingToShowSaysSo) {
    ASSERT_TRUE(Start());
    // A text (the record type of responses) has a modify action only.
    AdEntityPtr text = BuildEntity(Session(), GetEntityDef(Session(), L"Text"));
    ASSERT_EQ(text->SetFieldValue(L"subject", L"al. a response"), CString());
    ASSERT_EQ(text->Validate(), CString());
    ASSERT_EQ(text->Commit(), CString());
    CActionList list(Session());
    CMenu empty;
    ASSERT_TRUE(empty.CreatePopupMenu());
    EXPECT_FALSE(list.ConstructPopup(&empty, 1, text)) << "nothing listed yet";

    list.UpdateList(text, 0);
    CMenu withoutModify;
    ASSERT_TRUE(withoutModify.CreatePopupMenu());
    EXPECT_FALSE(list.ConstructPopup(&withoutModify, 0, nullptr));
    EXPECT_EQ(withoutModify.GetMenuItemCount(), 0u);
    CMenu withDefault;
    ASSERT_TRUE(withDefault.CreatePopupMenu());
    EXPECT_TRUE(list.ConstructPopup(&withDefault, 0, text));
    EXPECT_EQ(TextsOf(withDefault), Labels{L"modify"});
}

TEST_F(ActionListTest, ThePopupOffersNoActionBeyondTheCommandRange) {
    ASSERT_TRUE(Start(ChangeStateSteps(260)));
    CActionList list(Session());
    // Opened: Resolve, modify, Duplicate, addresponse, Escalate, then Step 001 at 5 on.
    list.UpdateList(Record(L"Defect", lumarc::store::testing::SampleStore().typoDefect), 0);
    ASSERT_EQ(list.ActionDefs()->GetLength(), 265);
    CMenu popup;
    ASSERT_TRUE(popup.CreatePopupMenu());
    EXPECT_TRUE(list.ConstructPopup(&popup, 0, nullptr));
    const std::vector<MenuEntry> entries = EntriesOf(popup);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), (MenuEntry{kActionCommandLast, L"Step 251", false, false}));
    for (const MenuEntry &entry : entries)
        EXPECT_TRUE(CActionList::IsValidActionMenuID(entry.id)) << entry.id;
}

TEST(ActionMenuIds, OnlyTheLowSixteenBitsCountAndOnlyTheActionRange) {
    struct IdCase {
        unsigned int id;
        bool valid;
    };
    const IdCase cases[] = {
        {33600, false},
        {33601, true},
        {33856, true},
        {33857, false},
        {kMastershipCommand, false},
        {0x10000u | 33601u, true},
        {0xFFFF0000u | 33856u, true},
        {0x10000u | 33600u, false},
        {0, false},
    };
    for (const IdCase &idCase : cases)
        EXPECT_EQ(CActionList::IsValidActionMenuID(idCase.id) != 0, idCase.valid) << idCase.id;
}

} // namespace
} // namespace actionlist_test
