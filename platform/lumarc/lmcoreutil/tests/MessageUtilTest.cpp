// The message-exception helpers as callers use them: failed checks thrown with the platform's
// text, caller messages thrown unchanged, exceptions unwrapped and freed, messages completed by
// number, and the platform's column-name strings.
#include "AdMessageUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs `thrower`, which must throw a KeMsgException*, and hands the caught exception to `check`;
// the exception is freed afterwards.
template <typename Thrower, typename Check> void CatchKeMsg(Thrower thrower, Check check) {
    // The check runs inside the try block while the exception is alive, so it may use references
    // into the exception but must not keep them.
    try {
        thrower();
        // This failure does not throw, so the test goes on and reports it in the usual way.
        ADD_FAILURE() << "nothing was thrown";
    } catch (CException *e) {
        // Catching the base class lets a framework exception of another type be reported and freed
        // as well; the check is then skipped.
        auto *exception = dynamic_cast<KeMsgException *>(e);
        EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(KeMsgException)));
        if (exception)
            check(*exception);
        e->Delete();
    }
}

// The exception must hold at least one message, since the position is used without a test. The
// reference lasts only as long as the exception.
const KeMessage &First(const KeMsgException &e) {
    return e.GetExcpMsg().GetAtPos(e.GetExcpMsg().FirstPos());
}

TEST(ThrowMsgExcept, FailedCheckCarriesThePlatformTextAndPosition) {
    CatchKeMsg(
        [] { AdThrowMsgExcept(AdGetBadValue0MsgID(), L"impEntity != 0", L"adimporter", 272); },
        [](const KeMsgException &e) {
            // A failed ASSERT returns from this lambda only, so CatchKeMsg still frees the
            // exception.
            ASSERT_EQ(1, e.GetExcpMsg().GetCount());
            const KeMessage &message = First(e);
            EXPECT_EQ(12001, message.ID());
            // The condition, source and line given to the throw appear twice: here filled into the
            // text looked up by number, and below in the message's source.
            EXPECT_EQ(CString(L"Internal error: the check impEntity != 0 failed "
                              L"(adimporter, line 272)."),
                      message.FullMsg());
            // The source has the form name(line): condition.
            EXPECT_EQ(CString(L"adimporter(272): impEntity != 0"), message.Source());
            EXPECT_EQ(KE_MSG_TYPE_ERROR, message.Type());
            EXPECT_EQ(KE_MSG_DEST_USER, message.Dest());
        });
}

TEST(ThrowMsgExcept, UnreachedBranchHasItsOwnText) {
    // Separate numbers let a reader tell a failed check from a branch that should not run.
    EXPECT_NE(AdGetBadValue0MsgID(), AdGetHitUnreachedMsgID());
    CatchKeMsg([] { AdThrowMsgExcept(AdGetHitUnreachedMsgID(), L"", L"repairutil", 9); },
               [](const KeMsgException &e) {
                   const CString text = First(e).FullMsg();
                   // Only the telling parts of the text are searched for, so the words around them
                   // may change.
                   EXPECT_NE(-1, text.Find(L"must not be reached")) << std::wstring(text);
                   EXPECT_NE(-1, text.Find(L"repairutil, line 9")) << std::wstring(text);
               });
}

TEST(ThrowMsgExcept, UnknownNumberThrowsWithAnEmptyText) {
    // A number no table knows gives an empty text; the parameters change nothing then.
    CatchKeMsg([] { AdThrowMsgExcept(29999, L"x > 0", L"exporter", 1); },
               [](const KeMsgException &e) {
                   // The number survives although no text was found, so the message can still be
                   // identified.
                   EXPECT_EQ(29999, First(e).ID());
                   EXPECT_TRUE(First(e).FullMsg().IsEmpty());
               });
}

