// FormatMessageW from strings: inserts with and without printf formats, escapes, both ways of
// passing arguments, buffers, and the failures.
#include "winbase.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

// Stores only the address in a pointer-sized argument slot, so the text must outlive the call that
// formats it.
DWORD_PTR Arg(const wchar_t *text) { return reinterpret_cast<DWORD_PTR>(text); }

// With the array flag, the va_list parameter really carries a pointer to pointer-sized values,
// hence the casts. No count is passed along, so the vector must hold an entry for each insert
// number that the text reads.
std::wstring FromArray(const wchar_t *text, const std::vector<DWORD_PTR> &arguments) {
    wchar_t buffer[256];
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, text, 0, 0, buffer, 256,
        reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(arguments.data())));
    // A length of 0 counts as failure, and the error code goes into the result so that a mismatch
    // shows it. A message that formats to nothing would look the same, so no row expects an empty
    // string.
    return length ? std::wstring(buffer, length)
                  : L"<failed " + std::to_wstring(GetLastError()) + L">";
}

// The arguments must come in insert order, %1 first, with the types the formats name, since a
// va_list carries no types of its own.
std::wstring FromVaList(const wchar_t *text, ...) {
    va_list arguments;
    va_start(arguments, text);
    wchar_t buffer[256];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buffer, 256, &arguments);
    va_end(arguments);
    return length ? std::wstring(buffer, length) : L"<failed>";
}

TEST(FormatMessage, InsertsAndFormatsFromAnArgumentArray) {
    struct Case {
        const wchar_t *text;
        std::vector<DWORD_PTR> arguments;
        const wchar_t *expected;
    };
    const char narrow[] = "narrow";
    // Some rows need care. -5000000000 does not fit in 32 bits, so !I64d! and !lld! must read the
    // whole slot. A percent sign before a dot, exclamation mark or space yields just that
    // character, so "%! % x" gives an exclamation mark, two spaces and x. %0 ends the message,
    // which is why the %1 after it needs no argument.
    const Case cases[] = {
        {L"Open %1 now", {Arg(L"file.htm")}, L"Open file.htm now"},
        {L"\"%1\"", {Arg(L"C:\\a b")}, L"\"C:\\a b\""},
        {L"%2 before %1, %1 again", {Arg(L"one"), Arg(L"two")}, L"two before one, one again"},
        {L"[%1!5s!] [%1!-5s!] [%1!.2s!]", {Arg(L"abc")}, L"[  abc] [abc  ] [ab]"},
        {L"%1!ls! %2!S! %2!hs!",
         {Arg(L"wide"), reinterpret_cast<DWORD_PTR>(narrow)},
         L"wide narrow narrow"},
        {L"%1!d! %2!i! %3!u!",
         {42, static_cast<DWORD_PTR>(-5), static_cast<DWORD>(-1)},
         L"42 -5 4294967295"},
        {L"%1!x! %1!X! %1!#x! %1!08X! %1!o!", {255}, L"ff FF 0xff 000000FF 377"},
        {L"%1!+d! %1!5d!| %1!-5d!| %1!.4d!", {42}, L"+42    42| 42   | 0042"},
        {L"%1!I64d! %1!lld!", {static_cast<DWORD_PTR>(-5000000000LL)}, L"-5000000000 -5000000000"},
        {L"%1!c!%2!C!", {L'\u00e9', 'x'}, L"\u00e9x"},
        {L"%1", {0}, L"(null)"},
        {L"%10|%1", {Arg(L"1"), 0, 0, 0, 0, 0, 0, 0, 0, Arg(L"10")}, L"10|1"},
        {L"100%% sure%. %! % x", {}, L"100% sure. !  x"},
        {L"line%nnext", {}, L"line\nnext"},
        {L"stop%0 never shown %1", {}, L"stop"},
        {L"trailing %", {}, L"trailing %"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FromArray(c.text, c.arguments), c.expected);
}

// A va_list can only be read forwards. To print %3 first, the formatter has to step over %1 and %2
// with the sizes their formats give, here an int and a 64-bit value, although those formats stand
// later in the text.
TEST(FormatMessage, ReadsAVaListInInsertOrder) {
    EXPECT_EQ(FromVaList(L"%1 has %2!d! items, %3", L"box", 3, L"ok"), L"box has 3 items, ok");
    // Read by insert number, whatever order the text uses them in.
    EXPECT_EQ(FromVaList(L"%3!s! %1!d! %2!I64u!", -7, 1ULL << 40, L"last"),
              L"last -7 1099511627776");
    // An insert the text skips is passed over as a pointer-sized argument.
    EXPECT_EQ(FromVaList(L"%2", L"skipped", L"used"), L"used");
}

TEST(FormatMessage, AllocatesTheBufferOnRequest) {
    const DWORD_PTR arguments[] = {Arg(L"http://example.org/")};
    LPWSTR text = nullptr;
    // With the allocate flag the buffer parameter takes the address of a pointer, which the call
    // sets to a new block. The size of 0 is then a minimum and not a limit. The caller owns the
    // block and releases it with LocalFree.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                      FORMAT_MESSAGE_ALLOCATE_BUFFER,
                                  L"\"%1\"", 0, 0, reinterpret_cast<LPWSTR>(&text), 0,
                                  reinterpret_cast<va_list *>(const_cast<DWORD_PTR *>(arguments)));
    // 19 characters of the inserted text and two quotes, without the terminator.
    ASSERT_EQ(length, 21u);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"\"http://example.org/\"");
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, FailuresAndIgnoredInserts) {
    wchar_t buffer[8];
    SetLastError(0);
    // Nine characters and a terminator do not fit in 8; the seven characters tried below fill the
    // buffer exactly.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"123456789", 0, 0, buffer, 8, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, L"1234567", 0, 0, buffer, 8, nullptr), 7u);

    // In turn: an insert without an argument list, a format with no closing mark, a floating-point
    // format, a width taken from an argument, and an unknown conversion. The argument list is null
    // each time, so the call must fail without reading from it.
    for (const wchar_t *text : {L"needs %1", L"%1!d", L"%1!f!", L"%1!*d!", L"%1!q!"}) {
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_STRING, text, 0, 0, buffer, 8, nullptr), 0u);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    wchar_t wide[64];
    // Ignored inserts are copied as written, formats included, so a null argument list is fine.
    // Other escapes still work: %n becomes a line break.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  L"%1!d! and %2 stay%n", 0, 0, wide, 64, nullptr);
    EXPECT_EQ(std::wstring(wide, length), L"%1!d! and %2 stay\n");

    SetLastError(0);
    // Even a common system error number has no message text here, so callers must be ready for the
    // failure.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND, 0, wide, 64,
                             nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(LocalMemory, ZeroInitialisesOnRequest) {
    // LPTR asks for fixed, zeroed memory; a fixed block's handle is its address, so it can be cast
    // and read directly.
    auto *block = static_cast<unsigned char *>(LocalAlloc(LPTR, 1000));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(block[i], 0) << i;
    EXPECT_EQ(LocalFree(block), nullptr);
    // A request for zero bytes still yields a non-null handle, which has to be freed like any
    // other.
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr);
    EXPECT_EQ(LocalFree(empty), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
}

} // namespace
