// The Grid page as a person uses it: each button's kit dialog cancelled or confirmed, with or
// without its save-as-default option; the kit's defaults read back through a fresh properties
// object and counted in the registry store with the sqlite3 shell; the stored mask's grid bit.
#include "OptionsFixture.h"

#include <lumarc/grid/dialogs.h>
#include <lumarc/grid/properties.h>
#include <lumarc/mfc/user_actions.h>
#include <testing/test_support.h>

#include <string>

namespace options_test {
namespace {

using lumarc::mfc::ClickButton;
using lumarc::mfc::TypeText;

class GridPageTest : public AliceOptionsTest {
protected:
    // Opens the sheet, presses the grid page's button, lets `inDialog` answer the kit's dialog
    // and closes the sheet with OK; the client's stored mask.
    int PressOnGridPage(int button, const std::function<void(HWND dialog)> &inDialog) {
        int mask = -1;
        UINT shownTemplate = 0;
        EXPECT_EQ(Options(
                      [&](HWND sheet) {
                          ClickTab(sheet, kGridTab);
                          m_driver.dialogActions.push_back(
                              [&](const lumarc::mfc::DialogRequest &request) {
                                  shownTemplate = request.templateId;
                                  inDialog(request.dialog);
                              });
                          ClickButton(CurrentPage(sheet), button);
                          ClickButton(sheet, IDOK);
                      },
                      &mask),
                  IDOK);
        const UINT expected = button == kDisplaySettings ? GX_IDD_DISPLAYPROPERTIES
                              : button == kPageSetup     ? GX_IDD_PRINTPROPERTIES
                                                         : GX_IDD_HEADERFOOTER;
        EXPECT_EQ(shownTemplate, expected);
        return mask;
    }
    // The kit's saved properties (false when none were saved).
    static bool SavedDefaults(CGXProperties &saved) { return saved.ReadProfile() != FALSE; }
    // The values the registry store holds in the kit's "Properties" section.
    static std::string SavedValueCount() {
        auto result = lumarc::testing::RunProcess(
            {"sqlite3", "-readonly", lumarc::testing::TestHome() + "/registry.db",
             "SELECT count(*) FROM value v JOIN key k ON k.id = v.key_id "
             "WHERE k.name = 'Properties';"});
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_F(GridPageTest, CancellingAnyDialogWritesNothingAndFlagsNothing) {
    for (int button : {kDisplaySettings, kPageSetup, kHeadersFooters}) {
        SCOPED_TRACE(button);
        const int mask = PressOnGridPage(button, [](HWND dialog) {
            EXPECT_EQ(::IsDlgButtonChecked(dialog, GX_IDC_SAVEDEFAULT), BST_CHECKED)
                << "saving as default is offered on";
            ClickButton(dialog, IDCANCEL);
        });
        EXPECT_EQ(mask, 0);
        CGXProperties saved;
        EXPECT_FALSE(SavedDefaults(saved));
        EXPECT_EQ(SavedValueCount(), "0\n");
    }
}

TEST_F(GridPageTest, PageSetupAndHeadersFootersSaveTheKitsDefaultsWithoutTheGridFlag) {
    int mask = PressOnGridPage(kPageSetup, [](HWND dialog) {
        ClickButton(dialog, GX_IDC_CENTERHORZ);
        TypeText(::GetDlgItem(dialog, GX_IDC_MARGINLEFT), L"144");
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(mask, 0);
    CGXProperties saved;
    ASSERT_TRUE(SavedDefaults(saved));
    int top = 0, left = 0, bottom = 0, right = 0;
    saved.GetMargins(top, left, bottom, right);
    EXPECT_EQ(left, 144);
    EXPECT_TRUE(saved.GetCenterHorizontal());

    // The next dialog starts from the saved defaults and keeps them.
    mask = PressOnGridPage(kHeadersFooters, [](HWND dialog) {
        TypeText(::GetDlgItem(dialog, GX_IDC_HEADERCENTER), L"Defects");
        ClickButton(dialog, IDOK);
    });
    EXPECT_EQ(mask, 0);
    CGXProperties again;
    ASSERT_TRUE(SavedDefaults(again));
    EXPECT_EQ(again.GetDataHeader().GetValueRowCol(1, 2), L"Defects");
    again.GetMargins(top, left, bottom, right);
    EXPECT_EQ(left, 144);
}

TEST_F(GridPageTest, ConfirmedDisplaySettingsFlagTheGridEvenWhenNotSaved) {
    const struct {
        bool keepSaving;
        bool saved;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keepSaving);
        const int mask = PressOnGridPage(kDisplaySettings, [&](HWND dialog) {
            ClickButton(dialog, GX_IDC_MARKROWHEADER);
            if (!c.keepSaving)
                ClickButton(dialog, GX_IDC_SAVEDEFAULT);
            ClickButton(dialog, IDOK);
        });
        EXPECT_EQ(mask, 2);
        CGXProperties saved;
        EXPECT_EQ(SavedDefaults(saved), c.saved);
        if (c.saved) {
            EXPECT_FALSE(saved.GetMarkRowHeader());
        }
    }
}

} // namespace
} // namespace options_test
