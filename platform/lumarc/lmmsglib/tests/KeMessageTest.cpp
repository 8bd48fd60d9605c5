// KeMessage as its callers use it: placeholder filling, chained setters, source positions, reset
// and copies; and the assignment of KeMsgHandler.
#include "KeMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// One row of the fill table. The params are applied in the order listed, so a name given twice
// ends with its later value. The end delimiter is read only when begin is not null, so a row that
// sets begin must set both.
struct FillCase {
    const char *name;
    const wchar_t *text;
    std::vector<std::pair<const wchar_t *, const wchar_t *>> params;
    const wchar_t *begin; // null: the default delimiters
    const wchar_t *end;
    const wchar_t *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FillCase. Without it a failing case would be printed as the raw bytes of the struct instead of
// by its name.
void PrintTo(const FillCase &c, std::ostream *os) { *os << c.name; }

class FullMsgFill : public ::testing::TestWithParam<FillCase> {};

// Each row runs as its own test: the parameters go in first, then the delimiters if the row has
// its own, and only then is the text filled.
TEST_P(FullMsgFill, FillsKnownPlaceholdersOnceAndLeavesTheRest) {
    const FillCase &c = GetParam();
    KeMessage message{CString(c.text)};
    for (const auto &param : c.params)
        message.Param(param.first, param.second);
    if (c.begin)
        message.BeginDelim(c.begin).EndDelim(c.end);
    // Starting with other text shows that FullMsg replaces what the string holds; an
    // implementation that appended would fail here. The next two checks cover the returned value
    // and the string passed in.
    CString out(L"previous content");
    EXPECT_EQ(std::wstring(c.expected), std::wstring(message.FullMsg(out)));
    EXPECT_EQ(std::wstring(c.expected), std::wstring(out));
    EXPECT_EQ(std::wstring(c.text), std::wstring(message.Msg())) << "the text itself is kept";
}

// The rows fix the matching rules. A bare name fills both forms, so a=1 turns "%a%-%a%-%_a_%" into
// "1-1-1", while a name given with its underscores fills only that form. Filled values are not
// scanned again: with a="%b%" and b="B", "%a% then %b%" gives "%b% then B". In "100% done, %a%"
// the first two percent signs enclose an unknown name, so the second one must stay usable as the
// opening of %a%. "%___%" is the name "_" framed by underscores.
const FillCase kFillCases[] = {
    {"BareName",
     L"Cannot open %path%.",
     {{L"path", L"/tmp/a.xml"}},
     nullptr,
     nullptr,
     L"Cannot open /tmp/a.xml."},
    {"BareNameFillsFramedPlaceholder",
     L"Failed: %_coreinfo_%",
     {{L"coreinfo", L"disk full"}},
     nullptr,
     nullptr,
     L"Failed: disk full"},
    {"FramedName", L"%_ARG1_% and %ARG1%", {{L"_ARG1_", L"x"}}, nullptr, nullptr, L"x and %ARG1%"},
    {"ValueIsNotScannedAgain",
     L"%a% then %b%",
     {{L"a", L"%b%"}, {L"b", L"B"}},
     nullptr,
     nullptr,
     L"%b% then B"},
    {"ValueHoldingItsOwnPlaceholder", L"%x%", {{L"x", L"%x%%x%"}}, nullptr, nullptr, L"%x%%x%"},
    {"UnknownPlaceholderStays",
     L"%missing% %a% %",
     {{L"a", L"A"}},
     nullptr,
     nullptr,
     L"%missing% A %"},
    {"PercentSignsAroundText",
     L"100% done, %a%",
     {{L"a", L"A"}},
     nullptr,
     nullptr,
     L"100% done, A"},
    {"AdjacentPlaceholders", L"%a%%b%", {{L"a", L"A"}, {L"b", L"B"}}, nullptr, nullptr, L"AB"},
    {"RepeatedPlaceholder", L"%a%-%a%-%_a_%", {{L"a", L"1"}}, nullptr, nullptr, L"1-1-1"},
    {"SettingAgainReplaces", L"%a%", {{L"a", L"old"}, {L"a", L"new"}}, nullptr, nullptr, L"new"},
    {"ExplicitFramedNameWinsOverBareName",
     L"%_x_% %x%",
     {{L"_x_", L"framed"}, {L"x", L"bare"}},
     nullptr,
     nullptr,
     L"framed bare"},
    {"NoParameters", L"plain %text%", {}, nullptr, nullptr, L"plain %text%"},
    {"EmptyText", L"", {{L"a", L"A"}}, nullptr, nullptr, L""},
    {"EmptyValue", L"[%a%]", {{L"a", L""}}, nullptr, nullptr, L"[]"},
    {"CustomDelimiters", L"<a> %a% <_a_>", {{L"a", L"A"}}, L"<", L">", L"A %a% A"},
    {"LongDelimiters", L"{{name}} {name}", {{L"name", L"N"}}, L"{{", L"}}", L"N {name}"},
    {"SingleUnderscoreIsNotFramed", L"%_% %___%", {{L"_", L"U"}}, nullptr, nullptr, L"U U"},
};

INSTANTIATE_TEST_SUITE_P(Cases, FullMsgFill, ::testing::ValuesIn(kFillCases));

// The object is const, so this also requires the getters and FullMsg without an argument to work
// on a message that may not be changed.
TEST(KeMessage, StartsEmptyWithPercentDelimiters) {
    const KeMessage message;
    EXPECT_EQ(0, message.ID());
    EXPECT_TRUE(message.Msg().IsEmpty());
    EXPECT_EQ(KE_MSG_TYPE_INFO, message.Type());
    EXPECT_EQ(KE_MSG_DEST_NONE, message.Dest());
    EXPECT_EQ(CString(L"%"), message.BeginDelim());
    EXPECT_EQ(CString(L"%"), message.EndDelim());
    EXPECT_TRUE(message.FullMsg().IsEmpty());
}

// A setter that returned a copy would lose the values set after it in the chain; comparing the
// addresses and reading everything back from message catches that.
TEST(KeMessage, ForwardersChainOnTheSameObjectAndReadBack) {
    KeMessage message;
    KeMessage &result = message.SetID(28032)
                            .SetMsg(L"Table %_TABLE_% has %count% rows")
                            .SetHelpID(77)
                            .SetHelpModule(L"help.chm")
                            .SetType(3)
                            .SetDest(1)
                            .SetDmod(L"repairutil")
                            .SetSource(L"repair.cpp", L"n > 0", 42)
                            .SetParam(L"_TABLE_", L"T1")
                            .SetParam(L"count", L"5")
                            .SetDelivered(1)
                            .SetBeginDelim(L"%")
                            .SetEndDelim(L"%");
    EXPECT_EQ(&message, &result);
    EXPECT_EQ(28032, message.GetID());
    EXPECT_EQ(CString(L"Table %_TABLE_% has %count% rows"), message.GetMsg());
    EXPECT_EQ(77, message.GetHelpID());
    EXPECT_EQ(CString(L"help.chm"), message.GetHelpModule());
    // Type and destination went in as the plain numbers 3 and 1, so these two checks also pin the
    // numeric values of the constants.
    EXPECT_EQ(KE_MSG_TYPE_ERROR, message.GetType());
    EXPECT_EQ(KE_MSG_DEST_USER, message.GetDest());
    EXPECT_EQ(CString(L"repairutil"), message.GetDmod());
    // The three arguments of SetSource are kept as one text, file(line): expression.
    EXPECT_EQ(CString(L"repair.cpp(42): n > 0"), message.GetSource());
    EXPECT_EQ(1, message.GetDelivered());
    EXPECT_EQ(CString(L"%"), message.GetBeginDelim());
    EXPECT_EQ(CString(L"%"), message.GetEndDelim());
    CString out;
    // The overload with an argument returns the caller's own string, which the address check
    // proves; the one without must give the same text.
    CString &filled = message.GetFullMsg(out);
    EXPECT_EQ(&out, &filled);
    EXPECT_EQ(CString(L"Table T1 has 5 rows"), out);
    EXPECT_EQ(out, message.GetFullMsg());
}

// An empty expression also drops the ": " before it, and a null file counts as empty, so only
// "(0)" is left.
TEST(KeMessage, SourceWithoutExpressionOrFile) {
    KeMessage message;
    EXPECT_EQ(CString(L"repairutil(7)"), message.Source(L"repairutil", L"", 7).Source());
    EXPECT_EQ(CString(L"(0)"), message.Source(nullptr, nullptr, 0).Source());
}

// Fields are first set to values other than their defaults, since a field that Init skipped would
// otherwise go unnoticed.
TEST(KeMessage, InitForgetsEverything) {
    KeMessage message(CString(L"<a>"));
    message.ID(5).Type(3).Dest(1).HelpID(2).Delivered(1).Param(L"a", L"A");
    message.BeginDelim(L"<").EndDelim(L">").Source(L"f", L"e", 1).Dmod(L"d");
    message.Init();
    EXPECT_EQ(0, message.ID());
    EXPECT_EQ(0, message.Type());
    EXPECT_EQ(0, message.Dest());
    EXPECT_EQ(0, message.HelpID());
    EXPECT_EQ(0, message.Delivered());
    EXPECT_TRUE(message.Source().IsEmpty());
    EXPECT_TRUE(message.Dmod().IsEmpty());
    EXPECT_EQ(CString(L"%"), message.BeginDelim());
    // Init also dropped the text, so a new one is needed to see the parameters: had a="A"
    // survived, this would fill to "A".
    message.Msg(L"%a%");
    EXPECT_EQ(CString(L"%a%"), message.FullMsg()) << "parameters are gone too";
}

// Changing the copy's parameter from 1 to 2 must not reach the original, so the parameters may not
// be shared. Copy construction and assignment are checked separately.
TEST(KeMessage, CopiesAreIndependent) {
    KeMessage original(CString(L"%a%"));
    original.Param(L"a", L"1").Type(3);
    KeMessage copy(original);
    copy.Param(L"a", L"2").Type(0);
    EXPECT_EQ(CString(L"1"), original.FullMsg());
    EXPECT_EQ(3, original.Type());
    EXPECT_EQ(CString(L"2"), copy.FullMsg());
    KeMessage assigned;
    assigned = original;
    EXPECT_EQ(CString(L"1"), assigned.FullMsg());
    EXPECT_EQ(3, assigned.Type());
}

// Assignment groups from the right: target takes source first, and the reference that gives is
// what other is assigned from. The words with the high bit set would show a narrowing or a sign
// change.
TEST(KeMsgHandler, AssignmentCopiesTheFourWordsAndReturnsTheTarget) {
    const KeMsgHandler source(1, 0xFFFFFFFFu, 3, 0x80000000u);
    KeMsgHandler target;
    KeMsgHandler other(9, 9, 9, 9);
    KeMsgHandler &result = (other = target = source);
    EXPECT_EQ(&other, &result);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(source.GetWord(i), target.GetWord(i)) << i;
        EXPECT_EQ(source.GetWord(i), other.GetWord(i)) << i;
    }
    // The loop compares objects only with each other; a literal also catches a word that is wrong
    // in all of them alike.
    EXPECT_EQ(0xFFFFFFFFu, target.GetWord(1));
}

// Going through a reference makes this a true self-assignment without writing handler = handler,
// which some compilers warn about.
TEST(KeMsgHandler, SelfAssignmentChangesNothing) {
    KeMsgHandler handler(5, 6, 7, 8);
    KeMsgHandler &self = handler;
    EXPECT_EQ(&handler, &(handler = self));
    EXPECT_EQ(5u, handler.GetWord(0));
    EXPECT_EQ(6u, handler.GetWord(1));
    EXPECT_EQ(7u, handler.GetWord(2));
    EXPECT_EQ(8u, handler.GetWord(3));
}

} // namespace
