// The Preferences page as a person uses it: the query-wizard switch in the registry store (read
// back with the sqlite3 shell and by the workspace pane's own reader), the SQL-pane switch in the
// user's preference item with the public item as the default (read back from the sample database
// with the sqlite3 shell), a user mastered at another site, a failed write, and the page's help.
#include "OptionsFixture.h"

#include "CUtils.h"

#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdBucket.h>
#include <AdBucketMgr.h>
#include <AdWorkspaceFunctions.h>
#include <CPRegistry.h>
#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <string>

namespace options_test {
namespace {

namespace sample = lumarc::store::sample;
using lumarc::mfc::ClickButton;
using lumarc::mfc::PressKey;

class PreferencesTest : public AliceOptionsTest {
protected:
    // The user id as text, to build the owner column of the lines StoredViewPreferences returns.
    std::string Alice() { return std::to_string(Session()->GetSessionUserId()); }
};

// An absent value counts as on, and pressing OK on an unchanged page must not turn that default
// into a stored one. The registry value, the mask and the preference items are each checked for
// this.
TEST_F(PreferencesTest, TheWizardSwitchIsOnWithoutASettingAndAnUnchangedOkWritesNothing) {
    ASSERT_EQ(StoredWizardSetting(), "");
    bool shownChecked = false;
    int mask = -1;
    Options(
        [&](HWND sheet) {
            shownChecked = Checked(CurrentPage(sheet), kUseQueryWizard);
            ClickButton(sheet, IDOK);
        },
        &mask);
    EXPECT_TRUE(shownChecked);
    EXPECT_EQ(StoredWizardSetting(), "");
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(StoredViewPreferences(), "") << "no preference item is made by a look";
}

TEST_F(PreferencesTest, UntickingTheWizardWritesZeroAndFlagsThePage) {
    // The box starts ticked because nothing is stored, so one click unticks it and OK writes 0.
    // The mask value 1 is the Preferences page's flag.
    int mask = -1;
    bool applyOffered = false;
    Options(
        [&](HWND sheet) {
            ClickButton(CurrentPage(sheet), kUseQueryWizard);
            applyOffered = Usable(sheet, ID_APPLY_NOW);
            ClickButton(sheet, IDOK);
        },
        &mask);
    EXPECT_TRUE(applyOffered) << "a click marks the page modified";
    EXPECT_EQ(StoredWizardSetting(), "00000000");
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(CUtils::UserQueryWizard(), 0u) << "the workspace pane reads the same setting";

    // Shown as stored the next time; ticked again, it is written as 1.
    bool shownChecked = true;
    // The second showing begins from the stored 0. The same click now ticks the box, which writes
    // an explicit 1 instead of removing the value.
    Options(
        [&](HWND sheet) {
            shownChecked = Checked(CurrentPage(sheet), kUseQueryWizard);
            ClickButton(CurrentPage(sheet), kUseQueryWizard);
            ClickButton(sheet, IDOK);
        },
        &mask);
    EXPECT_FALSE(shownChecked);
    EXPECT_EQ(StoredWizardSetting(), "01000000");
    EXPECT_EQ(mask, 1);
}

// The user's own item wins whenever there is one, even to switch the pane off: public "1" with own
// "0" shows unticked. The text counts as a number and anything but zero ticks the box, so "7",
// "-2" and " 3 " do, while "yes", "abc" and the empty string count as zero. With neither item the
// box is unticked.
TEST_F(PreferencesTest, TheSqlPaneSwitchShowsTheNumberOfTheUsersItemOrElseThePublicOne) {
    const struct {
        const wchar_t *publicText; // null: no public item
        const wchar_t *ownText;    // null: no item of alice's own
        bool checked;
    } cases[] = {
        {nullptr, nullptr, false}, {L"0", nullptr, false},   {L"1", nullptr, true},
        {L"7", nullptr, true},     {L"-2", nullptr, true},   {L"yes", nullptr, false},
        {L"", nullptr, false},     {L" 3 ", nullptr, true},  {L"1", L"0", false},
        {L"0", L"1", true},        {nullptr, L"abc", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(lumarc::text::ToUtf8(std::wstring(c.publicText ? c.publicText : L"(none)") +
                                          L" / " + (c.ownText ? c.ownText : L"(none)")));
        // Each case starts with no preference items.
        AdBucketMgr items(Session());
        // The lookup yields one item at a time, so it is repeated until it returns null. Public
        // items (owner 0) are removed through the administrator's session, alice's through her
        // own.
        for (long owner : {0L, Session()->GetSessionUserId()})
            while (AdBucketPtr item = items.GetUserPrefereceBucket(nullptr, owner, 4))
                UnbuildBucket(owner == 0 ? Administrator() : Session(), item);
        if (c.publicText != nullptr)
            MakePublicViewPreference(c.publicText);
        if (c.ownText != nullptr) {
            ASSERT_TRUE(BuildBucketString(Session(), Session()->GetSessionUserId(), L"ViewPref",
                                          AD_BUCKET_TYPE_PREFERENCE, 4, AdBucketPtr(), nullptr,
                                          c.ownText));
        }
        // Starting from the opposite of the expected value makes the case fail if the sheet never
        // opens and the callback never runs.
        bool checked = !c.checked;
        Options([&](HWND sheet) {
            checked = Checked(CurrentPage(sheet), kViewSqlPane);
            EXPECT_TRUE(Usable(CurrentPage(sheet), kViewSqlPane));
            ClickButton(sheet, IDCANCEL);
        });
        EXPECT_EQ(checked, c.checked);
    }
}

// A user's change never touches the public item. With the public text at "0" the box shows
// unticked, the click ticks it, and OK creates an item owned by alice with "1".
TEST_F(PreferencesTest, ChangingThePublicDefaultMakesTheUsersOwnItemAndLeavesThePublicOne) {
    MakePublicViewPreference(L"0");
    int mask = -1;
    Options(
        [&](HWND sheet) {
            ClickButton(CurrentPage(sheet), kViewSqlPane);
            ClickButton(sheet, IDOK);
        },
        &mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(StoredViewPreferences(), "0|ViewPref|0\n" + Alice() + "|ViewPref|1");
    EXPECT_EQ(StoredWizardSetting(), "") << "the wizard switch was not touched";

    // Changed again: the same item is rewritten, no second one is made.
    Options(
        [&](HWND sheet) {
            // Ticked although the public item still says 0, since alice's own item now decides.
            EXPECT_TRUE(Checked(CurrentPage(sheet), kViewSqlPane));
            ClickButton(CurrentPage(sheet), kViewSqlPane);
            ClickButton(sheet, IDOK);
        },
        &mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(StoredViewPreferences(), "0|ViewPref|0\n" + Alice() + "|ViewPref|0");
    EXPECT_TRUE(Boxes().empty());
}

// The two cases cover both ways of writing: without an item of her own alice's change goes through
// CreateBucket, with one it goes through UpdateBucket. In either case the failure must keep the
// sheet open, return to the page concerned and leave the stored items as they were.
TEST_F(PreferencesTest, AFailedItemWriteIsShownAndTheSheetStaysOnThePage) {
    const struct {
        const char *fault;
        const wchar_t *ownText; // the item alice already has, or null
    } cases[] = {{"CreateBucket", nullptr}, {"UpdateBucket", L"0"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        AdBucketMgr items(Session());
        // The loop clears whatever alice owns, so that the first case really has to create an item
        // and the second has exactly the one built below.
        while (AdBucketPtr item =
                   items.GetUserPrefereceBucket(nullptr, Session()->GetSessionUserId(), 4))
            UnbuildBucket(Session(), item);
        if (c.ownText != nullptr) {
            ASSERT_TRUE(BuildBucketString(Session(), Session()->GetSessionUserId(), L"ViewPref",
                                          AD_BUCKET_TYPE_PREFERENCE, 4, AdBucketPtr(), nullptr,
                                          c.ownText));
        }
        const std::string before = StoredViewPreferences();
        // Message boxes add up over the cases, so the count is taken here and the failure is
        // expected to add exactly one.
        const size_t boxes = Boxes().size();
        int mask = -1;
        const INT_PTR answer = Options(
            [&](HWND sheet) {
                ClickButton(CurrentPage(sheet), kViewSqlPane);
                ClickButton(CurrentPage(sheet), kUseQueryWizard);
                // Leaving the Preferences page first makes the later ActivePage check meaningful:
                // the failed OK has to bring that page back.
                ClickTab(sheet, kGridTab);
                // Armed right before OK, so that the item writes that set up the case cannot use
                // up the fault.
                lumarc::store::FailOnCall(c.fault, 1);
                ClickButton(sheet, IDOK);
                ASSERT_TRUE(::IsWindow(sheet)) << "the sheet stays open";
                EXPECT_EQ(ActivePage(sheet), "LMPreferencesPage");
                EXPECT_EQ(Boxes().size(), boxes + 1);
                EXPECT_EQ(StoredViewPreferences(), before);
                // The wizard switch was written before the failure and stays written.
                EXPECT_EQ(StoredWizardSetting(), "00000000");
                // Cancel ends the sheet but does not undo the wizard value, which is why the mask
                // is still 1 with the answer IDCANCEL.
                ClickButton(sheet, IDCANCEL);
            },
            &mask);
        EXPECT_EQ(answer, IDCANCEL);
        EXPECT_EQ(mask, 1) << "the wizard part stored";
        EXPECT_EQ(StoredViewPreferences(), before);
        // Put the wizard back for the next case.
        CPRegistry settings;
        settings.PushDirectory(L"Workspace");
        // The click in the next case toggles the box. Left at 0, it would tick the box and write
        // 1, and the check for "00000000" would fail.
        ASSERT_TRUE(settings.SetValue(L"UserQueryWizard", DWORD{1}, CPRegistry::Replace));
    }
}

// The calls are cleared on each pass, so the count of one belongs to the tab under test; both tabs
// lead to the same topic.
TEST_F(PreferencesTest, F1OnEitherPageShowsTheDefaultTopic) {
    for (int tab : {kPreferencesTab, kGridTab}) {
        SCOPED_TRACE(tab);
        m_driver.helpCalls.clear();
        Options([&](HWND sheet) {
            ClickTab(sheet, tab);
            // The key goes to the page's first child control, so the help request starts from
            // inside the page and not from the sheet's own buttons.
            HWND first = ::GetWindow(CurrentPage(sheet), GW_CHILD);
            ::SetFocus(first);
            PressKey(first, VK_F1);
            ClickButton(sheet, IDCANCEL);
        });
        ASSERT_EQ(m_driver.helpCalls.size(), 1u);
        EXPECT_EQ(m_driver.helpCalls[0].file, L"lm_native_client/default_topic.htm");
    }
}

// Based on OptionsTest and not on AliceOptionsTest, because the user's mastership has to be moved
// before the client logs on.
class MasteredElsewherePreferencesTest : public OptionsTest {};

TEST_F(MasteredElsewherePreferencesTest, TheSqlPaneIsLockedButTheWizardSwitchStillWorks) {
    MasterUserAtOtherSite(sample::kBob.login);
    ASSERT_TRUE(LogOn(sample::kBob.login));
    // What the client itself shows at logon is not the sheet's.
    const size_t boxesAtLogon = Boxes().size();
    int mask = -1;
    Options(
        [&](HWND sheet) {
            HWND page = CurrentPage(sheet);
            EXPECT_FALSE(Usable(page, kViewSqlPane));
            EXPECT_TRUE(Usable(page, kUseQueryWizard));
            ClickButton(page, kUseQueryWizard);
            ClickButton(sheet, IDOK);
        },
        &mask);
    // The wizard switch alone is enough to set the page's flag; no preference item is written for
    // bob.
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(StoredWizardSetting(), "00000000");
    EXPECT_EQ(StoredViewPreferences(), "");
    EXPECT_EQ(Boxes().size(), boxesAtLogon) << "the sheet showed nothing";
}

} // namespace
} // namespace options_test
