// The browser's command line: whatever the registered template and the address hold, splitting
// the command line by the Windows rules gives back the template's arguments with the address in
// place of %1, and templates that would need more than the address are refused.
#include "BrowserCommand.h"

#include <lumarc/cmdline.h>
#include <lumarc/text.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using helpjump::BuildBrowserCommandLine;
using lumarc::win::SplitCommandLine;

// Keeps one element per word, empty ones included, so a lost, extra or split argument still shows
// when two results are compared.
std::vector<std::string> Utf8(const std::vector<std::wstring> &words) {
    std::vector<std::string> result;
    for (const std::wstring &word : words)
        result.push_back(lumarc::text::ToUtf8(word));
    return result;
}

TEST(BrowserCommandLine, SplitsBackIntoTheTemplatesArgumentsWithTheAddress) {
    // Each address strains one rule: blanks and tabs would split an argument, a quote would open
    // or close one, a trailing backslash would escape a closing quote, an empty address would
    // vanish unless quoted, and "%1" inside an address must stay text.
    const std::wstring addresses[] = {
        L"http://example.com/help/index.htm",
        L"http://x/a b\" --evil \"c",
        L"\\\\server\\share\\page 1.htm\\",
        L"\"",
        L"",
        L"100%25 %1 %2 %%",
        L"tab\there",
    };
    struct Case {
        const wchar_t *commandTemplate;
        // A plain function pointer, so the lambdas in the table can't capture anything; the
        // address reaches them only as the parameter.
        std::vector<std::wstring> (*expected)(const std::wstring &url);
    };
    const Case cases[] = {
        {L"browser %1",
         [](const std::wstring &url) {
             return std::vector<std::wstring>{L"browser", url};
         }},
        {L"\"/opt/My Browser/run\" -new \"%1\"",
         [](const std::wstring &url) {
             return std::vector<std::wstring>{L"/opt/My Browser/run", L"-new", url};
         }},
        {L"browser --url=%1 --again=\"%1\"",
         [](const std::wstring &url) {
             // Every "%1" is replaced, and the text before it stays in the same argument: for the
             // address "a b" the second word is "--url=a b".
             return std::vector<std::wstring>{L"browser", L"--url=" + url, L"--again=" + url};
         }},
        {L"browser %1!s!",
         [](const std::wstring &url) {
             // "!s!" spells out the string format of the insert, so the result equals that of a
             // bare "%1".
             return std::vector<std::wstring>{L"browser", url};
         }},
        {L"browser --home",
         [](const std::wstring &) {
             return std::vector<std::wstring>{L"browser", L"--home"};
         }},
        {L"browser 100%% %%1",
         [](const std::wstring &) {
             // "%%" stands for one percent sign, so "%%1" ends as the text "%1" and the address
             // appears nowhere.
             return std::vector<std::wstring>{L"browser", L"100%", L"%1"};
         }},
    };
    for (const Case &c : cases) {
        for (const std::wstring &url : addresses) {
            SCOPED_TRACE(lumarc::text::ToUtf8(c.commandTemplate) + " with " +
                         lumarc::text::ToUtf8(url));
            std::optional<std::wstring> commandLine =
                BuildBrowserCommandLine(c.commandTemplate, url.c_str());
            // Must stop the test here, since the next line dereferences the optional.
            ASSERT_TRUE(commandLine.has_value());
            EXPECT_EQ(Utf8(SplitCommandLine(*commandLine)), Utf8(c.expected(url)));
        }
    }
}

TEST(BrowserCommandLine, TemplatesNeedingMoreThanTheAddressAreRefused) {
    // "%12" counts as insert twelve, not "%1" followed by a 2; "%%%3" is a percent sign and then
    // insert three; "%1!s" lacks its closing "!".
    const wchar_t *refused[] = {
        L"browser %2",       L"browser %1 %2", L"browser %12",   L"browser %%%3",
        L"browser --a=%1%9", L"browser %1!s",  L"browser %0 %2",
    };
    for (const wchar_t *commandTemplate : refused) {
        SCOPED_TRACE(lumarc::text::ToUtf8(commandTemplate));
        EXPECT_FALSE(BuildBrowserCommandLine(commandTemplate, L"http://x/").has_value());
    }
}

TEST(BrowserCommandLine, AnEmptyTemplateGivesAnEmptyCommandLine) {
    // An empty optional never equals a string, so this also proves that the template was accepted
    // rather than refused.
    EXPECT_EQ(BuildBrowserCommandLine(L"", L"http://x/"), std::wstring());
    EXPECT_EQ(BuildBrowserCommandLine(L"   ", L"http://x/"), std::wstring());
}

} // namespace
