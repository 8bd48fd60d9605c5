// String resources: tables compiled from strings.tsv into a library and into the program, read
// with LoadStringW/LoadStringA, and the table generator's refusal of malformed tables.
#include "lumarc/codepage.h"
#include "lumarc/resources.h"
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>

namespace {

// Members are built in declaration order, so LUMARC_ACP is under the fixture's control before the
// library loads and until after it is freed. A constructor cannot stop a test, so tests that read
// the library assert module_ first.
class StringResources : public ::testing::Test {
protected:
    StringResources() : acp_("LUMARC_ACP", nullptr), module_(LoadLibraryW(L"wintest_strings")) {}
    ~StringResources() override {
        // Null if loading failed or if a test freed the library itself, which keeps the handle
        // from being freed twice.
        if (module_)
            FreeLibrary(module_);
    }

    wintest::ScopedEnv acp_;
    HMODULE module_;
};

TEST_F(StringResources, LibraryTableGivesItsTextsExactly) {
    ASSERT_NE(module_, nullptr);
    const std::pair<UINT, std::wstring> expected[] = {
        {1, L"Hello from a library"},
        {2, L"Gr\u00fc\u00dfe \u2013 \u65e5\u672c\u8a9e \u2013 \U0001F600"},
        {3, L"Two\tcolumns\nand a line, a backslash \\ and \"quotes\"?"},
    };
    for (const auto &[id, text] : expected) {
        wchar_t buffer[1024];
        // The size counts the terminator, the returned length does not; a string built from that
        // length cannot show whether the terminator was written, hence the separate check.
        int length = LoadStringW(module_, id, buffer, 1024);
        EXPECT_EQ(std::wstring(buffer, static_cast<size_t>(length)), text) << id;
        EXPECT_EQ(buffer[length], L'\0');
    }
}

TEST_F(StringResources, MissingEmptyTruncatedAndPointerReads) {
    ASSERT_NE(module_, nullptr);
    wchar_t buffer[6];
    for (UINT id : {4u, 999u}) { // 4 is empty, which counts as missing
        SetLastError(0);
        EXPECT_EQ(LoadStringW(module_, id, buffer, 6), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    }
    EXPECT_EQ(LoadStringW(module_, 1, buffer, 6), 5);
    EXPECT_EQ(std::wstring(buffer), L"Hello");

    const wchar_t *direct = nullptr;
    // With a size of 0 the buffer argument is taken as the address of a pointer, which receives
    // the location of the stored text; the full length is returned.
    EXPECT_EQ(LoadStringW(module_, 1, reinterpret_cast<LPWSTR>(&direct), 0), 20);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(std::wstring(direct, 20), L"Hello from a library");
    EXPECT_EQ(direct, lumarc::win::FindString(module_, 1));
}

TEST_F(StringResources, ProgramTableIsTheNullModules) {
    wchar_t buffer[64];
    int length = LoadStringW(nullptr, 100, buffer, 64);
    EXPECT_EQ(std::wstring(buffer, static_cast<size_t>(length)), L"From the program");
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 64), 0); // the library's, not the program's
}

