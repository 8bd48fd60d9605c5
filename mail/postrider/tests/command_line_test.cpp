// The subject rule and the tokens of a command line.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

using postrider::GetNextToken;
using postrider::GetRest;
using postrider::ParseSubject;

// Fixes how ParseSubject turns a mail's subject into a command line, which subjects IsOwnMail
// accepts, and how a command line is cut up. GetNextToken and GetRest both take a 1-based
// position; GetNextToken moves the caller's index on, so calling it in a loop walks the line until
// it returns false.
TEST(SubjectRule, BracketedRecordReferencesBecomeCommandLines) {
    struct Case {
        const wchar_t *subject, *line;
    };
    // The number is padded to eight digits, so 42 becomes 00000042 and nine digits stay as they
    // are. The name matches in either case but is written as the caller gave it, and a bracket
    // without a usable number does not stop the search.
    const Case cases[] = {
        {L"Re: crash [sampl42]", L"Defect SAMPL00000042"},
        {L"[SAMPL123456789]", L"Defect SAMPL123456789"},
        {L"[SAMPL] x", L"[SAMPL] x"},
        {L"SAMPL42", L"SAMPL42"},
        {L"] SAMPL42 [", L"] SAMPL42 ["},
        {L"[x] SAMPL12 [SAMPL34]", L"Defect SAMPL00000034"},
        {L"no reference", L"no reference"},
        {L"[SAMPLx] [SAMPL7]", L"Defect SAMPL00000007"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseSubject(c.subject, L"SAMPL"), c.line) << c.subject;
    // Without a database name to look for, the subject is the command line.
    EXPECT_EQ(ParseSubject(L"[SAMPL1]", L""), L"[SAMPL1]");
}

TEST(SubjectRule, ReferenceFarIntoALongSubjectIsFound) {
    // Puts the bracket beyond 32767, the largest signed 16-bit position.
    const std::wstring subject = std::wstring(40000, L'x') + L" [SAMPL5]";
    EXPECT_EQ(ParseSubject(subject, L"SAMPL"), L"Defect SAMPL00000005");
}

TEST(SubjectRule, OwnAnswersAreRecognisedByTheirExactPrefix) {
    EXPECT_TRUE(postrider::IsOwnMail(L"LMHandler Mail: Re: x"));
    EXPECT_FALSE(postrider::IsOwnMail(L"lmhandler mail: Re: x"));
    EXPECT_FALSE(postrider::IsOwnMail(L"LMHandler Mail:"));
}

TEST(CommandTokens, TokensAreSeparatedByEveryKindOfBlank) {
    const std::wstring line = L"  re:\tDefect\x3000Modify\r\nSAMPL00000001  ";
    long index = 1;
    std::wstring token;
    std::vector<std::wstring> tokens;
    while (GetNextToken(index, line, token))
        tokens.push_back(token);
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"re:", L"Defect", L"Modify", L"SAMPL00000001"}));
    EXPECT_EQ(token, L"");
    // The line has 36 characters and the last token ends at 34, so index rests at 35, the first
    // trailing blank.
    EXPECT_EQ(index, static_cast<long>(line.size()) - 1) << "unchanged by the failing call";
}

TEST(CommandTokens, RestSkipsSpacesButKeepsATab) {
    std::wstring token;
    // "runquery" has 8 characters, so 9 is the position just behind it. In the last call below
    // that is past the end of the text, which still succeeds with an empty rest.
    EXPECT_TRUE(GetRest(9, L"runquery  Public Queries/All Defects", token));
    EXPECT_EQ(token, L"Public Queries/All Defects");
    EXPECT_TRUE(GetRest(9, L"runquery\tOpen", token));
    EXPECT_EQ(token, L"\tOpen");
    EXPECT_TRUE(GetRest(9, L"runquery", token));
    EXPECT_EQ(token, L"");
}

} // namespace
