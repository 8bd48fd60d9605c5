// The one reporting helper: a caught platform failure is shown once with its own text (the
// fallback text only when it carries none), freed, and the operation gives its empty result; the
// silent form shows nothing.
#include "DeskpanesReport.h"
#include "DeskpanesStrings.h"

#include <KeMessage.h>
#include <KeMsgException.h>
#include <lumarc/ui_driver.h>

#include <gtest/gtest.h>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;

[[noreturn]] void Fail(const wchar_t *text) {
    KeMessage message;
    message.Dest(1).Type(3).Msg(text);
    ThrowKeMsgException(message);
}

TEST(ReportHelper, ShowsTheFailureOnceFreesItAndGivesTheEmptyResult) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    EXPECT_EQ(DeskpanesReported<int>([]() -> int { Fail(L"The store is busy"); }), 0);
    EXPECT_EQ(DeskpanesReported<CString>([]() -> CString { Fail(L"again"); }), CString());
    // Without a text of its own the fallback text is shown.
    EXPECT_EQ(DeskpanesReported<int>([]() -> int { throw new KeMsgException(); }, 1522), 0);
    ASSERT_EQ(driver.messageBoxes.size(), 3u);
    EXPECT_EQ(driver.messageBoxes[0].text, L"The store is busy");
    EXPECT_EQ(driver.messageBoxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_EQ(driver.messageBoxes[2].text, L"Executing the query failed");
    // A result that did not fail passes through unchanged.
    EXPECT_EQ(DeskpanesReported<int>([] { return 7; }), 7);
    EXPECT_EQ(driver.messageBoxes.size(), 3u);
}

TEST(ReportHelper, SilentFormDropsTheFailureWithoutAWord) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    EXPECT_EQ(DeskpanesSilent<int>([]() -> int { Fail(L"dropped"); }), 0);
    EXPECT_TRUE(driver.messageBoxes.empty());
}

} // namespace