TEST_F(StringResources, AnsiReadsUseTheSystemCodePageAndCutBetweenCharacters) {
    ASSERT_NE(module_, nullptr);
    char buffer[64];
    int length = LoadStringA(module_, 2, buffer, 64);
    // In Windows-1252 the three Japanese characters and the emoji have no byte, so one question
    // mark stands for each. The literal is split because an e right after \xdf would be read as
    // part of the hex escape.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), "Gr\xfc\xdf"
                                                                "e \x96 ??? \x96 ?");

    wintest::ScopedEnv acp("LUMARC_ACP", "932");
    length = LoadStringA(module_, 2, buffer, 64);
    const std::string full(buffer, static_cast<size_t>(length));
    EXPECT_NE(full.find("\x93\xfa\x96{\x8c\xea"), std::string::npos); // the Japanese word
    // Every shorter buffer gets a prefix that ends between characters: at most one byte short
    // of full, and still valid text of the page.
    for (int size = 1; size <= length; ++size) {
        int cut = LoadStringA(module_, 2, buffer, size);
        std::string part(buffer, static_cast<size_t>(cut));
        EXPECT_EQ(buffer[cut], '\0');
        EXPECT_EQ(full.compare(0, part.size(), part), 0) << size;
        // One byte goes to the terminator, leaving size - 1; if a two-byte character would
        // straddle that end, its first byte is dropped too, leaving size - 2.
        EXPECT_GE(cut, size - 2) << size;
        // Passing cut + 1 converts the terminator as well, hence the extra 1 expected.
        // MB_ERR_INVALID_CHARS makes half a character return 0.
        EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, part.data(), cut + 1, nullptr, 0),
                  cut == 0 ? 1 : static_cast<int>(lumarc::win::FromCodePage(932, part).size()) + 1)
            << size;
    }
}

TEST_F(StringResources, TablesGoWithTheirModuleAndLaterEntriesWin) {
    ASSERT_NE(module_, nullptr);
    EXPECT_TRUE(FreeLibrary(module_));
    wchar_t buffer[64];
    EXPECT_EQ(LoadStringW(module_, 1, buffer, 64), 0);
    module_ = nullptr;

    static const lumarc::win::StringResource first[] = {{1, L"one"}, {2, L"two"}};
    static const lumarc::win::StringResource second[] = {{2, L"deux"}};
    auto module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7000));
    lumarc::win::RegisterStringTable(module, first, 2);
    lumarc::win::RegisterStringTable(module, second, 1);
    // Id 1 is absent from the second table, so the search must go on to the first; id 2 is in
    // both, and the later registration wins.
    EXPECT_EQ(std::wstring(lumarc::win::FindString(module, 1)), L"one");
    EXPECT_EQ(std::wstring(lumarc::win::FindString(module, 2)), L"deux");
    lumarc::win::UnregisterStringTable(module);
    EXPECT_EQ(lumarc::win::FindString(module, 1), nullptr);
}

TEST(StringTableGenerator, RefusesMalformedTables) {
    std::string dir = lumarc::testing::MakeScratchDir("tables");
    // Line numbers in the messages start at 1 and count comments and blank lines, so the bad
    // escape below a comment and an empty line is reported at 3.
    const std::pair<std::string, std::string> bad[] = {
        {"1\tone\n1\tagain\n", ":2: id 1 appears twice"},
        {"1 no tab\n", ":1: expected"},
        {"x\tnot a number\n", ":1: id 'x'"},
        {"70000\ttoo big\n", ":1: id 70000"},
        {"# fine\n\n2\tbad \\q escape\n", ":3: unknown escape"},
        {"3\tends in \\\n", ":1: unknown escape"},
        {"4\t\xff\n", "not UTF-8"},
    };
    for (const auto &[table, message] : bad) {
        std::string input = dir + "/bad.tsv", output = dir + "/bad.cpp";
        lumarc::testing::WriteFile(input, table);
        auto result = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), WINTEST_STRING_TABLE_GENERATOR, input, output});
        EXPECT_EQ(result.status, 1) << table;
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
    }

    std::string input = dir + "/good.tsv", output = dir + "/good.cpp";
    lumarc::testing::WriteFile(input, "# comment\r\n\r\n7\ttab\\there\r\n5\t\r\n");
    auto result = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), WINTEST_STRING_TABLE_GENERATOR, input, output});
    EXPECT_EQ(result.status, 0) << result.err;
    std::string source = lumarc::testing::ReadFile(output);
    // Entries are ordered by id, 5 before 7 although the input has 7 first, and the empty text
    // keeps its entry. The tab becomes \011, an octal escape that ends after three digits, so
    // following text cannot join it.
    EXPECT_NE(source.find("{5, L\"\"},\n    {7, L\"tab\\011here\"},"), std::string::npos) << source;
}

} // namespace
