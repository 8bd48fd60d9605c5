// KeMsgException as callers catch it: by pointer as CException*, its messages walked in order,
// the joined text cut to the caller's buffer, ReportError's fallback, and Delete freeing once.
#include "KeMsgException.h"

#include <lumarc/ui_driver.h>

#include <afxres.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the exception and its message list through heap-allocated objects, each released with
// Delete as a catcher would do. TwoMessages supplies the common case, whose joined text is "Import
// of a.xml failed.\nLine 7"; the caller owns the result. The cut tests run that text against
// several buffer sizes, and the ReportError tests install a recording driver so that message boxes
// are captured instead of shown.
KeMsgException *TwoMessages() {
    auto *exception = new KeMsgException(KeMessage(CString(L"Import of %path% failed."))
                                             .Param(L"path", L"a.xml")
                                             .Type(KE_MSG_TYPE_ERROR));
    exception->GetExcpMsg().Add(KeMessage(CString(L"Line %_line_%")).Param(L"line", L"7"));
    return exception;
}

TEST(KeMsgException, ThrownByPointerAndCaughtAsCException) {
    KeMessage message(CString(L"Report %name% no longer exists"));
    message.Param(L"name", L"Weekly").Type(3).Dest(1).ID(1670);
    try {
        ThrowKeMsgException(message);
    } catch (CException *e) {
        // Has to hold before the static_cast below, which checks nothing itself.
        ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(KeMsgException)));
        auto *exception = static_cast<KeMsgException *>(e);
        const ExcpMsg &messages = exception->GetExcpMsg();
        ASSERT_EQ(1, messages.GetCount());
        const KeMessage &thrown = messages.GetAtPos(messages.FirstPos());
        EXPECT_EQ(1670, thrown.ID());
        EXPECT_EQ(3, thrown.Type());
        EXPECT_EQ(1, thrown.Dest());
        EXPECT_EQ(CString(L"Report Weekly no longer exists"), thrown.FullMsg());
        // Compares addresses: the caught message must be another object than the local one, since
        // a thrower's local is normally gone by the time of the catch.
        EXPECT_NE(&message, &thrown) << "the exception holds a copy";
        e->Delete();
        return;
    }
    // The catch block returns, so this is reached only when the call came back without throwing.
    FAIL() << "nothing was caught";
}

TEST(ExcpMsg, WalksTheMessagesInOrder) {
    ExcpMsg list;
    // A null first position is what makes the usual loop skip an empty list.
    EXPECT_EQ(nullptr, list.FirstPos());
    for (const wchar_t *text : {L"one", L"two", L"three"})
        list.Add(KeMessage(CString(text)));
    std::vector<std::wstring> seen;
    for (POSITION pos = list.FirstPos(); pos; list.NextPos(pos))
        seen.emplace_back(list.GetAtPos(pos).Msg());
    EXPECT_EQ((std::vector<std::wstring>{L"one", L"two", L"three"}), seen);
    EXPECT_EQ(3, list.GetCount());
}

TEST(KeMsgException, ErrorMessageJoinsTheFullTexts) {
    KeMsgException *exception = TwoMessages();
    wchar_t buffer[1024];
    // Starts at a value other than 0, so the check below proves that the call wrote it.
    UINT help = 99;
    EXPECT_TRUE(exception->GetErrorMessage(buffer, 1024, &help));
    EXPECT_EQ(std::wstring(L"Import of a.xml failed.\nLine 7"), buffer);
    EXPECT_EQ(0u, help);
    exception->Delete();
}

// A buffer size as passed to GetErrorMessage, terminator included, and the text that should fit in
// it.
struct CutCase {
    UINT max;
    const wchar_t *expected;
};

// Found by googletest through the argument's namespace; a failing case is then shown by its size
// instead of as raw bytes.
void PrintTo(const CutCase &c, std::ostream *os) { *os << "max " << c.max; }

class ErrorMessageCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(ErrorMessageCut, KeepsMaxMinusOneCharacters) {
    KeMsgException *exception = TwoMessages();
    // The filler makes any write past the limit visible. The buffer has 64 elements and the test
    // reads buffer[max], so a case may use at most 63.
    std::vector<wchar_t> buffer(64, L'#');
    EXPECT_TRUE(exception->GetErrorMessage(buffer.data(), GetParam().max));
    EXPECT_EQ(std::wstring(GetParam().expected), buffer.data());
    // For max 31, the 30 characters fill 0 to 29 and the terminator takes 30, so element 31 must
    // still be the filler.
    EXPECT_EQ(L'#', buffer[GetParam().max]) << "nothing is written past the buffer";
    exception->Delete();
}

// "Import of a.xml failed.\nLine 7" is 30 characters.
INSTANTIATE_TEST_SUITE_P(Sizes, ErrorMessageCut,
                         ::testing::Values(CutCase{1, L""}, CutCase{2, L"I"},
                                           CutCase{24, L"Import of a.xml failed."},
                                           CutCase{25, L"Import of a.xml failed.\n"},
                                           CutCase{30, L"Import of a.xml failed.\nLine "},
                                           CutCase{31, L"Import of a.xml failed.\nLine 7"},
                                           CutCase{63, L"Import of a.xml failed.\nLine 7"}));

TEST(KeMsgException, NoTextMeansFalse) {
    // The old content shows that the buffer is emptied even when the answer is FALSE.
    wchar_t buffer[16] = L"stale";
    auto *none = new KeMsgException;
    EXPECT_FALSE(none->GetErrorMessage(buffer, 16));
    EXPECT_EQ(std::wstring(), buffer);
    none->Delete();

    auto *blank = new KeMsgException(KeMessage());
    // Has a text, but its one parameter expands to nothing, so it counts as a message without
    // text.
    blank->GetExcpMsg().Add(KeMessage(CString(L"%unset%")).Param(L"unset", L""));
    EXPECT_FALSE(blank->GetErrorMessage(buffer, 16)) << "messages without text are left out";
    blank->Delete();

    // The empty message comes first, so a separator written for it would show as a leading line
    // break.
    auto *oneOfTwo = new KeMsgException(KeMessage());
    oneOfTwo->GetExcpMsg().Add(KeMessage(CString(L"only")));
    EXPECT_TRUE(oneOfTwo->GetErrorMessage(buffer, 16));
    EXPECT_EQ(std::wstring(L"only"), buffer);
    oneOfTwo->Delete();
}

class ReportError : public ::testing::Test {
protected:
    // Must stay above scoped, which is given its address and has to be destroyed first.
    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver scoped{&driver};
};

TEST_F(ReportError, ShowsTheMessagesInAMessageBox) {
    KeMsgException *exception = TwoMessages();
    driver.messageBoxAnswers.push_back(IDOK);
    // A fallback number is passed although the exception has text, to show that its own text wins.
    EXPECT_EQ(IDOK, exception->ReportError(MB_OK, 1522));
    ASSERT_EQ(1u, driver.messageBoxes.size());
    EXPECT_EQ(L"Import of a.xml failed.\nLine 7", driver.messageBoxes[0].text);
    // The low four bits hold the button set; the mask drops icon and other flags that may have
    // been added.
    EXPECT_EQ(static_cast<UINT>(MB_OK), driver.messageBoxes[0].type & 0xF);
    exception->Delete();
}

TEST_F(ReportError, FallbackTextOnlyWithoutTextOfItsOwn) {
    auto *exception = new KeMsgException;
    exception->ReportError(MB_OK, 4001);
    ASSERT_EQ(1u, driver.messageBoxes.size());
    EXPECT_EQ(L"Executing the query failed", driver.messageBoxes[0].text);
    exception->Delete();
}

TEST_F(ReportError, GenericTextWithoutFallback) {
    auto *exception = new KeMsgException;
    exception->ReportError();
    // An unknown number leaves the text empty, so this call ends in the same generic text as the
    // one without a fallback.
    exception->ReportError(MB_OK, 4999); // a number no table has
    ASSERT_EQ(2u, driver.messageBoxes.size());
    CString generic;
    // Loaded from the framework's resources, so the test does not depend on its wording.
    ASSERT_TRUE(generic.LoadString(AFX_IDP_NO_ERROR_AVAILABLE));
    EXPECT_EQ(std::wstring(generic), driver.messageBoxes[0].text);
    EXPECT_EQ(std::wstring(generic), driver.messageBoxes[1].text);
    exception->Delete();
}

} // namespace
