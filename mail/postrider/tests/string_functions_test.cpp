// Extract, Remove and GetLeafName: the ranges they accept and the error they raise otherwise.
#include "HandlerErrors.h"
#include "StringFunctions.h"
#include "TempFiles.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

using postrider::Extract;
using postrider::GetLeafName;
using postrider::Remove;

// Start counts from 1, so start 1 with length 8 takes "Severity" and leaves ": 2". With length 0,
// start may also stand one past the end: 4 is accepted for "abc", takes nothing and changes
// nothing.
TEST(StringFunctions, ExtractTakesTheRangeOutOfTheText) {
    struct Case {
        const wchar_t *text;
        long start, length;
        const wchar_t *taken, *left;
    };
    const Case cases[] = {
        {L"Severity: 2", 1, 8, L"Severity", L": 2"},
        {L"abc", 1, 0, L"", L"abc"},
        {L"abc", 3, 1, L"c", L"ab"},
        {L"abc", 1, 3, L"abc", L""},
        {L"abc", 4, 0, L"", L"abc"},
    };
    for (const Case &c : cases) {
        std::wstring text = c.text;
        EXPECT_EQ(Extract(text, c.start, c.length), c.taken) << c.text << " " << c.start;
        EXPECT_EQ(text, c.left) << c.text << " " << c.start;
    }
}

TEST(StringFunctions, RangesOutsideTheTextRaiseAndChangeNothing) {
    struct Case {
        long start, length;
    };
    // Each case breaks one bound of "abc": start before 1, 2 plus 3 characters running past the
    // end, start beyond position 4, a negative length. In the last one, start plus length no
    // longer fits in 32 bits, so a check that adds them in that width would wrap to a negative
    // number.
    for (const Case &c : {Case{0, 1}, Case{2, 3}, Case{5, 0}, Case{1, -1}, Case{2, 0x7fffffff}}) {
        std::wstring text = L"abc";
        try {
            Extract(text, c.start, c.length);
            ADD_FAILURE() << "Extract accepted " << c.start << "," << c.length;
        } catch (const postrider::BasicError &error) {
            EXPECT_EQ(error.Hresult(), static_cast<HRESULT>(0x80040BBD));
            EXPECT_EQ(error.Description(), L"Internal error - Support.Extract");
            EXPECT_EQ(error.Source(), L"");
        }
        try {
            Remove(text, c.start, c.length);
            ADD_FAILURE() << "Remove accepted " << c.start << "," << c.length;
        } catch (const postrider::BasicError &error) {
            EXPECT_EQ(error.Description(), L"Internal error - Support.Remove");
        }
        // Checked after both calls, so a change made by either one before it raised would show
        // here.
        EXPECT_EQ(text, L"abc");
    }
}

TEST(StringFunctions, LeafNameIsThePartAfterTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(GetLeafName(L"Public Queries/Weekly"), L"Weekly");
    // This case and the next swap the two separators, so the last one wins whichever kind it is.
    EXPECT_EQ(GetLeafName(L"a\\b/c\\Leaf"), L"Leaf");
    EXPECT_EQ(GetLeafName(L"a/b\\c/Leaf"), L"Leaf");
    EXPECT_EQ(GetLeafName(L"Weekly"), L"Weekly");
    EXPECT_EQ(GetLeafName(L"folder/"), L"");
}

} // namespace

namespace {

TEST(TempFiles, AnswerTextsShowNoPathBelowTheTemporaryFolder) {
    const std::string temp = postrider::TemporaryDirectory();
    ASSERT_FALSE(temp.empty());
    const std::wstring dir(temp.begin(), temp.end());
    struct Case {
        std::wstring text, shown;
    };
    // A path under the temporary folder shrinks to its leaf, so the subfolders "postrider-a1/2"
    // vanish as well. The colon, the quote and the text after them stay, and two paths in one text
    // are both shortened.
    const Case cases[] = {
        {L"Cannot save the attachment to " + dir + L"/postrider-a1/2/notes.txt: denied",
         L"Cannot save the attachment to notes.txt: denied"},
        {L"'" + dir + L"/postrider-b2/Weekly.txt' and " + dir + L"/x", L"'Weekly.txt' and x"},
        {L"/srv/other/file.txt stays", L"/srv/other/file.txt stays"},
        {L"no path at all", L"no path at all"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(postrider::WithoutServerPaths(c.text), c.shown);
}

} // namespace
