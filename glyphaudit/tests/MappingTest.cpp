// The dotted-name helpers, the name cache and the object descriptions of glyphaudit, with the
// failed checks they raise.
#include "DbToDefMap.h"
#include "DottedNames.h"
#include "ObjectDesc.h"

#include <KeMsgException.h>
#include <PdRowColumnDesc.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Pins down how names are taken apart and compared, how the name cache answers, and how object
// descriptions turn into text and back. The tests call the helpers directly on literal names, with
// no database behind them. Results pass through W so that gtest compares and prints them as
// standard strings. Where a check is expected to fail, FailedCheck turns the thrown exception into
// text that a test can search.
std::wstring W(const CString &text) { return static_cast<const wchar_t *>(text); }

// The text of the failed check `body` throws ("" when it throws none).
template <class Body> std::wstring FailedCheck(Body body) {
    try {
        body();
    } catch (KeMsgException *e) {
        CString text;
        const ExcpMsg &messages = e->GetExcpMsg();
        for (POSITION pos = messages.FirstPos(); pos; messages.NextPos(pos))
            text += const_cast<KeMessage &>(messages.GetAtPos(pos)).GetFullMsg();
        // The exception is caught by pointer and has to be released by hand, after its messages
        // have been copied into `text`.
        e->Delete();
        return W(text);
    }
    return L"";
}

// Index 0 is the last part for the reverse calls and the first part for the forward one. For
// "a.b.c" and index 0 they give "c" and "a", and removal leaves "a.b". An index past the parts
// yields an empty string and removes nothing.
TEST(DottedNameTest, PartsFromEitherEnd) {
    struct Case {
        const wchar_t *name;
        int index;
        const wchar_t *reverse;
        const wchar_t *forward;
        const wchar_t *removed;
    } cases[] = {
        {L"a.b.c", 0, L"c", L"a", L"a.b"}, {L"a.b.c", 1, L"b", L"b", L"a.c"},
        {L"a.b.c", 2, L"a", L"c", L"b.c"}, {L"a.b.c", 3, L"", L"", L"a.b.c"},
        {L"a.b.c", 5, L"", L"", L"a.b.c"}, {L"plain", 0, L"plain", L"plain", L""},
        {L"", 0, L"", L"", L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::wstring(c.name) + L" " + std::to_wstring(c.index));
        EXPECT_EQ(W(RUGetIndexedDotNameReverse(c.name, c.index)), c.reverse);
        EXPECT_EQ(W(RUGetIndexedDotName(c.name, c.index)), c.forward);
        // Removal edits its argument in place, so each case works on a copy.
        CString name = c.name;
        RURemoveIndexedDotNameReverse(name, c.index);
        EXPECT_EQ(W(name), c.removed);
    }
    EXPECT_EQ(W(RUGetLastDotName(L"OWNER.Defect")), L"Defect");
}

