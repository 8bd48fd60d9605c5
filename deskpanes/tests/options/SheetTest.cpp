// The options sheet as the client shows it: its caption and pages, the stored mask after the ways
// a person closes it, whether the session user is mastered here, and the profile cache's reset
// that the client calls with no sheet about.
#include "OptionsFixture.h"

#include "CUserProfileCache.h"
#include "LMBasicOptionsPage.h"
#include "LMOptionsSheet.h"

#include "lumarc/store/SampleInstallation.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/text.h>

#include <vector>

namespace options_test {
namespace {

namespace sample = lumarc::store::sample;
using lumarc::mfc::ClickButton;

using SheetTest = AliceOptionsTest;

// The page classes and tab captions are gathered by walking through the tabs, so both lists also
// fix the order that kPreferencesTab (0) and kGridTab (1) rely on.
TEST_F(SheetTest, TheSheetIsCaptionedActionsOptionsWithItsPagesInOrder) {
    std::vector<std::string> classes;
    std::vector<std::wstring> tabs;
    const INT_PTR answer = Options([&](HWND sheet) {
        EXPECT_EQ(Caption(sheet), L"Actions Options");
        EXPECT_EQ(ActivePage(sheet), "LMPreferencesPage") << "the first tab is on show";
        // FromHandlePermanent finds only a window that already has its C++ object, and the
        // downcast gives null for another class, so the assertion also proves which class the
        // client used for the sheet.
        auto *object = DYNAMIC_DOWNCAST(LMOptionsSheet, CWnd::FromHandlePermanent(sheet));
        ASSERT_NE(object, nullptr);
        for (int i = 0; i < object->GetPageCount(); ++i) {
            ClickTab(sheet, i);
            classes.push_back(ActivePage(sheet));
            tabs.push_back(Caption(CurrentPage(sheet)));
            // Both accessors must give the same page for an index.
            EXPECT_EQ(object->GetPage(i), object->GetOptionsPage(i));
        }
        ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(classes,
              (std::vector<std::string>{"LMPreferencesPage", "LMGridPage", "LMUserProfilePage",
                                        "LMEmailNotificationPage", "LMPrintRecordSetup"}));
    EXPECT_EQ(tabs, (std::vector<std::wstring>{L"Preferences", L"Grid", L"User Profile",
                                               L"E-mail Notification", L"Print Record Setup"}));
}

// The mask has one bit for each page that stored something: 1 for Preferences and 2 for Grid, so
// both together give 3. Merely opening a tab sets nothing, and every showing starts again from an
// empty mask, as the cases run one after another in the same client.
TEST_F(SheetTest, TheStoredMaskNamesThePagesThatStoredDuringTheShowing) {
    const struct {
        const char *what;
        std::function<void(OptionsTest &, HWND)> act;
        INT_PTR answer;
        int mask;
    } cases[] = {
        {"cancelled at once", [](OptionsTest &, HWND sheet) { ClickButton(sheet, IDCANCEL); },
         IDCANCEL, 0},
        {"OK without a change", [](OptionsTest &, HWND sheet) { ClickButton(sheet, IDOK); }, IDOK,
         0},
        {"the grid tab opened, OK without a change",
         [](OptionsTest &, HWND sheet) {
             ClickTab(sheet, kGridTab);
             ClickButton(sheet, IDOK);
         },
         IDOK, 0},
        // Applied first, then the switch put back and OK: the flag of the Apply stays.
        {"Apply, then OK",
         [](OptionsTest &, HWND sheet) {
             // Two clicks bring the switch back to where it started, but Apply has stored the
             // first one in between. The final mask is therefore 1, even though the setting ends
             // as it began.
             ClickButton(CurrentPage(sheet), kUseQueryWizard);
             ClickButton(sheet, ID_APPLY_NOW);
             ClickButton(CurrentPage(sheet), kUseQueryWizard);
             ClickTab(sheet, kGridTab);
             ClickButton(sheet, IDOK);
         },
         IDOK, 1},
        {"preferences and display settings",
         [](OptionsTest &test, HWND sheet) {
             ClickButton(CurrentPage(sheet), kUseQueryWizard);
             ClickTab(sheet, kGridTab);
             // The answer to the inner dialog is queued before the button is pressed, because the
             // press opens that dialog at once and waits for it. The sheet's own action has
             // already been taken from the queue by then.
             test.OnDialog([](HWND dialog) { ClickButton(dialog, IDOK); });
             ClickButton(CurrentPage(sheet), kDisplaySettings);
             ClickButton(sheet, IDOK);
         },
         IDOK, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        int mask = -1;
        EXPECT_EQ(Options([&](HWND sheet) { c.act(*this, sheet); }, &mask), c.answer);
        EXPECT_EQ(mask, c.mask);
        // An action left over would mean that an expected dialog never came up, and it would be
        // run on the first dialog of the next case.
        EXPECT_TRUE(m_driver.dialogActions.empty()) << "every dialog was shown";
    }
    EXPECT_TRUE(Boxes().empty());
}

// Load returns what was stored while the cache is valid. After the reset it falls back to the
// session user's name, e-mail and phone, so values left by someone else cannot show up for the
// current session.
TEST_F(SheetTest, ResettingTheProfileCacheNeedsNoSheet) {
    CUserProfileCache &cache = CUserProfileCache::Instance();
    cache.Store(Session(), L"Someone Else", L"secret", L"else@example.com", L"555");
    CString name, password, email, phone;
    cache.Load(Session(), name, password, email, phone);
    EXPECT_EQ(name, CString(L"Someone Else"));
    LMOptionsSheet::ResetSessionDependentValues();
    EXPECT_FALSE(cache.IsValid());
    cache.Load(Session(), name, password, email, phone);
    EXPECT_EQ(name, Session()->GetSessionUserFullName());
    EXPECT_EQ(email, Session()->GetSessionUserEmail());
    EXPECT_EQ(phone, Session()->GetSessionUserPhone());
}

// Asked on a page of a sheet that is on show.
int MasteredElsewhere(HWND sheet) {
    auto *object = DYNAMIC_DOWNCAST(LMOptionsSheet, CWnd::FromHandlePermanent(sheet));
    // -1 stands for a window that is not an options sheet, which keeps it apart from the real
    // answers 0 and 1.
    return object != nullptr ? object->GetOptionsPage(kGridTab)->IsMasteredElsewhere() : -1;
}

TEST_F(SheetTest, AUserMasteredHereIsNotMasteredElsewhere) {
    int answer = -1;
    Options([&](HWND sheet) {
        // A property page's window is created when its tab is first shown, so the tab is opened
        // before the page is asked.
        ClickTab(sheet, kGridTab);
        answer = MasteredElsewhere(sheet);
        ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(answer, 0);
}

// No logon in SetUp: one test has to move bob's mastership first, and the other brings a session
// of its own.
class MasteredElsewhereTest : public OptionsTest {};

TEST_F(MasteredElsewhereTest, AUserMasteredAtAnotherSiteIsMasteredElsewhere) {
    MasterUserAtOtherSite(sample::kBob.login);
    ASSERT_TRUE(LogOn(sample::kBob.login));
    // What the client itself shows at logon is not the sheet's.
    const size_t boxesAtLogon = Boxes().size();
    int answer = -1;
    Options([&](HWND sheet) {
        ClickTab(sheet, kGridTab);
        answer = MasteredElsewhere(sheet);
        ClickButton(sheet, IDCANCEL);
    });
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Boxes().size(), boxesAtLogon) << "the sheet showed nothing";
}

// The question cannot be answered through a session that has been logged off. The page then shows
// the error and answers 1, the same as for a user mastered at another site, instead of treating
// the user as mastered here.
TEST_F(MasteredElsewhereTest, AFailureIsShownAndCountsAsMasteredElsewhere) {
    AdSessionPtr ended =
        AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                sample::kDatabase, AD_PRIVATE_SESSION, L"");
    AdSessionMgr::UserLogoff(ended);
    // The sheet is built directly, as the menu command would use the client's session and not the
    // ended one.
    LMOptionsSheet sheet;
    sheet.SetSession(ended);
    int answer = -1;
    size_t boxesBefore = 0;
    // Queued before DoModal, which returns only after this action has cancelled the sheet.
    OnDialog([&](HWND window) {
        ClickTab(window, kGridTab);
        // Counted after the tab is open, so that boxes shown while the sheet and page come up are
        // left out and only the question's own box is measured.
        boxesBefore = Boxes().size();
        answer = MasteredElsewhere(window);
        ClickButton(window, IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Boxes().size(), boxesBefore + 1) << "the failure is shown once";
}

} // namespace
} // namespace options_test
