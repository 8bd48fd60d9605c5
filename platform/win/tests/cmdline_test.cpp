// Splitting command lines by the Windows rules, and quoting that survives the split.
#include "lumarc/cmdline.h"
#include "lumarc/text.h"

#include <gtest/gtest.h>

using lumarc::win::QuoteArgument;
using lumarc::win::SplitCommandLine;

namespace {

// Compares SplitCommandLine with a table of lines and their arguments, then relies on it to check
// QuoteArgument, whose output must split back into the argument it was given. A failed comparison
// prints the command line as UTF-8.
TEST(CommandLine, SplitsByTheWindowsRules) {
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L"a b  c", {L"a", L"b", L"c"}},
        {L"  \tlead\t trail  ", {L"lead", L"trail"}},
        {L"", {}},
        {L"\"a b\" c", {L"a b", L"c"}},
        {L"x\"y z\"w", {L"xy zw"}},
        {L"a\\\\b c\\", {L"a\\\\b", L"c\\"}}, // backslashes not before a quote
        {L"a\\\"b", {L"a\"b"}},               // 1 backslash + quote
        {L"a\\\\\\\"b", {L"a\\\"b"}},         // 3 backslashes + quote
        {L"a\\\\\"b c\"", {L"a\\b c"}},       // 2 backslashes + quote toggles
        {L"\"a\"\"b\"", {L"a\"b"}},           // "" inside quotes
        {L"\"\"", {L""}},
        {L"a \"\" b", {L"a", L"", L"b"}},
        {L"\"unterminated arg", {L"unterminated arg"}},
        {L"\"/usr/bin/prog\" \"%1\"", {L"/usr/bin/prog", L"%1"}},
    };
    for (const auto &[line, expected] : cases)
        EXPECT_EQ(SplitCommandLine(line), expected) << lumarc::text::ToUtf8(line);
}

// The arguments are ones that plain quoting would damage. In `trailing space\`, for example, a
// closing quote right after the backslash would be read as a literal quote, so the backslash has
// to be doubled.
TEST(CommandLine, QuotedArgumentsSplitBackExactly) {
    const std::vector<std::wstring> arguments = {
        L"plain",
        L"",
        L" ",
        L"two words",
        L"tab\there",
        L"\"",
        L"\"\"",
        L"a\"b",
        L"trailing\\",
        L"trailing space\\",
        L"\\\\server\\share",
        L"a\\\"b",
        L"\\\"",
        L"\\\\\"\\",
        L"new\nline",
        L"\u65e5\u672c \u8a9e",
        L"%1",
        L"'single'",
    };
    std::wstring line;
    for (const auto &argument : arguments) {
        std::wstring quoted = QuoteArgument(argument);
        EXPECT_EQ(SplitCommandLine(quoted), std::vector<std::wstring>{argument})
            << lumarc::text::ToUtf8(quoted);
        // Each argument is also joined to one long line, so that quoting which spills into its
        // neighbour fails the comparison after the loop. The blank at the very end adds no
        // argument.
        line += quoted + L" ";
    }
    EXPECT_EQ(SplitCommandLine(line), arguments);
    // Arguments that need nothing are left alone.
    EXPECT_EQ(QuoteArgument(L"C:\\dir\\file.txt"), L"C:\\dir\\file.txt");
}

} // namespace
