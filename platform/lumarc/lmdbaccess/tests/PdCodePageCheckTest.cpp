// The check whether a database stores every character of a code page, and the report of the
// characters it could not store.
#include "AdCodePage.h"
#include "PdInvalidCharacter.h"

#include "TestDatabase.h"

#include <gtest/gtest.h>

using namespace lmdbaccess_test;

namespace {

std::vector<std::wstring> Summaries(const PdInvalidCharacterList &list) {
    std::vector<std::wstring> texts;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        texts.emplace_back(static_cast<LPCWSTR>(list.GetNext(pos).GetSummary()));
    return texts;
}

long ScratchTables(PdDatabase &db) {
    long count = -1;
    db.FetchLong(L"SELECT count(*) FROM sqlite_temp_master WHERE name = 'pd_codepage_probe'",
                 &count);
    return count;
}

} // namespace

TEST(BruteForceCodePageCheck, StoresEveryCharacterOfThePage) {
    auto db = CreateDatabase("probe_ok");
    for (UINT number : {1252u, 932u, 936u}) {
        PdInvalidCharacterList list;
        EXPECT_EQ(1, db->BruteForceCodePageCheck(AdCodePage(number), &list, 0)) << number;
        EXPECT_TRUE(list.IsEmpty()) << number;
        EXPECT_EQ(1, db->BruteForceCodePageCheck(AdCodePage(number), nullptr, 0)) << number;
    }
    // The scratch table is gone and the database itself untouched.
    EXPECT_EQ(0, ScratchTables(*db));
    long tables = -1;
    db->FetchLong(L"SELECT count(*) FROM sqlite_master", &tables);
    EXPECT_EQ(0, tables);
}

TEST(BruteForceCodePageCheck, ReportsWhatTheDatabaseGivesBackChanged) {
    auto db = CreateDatabase("probe_bad");
    // A database that loses characters, made with a trigger on the check's scratch table: the
    // Euro sign comes back as '?', 'A' not at all, the no-break space as a control, and U+00E9
    // as the text of its number.
    db->ExecuteSQL(L"CREATE TEMP TABLE pd_codepage_probe(code_point INTEGER PRIMARY KEY, ch TEXT);"
                   L"CREATE TEMP TRIGGER lossy AFTER INSERT ON pd_codepage_probe BEGIN "
                   L"UPDATE pd_codepage_probe SET ch = '?' WHERE code_point = 8364 AND "
                   L"new.code_point = 8364; "
                   L"UPDATE pd_codepage_probe SET ch = char(1) WHERE code_point = 160 AND "
                   L"new.code_point = 160; "
                   L"UPDATE pd_codepage_probe SET ch = 233 WHERE code_point = 233 AND "
                   L"new.code_point = 233; "
                   L"DELETE FROM pd_codepage_probe WHERE code_point = 65; END");

    PdInvalidCharacterList list;
    EXPECT_EQ(0, db->BruteForceCodePageCheck(AdCodePage(1252), &list, 0));
    std::vector<std::wstring> expected = {
        L"U+0041 'A' (code page 1252 bytes 41) did not come back.\n",
        L"U+00a0 '\u00a0' (code page 1252 bytes a0) came back as (U+0001).\n",
        L"U+00e9 '\u00e9' (code page 1252 bytes e9) came back as '233' (U+0032 U+0033 U+0033).\n",
        L"U+20ac '\u20ac' (code page 1252 bytes 80) came back as '?' (U+003f).\n",
    };
    EXPECT_EQ(expected, Summaries(list));
    ASSERT_EQ(4, list.GetCount());
    EXPECT_EQ(0x20ACu, list.GetTail().GetCodePoint());
    EXPECT_EQ(L"80", std::wstring(list.GetTail().GetCodePageBytes()));
    EXPECT_FALSE(list.GetHead().CameBack());
    EXPECT_EQ(0, ScratchTables(*db));

    // Without a list only the answer is given; a limit stops at that many failures.
    db->ExecuteSQL(L"CREATE TEMP TABLE pd_codepage_probe(code_point INTEGER PRIMARY KEY, ch TEXT);"
                   L"CREATE TEMP TRIGGER lossy AFTER INSERT ON pd_codepage_probe BEGIN "
                   L"UPDATE pd_codepage_probe SET ch = '' WHERE code_point = new.code_point "
                   L"AND new.code_point BETWEEN 97 AND 122; END");
    PdInvalidCharacterList limited;
    EXPECT_EQ(0, db->BruteForceCodePageCheck(AdCodePage(20127), &limited, 2));
    EXPECT_EQ(
        (std::vector<std::wstring>{L"U+0061 'a' (code page 20127 bytes 61) came back empty.\n",
                                   L"U+0062 'b' (code page 20127 bytes 62) came back empty.\n"}),
        Summaries(limited));
}

TEST(PdInvalidCharacter, ShowsControlCharactersOnlyByTheirCode) {
    PdInvalidCharacter nel(1252, 0x85, L"3f", true, CString(L"\n"));
    EXPECT_EQ(L"U+0085 (code page 1252 bytes 3f) came back as (U+000a).\n",
              std::wstring(nel.GetSummary()));
    PdInvalidCharacter astral(932, 0x1F600, L"3f", true, CString(L"\U0001F600x"));
    EXPECT_EQ(L"U+1f600 '\U0001F600' (code page 932 bytes 3f) came back as '\U0001F600x' "
              L"(U+1f600 U+0078).\n",
              std::wstring(astral.GetSummary()));
}
