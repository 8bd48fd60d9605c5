// F1 in the context-help sheet: pressed on the sheet's own button it reaches the page shown (the
// second one after a tab change), pressed inside a page that page answers once, and a page that
// hands the question back to its sheet ends the round instead of looping. Context-help pages answer
// F1 with their own topic, or hand it to the sheet once.
#include "CPropPageContextHelp.h"
#include "CPropSheetContextHelp.h"

#include <lumarc/mfc/user_actions.h>
#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lumarc::mfc::DialogRequest;
using lumarc::mfc::PressKey;
using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using Log = std::vector<std::string>;

constexpr UINT IDD_GENERAL = 3100;
constexpr UINT IDD_DETAILS = 3110;
constexpr int IDC_GENERAL_TEXT = 3101;

// A page that notes each help request; it answers or hands the request to its sheet.
class CHelpPage : public CPropertyPage {
public:
    CHelpPage(UINT templateId, std::string name, Log &log)
        : CPropertyPage(templateId), name_(std::move(name)), log_(log) {}
    bool answer = true;
    bool askSheet = false;

protected:
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM) {
        log_.push_back(name_);
        if (askSheet)
            return GetParent()->SendMessage(WM_COMMANDHELP);
        return answer;
    }
    DECLARE_MESSAGE_MAP()

private:
    std::string name_;
    Log &log_;
};

BEGIN_MESSAGE_MAP(CHelpPage, CPropertyPage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

class PropSheetContextHelpTest : public ::testing::Test {
protected:
    // Runs the sheet modally and does `act` with it open.
    void Run(CPropSheetContextHelp &sheet, std::function<void(HWND)> act) {
        driver_.dialogActions.push_back([&](const DialogRequest &request) {
            act(request.dialog);
            EXPECT_TRUE(lumarc::mfc::ClickButton(request.dialog, IDOK));
        });
        EXPECT_EQ(sheet.DoModal(), IDOK);
    }

    Log log_;
    CHelpPage general_{IDD_GENERAL, "general", log_};
    CHelpPage details_{IDD_DETAILS, "details", log_};
    RecordingUiDriver driver_;
    ScopedUiDriver installed_{&driver_};
};

TEST_F(PropSheetContextHelpTest, F1OnTheSheetAsksThePageShown) {
    CPropSheetContextHelp sheet(L"Chart Properties");
    sheet.AddPage(&general_);
    sheet.AddPage(&details_);
    Run(sheet, [&](HWND hwnd) {
        HWND ok = ::GetDlgItem(hwnd, IDOK);
        ASSERT_NE(ok, nullptr);
        PressKey(ok, VK_F1);
        EXPECT_EQ(log_, (Log{"general"}));
        ASSERT_TRUE(sheet.SetActivePage(1));
        log_.clear();
        PressKey(ok, VK_F1);
        EXPECT_EQ(log_, (Log{"details"}));
    });
}

TEST_F(PropSheetContextHelpTest, F1InsideAPageIsAnsweredOnceByThatPage) {
    CPropSheetContextHelp sheet(L"Chart Properties");
    sheet.AddPage(&general_);
    sheet.AddPage(&details_);
    Run(sheet, [&](HWND) {
        HWND edit = general_.GetDlgItem(IDC_GENERAL_TEXT)->GetSafeHwnd();
        ::SetFocus(edit);
        PressKey(edit, VK_F1);
        EXPECT_EQ(log_, (Log{"general"}));
    });
}

TEST_F(PropSheetContextHelpTest, APageHandingTheRequestBackIsNotAskedInALoop) {
    general_.askSheet = true;
    CPropSheetContextHelp sheet(IDD_GENERAL);
    sheet.AddPage(&general_);
    Run(sheet, [&](HWND hwnd) {
        PressKey(::GetDlgItem(hwnd, IDOK), VK_F1);
        ASSERT_FALSE(log_.empty());
        EXPECT_LE(log_.size(), 3u) << "the page was asked again and again";
    });
}

// A context-help page with a topic of its own (or none: the base hands the request on).
class CTopicPage : public CPropPageContextHelp {
public:
    CTopicPage(UINT templateId, Log &log) : CPropPageContextHelp(templateId), log_(log) {}
    bool ownTopic = true;

protected:
    afx_msg LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam) {
        if (!ownTopic)
            return CPropPageContextHelp::OnCommandHelp(wParam, lParam);
        log_.push_back("topic");
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()

private:
    Log &log_;
};

BEGIN_MESSAGE_MAP(CTopicPage, CPropPageContextHelp)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
END_MESSAGE_MAP()

TEST_F(PropSheetContextHelpTest, AContextHelpPageAnswersF1OrHandsItToTheSheetOnce) {
    CTopicPage page(IDD_GENERAL, log_);
    CPropSheetContextHelp sheet(L"Options");
    sheet.AddPage(&page);
    Run(sheet, [&](HWND hwnd) {
        HWND edit = page.GetDlgItem(IDC_GENERAL_TEXT)->GetSafeHwnd();
        ::SetFocus(edit);
        PressKey(edit, VK_F1);
        EXPECT_EQ(log_, (Log{"topic"}));
        page.ownTopic = false;
        PressKey(edit, VK_F1);
        PressKey(::GetDlgItem(hwnd, IDOK), VK_F1);
        EXPECT_EQ(log_, (Log{"topic"})) << "no topic, no answer, and no loop";
    });
}

} // namespace