TEST(ThrowMsgExcept, MessageFormKeepsTextParametersAndType) {
    // The text is given directly, with a placeholder between percent signs, so nothing has to be
    // looked up for 29002.
    KeMessage message(CString(L"Cannot convert %path%"));
    message.Param(L"path", L"/in/a.xml").Type(0).Dest(0).ID(29002);
    // Capturing by reference is enough because the lambda runs before CatchKeMsg returns.
    CatchKeMsg([&] { AdThrowMsgExcept(message, L"", L"xmlimport", 55); },
               [](const KeMsgException &e) {
                   const KeMessage &thrown = First(e);
                   EXPECT_EQ(29002, thrown.ID());
                   EXPECT_EQ(CString(L"Cannot convert /in/a.xml"), thrown.FullMsg());
                   EXPECT_EQ(0, thrown.Type()) << "the type stays as the caller set it";
                   EXPECT_EQ(0, thrown.Dest());
                   // With an empty condition the source ends after the line number, without a
                   // colon.
                   EXPECT_EQ(CString(L"xmlimport(55)"), thrown.Source());
               });
    // The position was written to the copy that was thrown.
    EXPECT_TRUE(message.Source().IsEmpty()) << "the caller's message is not changed";
}

TEST(ExtractFirstMsg, GivesTheFirstTextAndFreesTheException) {
    // Made with new because the helper deletes what it is given; an exception on the stack would
    // not do.
    auto *exception = new KeMsgException(KeMessage(CString(L"first %a%")).Param(L"a", L"A"));
    // A second message shows that only the first one's text is returned.
    exception->GetExcpMsg().Add(KeMessage(CString(L"second")));
    EXPECT_EQ(CString(L"first A"), AdExtractFirstMsgAndDeleteException(exception));

    // Neither an exception without messages nor a null pointer has a text to give, and both must
    // yield an empty one.
    EXPECT_TRUE(AdExtractFirstMsgAndDeleteException(new KeMsgException).IsEmpty());
    EXPECT_TRUE(AdExtractFirstMsgAndDeleteException(nullptr).IsEmpty());
    // Had either exception not been freed, the leak check at exit would fail this program.
}

TEST(FillCoreMessageInfo, CompletesAMessageBuiltByNumber) {
    KeMessage message;
    message.Init();
    // The parameters here are named file and line, while AdThrowMsgExcept uses _file_ and _line_;
    // the expected text shows that both spellings fill the same places.
    message.SetID(AdGetBadValue0MsgID())
        .SetParam(L"_expr_", L"a < b")
        .SetParam(L"file", L"scan.cpp")
        .SetParam(L"line", L"3");
    // The source and line differ from the parameters on purpose: the text must keep scan.cpp and
    // 3, while the message's source takes repairutil and 120.
    AdFillCoreMessageInfo(message, L"repairutil", 120, 0, 1);
    EXPECT_EQ(CString(L"Internal error: the check a < b failed (scan.cpp, line 3)."),
              message.GetFullMsg());
    EXPECT_EQ(CString(L"repairutil(120)"), message.GetSource());
    EXPECT_EQ(0, message.GetType());
    EXPECT_EQ(1, message.GetDest());
}

TEST(FillCoreMessageInfo, KeepsATextAlreadySet) {
    KeMessage message(CString(L"own text"));
    // This number has a platform text of its own, so the test would fail if the lookup replaced
    // the caller's text.
    message.ID(AdGetBadValue0MsgID());
    AdFillCoreMessageInfo(message, L"repairutil", 1, 3, 1);
    EXPECT_EQ(CString(L"own text"), message.Msg());
    // The type is still filled in; a text already set holds back only the lookup.
    EXPECT_EQ(3, message.Type());
}

TEST(GetStringResource, PlatformColumnNames) {
    EXPECT_EQ(CString(L"state"), AdGetStringResource(AD_STRING_STATE_COLUMN));
    EXPECT_EQ(CString(L"vlmr_mastership"), AdGetStringResource(AD_STRING_MASTERSHIP_COLUMN));
    // A number without a text gives an empty string rather than an error.
    EXPECT_TRUE(AdGetStringResource(13999).IsEmpty());
}

} // namespace