TEST(DottedNameTest, KeyColumnsAndTablesCompareOnTheLastPartWithoutCase) {
    CStringArray keys;
    keys.Add(L"owner.DBID");
    keys.Add(L"state");
    int index = -1;
    EXPECT_TRUE(RUStringIndexInArray(L"dbid", keys, index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(RUStringIndexInArray(L"STATE", keys, index));
    EXPECT_EQ(index, 1);
    // "id" ends "DBID" but is not the whole last part, so it does not match. The index then equals
    // the array size, here 2.
    EXPECT_FALSE(RUStringIndexInArray(L"id", keys, index));
    EXPECT_EQ(index, 2);

    PdRowColumnDesc col;
    col.m_TableName = L"lumarc.LIST_MEMBER";
    EXPECT_TRUE(RUIsTableNamed(col, L"list_member"));
    EXPECT_FALSE(RUIsTableNamed(col, L"lumarc"));
    EXPECT_TRUE(RUIsColumnNamed(L"x.Vlmr_Mastership", L"vlmr_mastership"));
}

// The separator is the two characters ", ", so "a, b, , c, " gives "a", "b", "" and "c"; the empty
// piece after the final separator is dropped.
TEST(DottedNameTest, SplitKeepsInnerEmptyPiecesButNoTrailingOne) {
    CStringArray pieces;
    RUSplitString(L"a, b, , c, ", L", ", pieces);
    ASSERT_EQ(pieces.GetSize(), 4);
    EXPECT_EQ(W(pieces[2]), L"");
    EXPECT_EQ(W(pieces[3]), L"c");
    // The array still holds four pieces here, so a size of 0 also shows that each call replaces
    // the earlier contents.
    RUSplitString(L"", L", ", pieces);
    EXPECT_EQ(pieces.GetSize(), 0);
}

TEST(DbToDefMapTest, ThreeStatesAndOneKeyFormPerTableAndColumn) {
    RUDbToDefMap map;
    CString def = L"untouched";
    // An unmapped name leaves `def` as it was, while a name recorded as having no definition
    // empties it. Callers therefore need the returned state to tell the cases apart.
    EXPECT_EQ(map.GetDefExists(L"T", def), RUDbToDefMap::defUnmapped);
    EXPECT_EQ(W(def), L"untouched");
    map.SetNoDef(L"T");
    EXPECT_EQ(map.GetDefExists(L"T", def), RUDbToDefMap::defAbsent);
    EXPECT_EQ(W(def), L"");
    // A later SetDef overrides the recorded absence.
    map.SetDef(L"T", L"Defect");
    EXPECT_EQ(map.GetDefExists(L"T", def), RUDbToDefMap::defExists);
    EXPECT_EQ(W(def), L"Defect");

    // The key is the last part of each name, upper-cased and joined by a dot, so owner prefixes
    // and case make no difference.
    EXPECT_EQ(W(RUDbToDefMap::ColumnKey(L"owner.Defect", L"headline")), L"DEFECT.HEADLINE");
    EXPECT_EQ(RUDbToDefMap::ColumnKey(L"Defect", L"x.HEADLINE"),
              RUDbToDefMap::ColumnKey(L"DEFECT", L"headline"));
    EXPECT_NE(RUDbToDefMap::ColumnKey(L"Customer", L"headline"),
              RUDbToDefMap::ColumnKey(L"Defect", L"headline"));
}

TEST(ObjectDescTest, TextSplitsBackAtTheLastDot) {
    RUObjectDesc field(L"Field", L"Defect.headline");
    EXPECT_TRUE(field.IsValid());
    EXPECT_EQ(W(field.GetText()), L"Defect.headline.Field");
    RUObjectDesc back(field.GetText());
    EXPECT_EQ(W(back.GetObjectType()), L"Field");
    EXPECT_EQ(W(back.GetObjectName()), L"Defect.headline");

    // With several dots only the last one separates the type; the name keeps the others.
    RUObjectDesc hook(L"Defect.Resolve.Validation.HookDef");
    EXPECT_EQ(W(hook.GetObjectType()), L"HookDef");
    EXPECT_EQ(W(hook.GetObjectName()), L"Defect.Resolve.Validation");

    RUObjectDesc empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(W(empty.GetText()), L"");
}

TEST(ObjectDescTest, EmptyPartsFailTheirChecks) {
    // Text without a dot leaves no object name, so the name check is the one reported. Had nothing
    // been thrown, FailedCheck would return an empty string and the search would fail the test.
    EXPECT_NE(FailedCheck([] { RUObjectDesc(L"nodot"); }).find(L"!objectName.IsEmpty()"),
              std::wstring::npos);
    EXPECT_NE(FailedCheck([] { RUObjectDesc(L"", L"Defect"); }).find(L"!objectType.IsEmpty()"),
              std::wstring::npos);
    EXPECT_NE(FailedCheck([] { RUObjectDesc(L"Field", L""); }).find(L"!objectName.IsEmpty()"),
              std::wstring::npos);
}

} // namespace
