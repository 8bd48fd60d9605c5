// Body conversion: HTML and enriched mark-up to text, the first part of a multi-part body,
// and the choice between them.
#include "BodyConversion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using postrider::BodyConverter;

// Feeds literal mark-up and mail bodies to BodyConverter and compares the exact text, line breaks
// included. The fixture gives the converter a callback that stores the error's description, or the
// accompanying text when that is empty, in failures. The tests finish by requiring that list to be
// empty, so an error reported through the callback fails a test even when the text came out right.
class BodyConversion : public ::testing::Test {
protected:
    // The lambda keeps only `this`. Since failures is declared after converter and constructed
    // later, the callback may run only once the fixture is complete.
    BodyConverter converter{[this](const lumarc::mail::BasicError &error, const wchar_t *text) {
        failures.push_back(error.Description().empty() ? text : error.Description());
    }};
    std::vector<std::wstring> failures;
};

TEST_F(BodyConversion, HtmlMarkupBecomesText) {
    struct Case {
        const wchar_t *html, *text;
    };
    // Only known tags go: <br> and </DIV> leave a CR LF, </br> leaves nothing, and <p> and <font>
    // stay as text. "&nbsp;" needs its semicolon, and CR and LF of the source become one blank
    // each, hence two blanks in "a  b".
    const Case cases[] = {
        {L"<html><b>Hello</b> world<br>next</html>", L"Hello world\r\nnext"},
        {L"x&nbsp;y", L"x y"},
        {L"x&NBSP;y", L"x y"},
        {L"x&nbsp;", L"x "},
        {L"x&nbsp", L"x&nbsp"},
        {L"<color><param>red</param>Hi</color>", L"Hi"},
        {L"keep<param>the rest is dropped", L"keep"},
        {L"<p>Text</p> <font size=2>", L"<p>Text</p> <font size=2>"},
        {L"a\r\nb", L"a  b"},
        {L"<DIV>one</DIV>two", L"one\r\ntwo"},
        {L"<Bold>a</BOLD><italic>b</italic><underline>c</underline><excerpt>d</excerpt>", L"abcd"},
        {L"a</br>b", L"ab"},
        {L"&amp; <", L"&amp; <"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converter.HtmlToText(c.html, 1), c.text) << c.html;
    EXPECT_TRUE(failures.empty());
}

// The four blanks in the first expected text are the two CR LF pairs after the header, one blank
// for each character.
TEST_F(BodyConversion, MessageBodyPicksTheConverter) {
    // From the HTML header on; what stands before it is not part of the result.
    EXPECT_EQ(converter.GetMessageBody(L"junk\r\nContent-Type: text/html\r\n\r\n<b>x</b>"),
              L"Content-Type: text/html    x");
    EXPECT_EQ(converter.GetMessageBody(L"<HTML><i>hi</i></HTML>"), L"hi");
    // "<html>" alone is not HTML: the first line is dropped as for any plain body.
    EXPECT_EQ(converter.GetMessageBody(L"<html>\r\nline"), L"line\r\n");
    EXPECT_TRUE(failures.empty());
}

TEST_F(BodyConversion, PlainBodiesGiveTheirFirstPart) {
    struct Case {
        const char *what;
        const wchar_t *body, *text;
    };
    // A boundary ends the text only outside braces: "x _NextPart y" is kept within {Notes: ...},
    // while the later "_.ALT stop" ends the part and "after" is lost. In the last case copying
    // resumes at the empty line after the disposition headers, so "X: y" is missing but the
    // closing boundary is kept.
    const Case cases[] = {
        {"first line dropped, added LF gives an empty line", L"first\r\nsecond\r\n",
         L"second\r\n\r\n"},
        {"bare LF lines", L"first\nsecond", L"second\r\n"},
        {"stops at a part boundary",
         L"This is a multi-part message\r\n------=_NextPart_0001\r\nHello\r\n", L""},
        {"boundary inside a braced value is kept",
         L"top\r\n{Notes: a\r\nx _NextPart y\r\n}\r\n_.ALT stop\r\nafter\r\n",
         L"{Notes: a\r\nx _NextPart y\r\n}\r\n"},
        {"encoding headers dropped",
         L"top\r\n\tcharset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\nContent-Type: "
         L"text/plain;\r\nbody\r\n",
         L"Content-Type: text/plain;\r\nbody\r\n\r\n"},
        {"content after a disposition header is appended",
         L"top\r\nfirst\r\n------=_NextPart_1\r\nContent-Disposition: inline\r\nX: y\r\n\r\n"
         L"attached\r\n------=_NextPart_1--\r\n",
         L"first\r\n\r\nattached\r\n------=_NextPart_1--\r\n\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converter.GetMessageBody(c.body), c.text) << c.what;
    EXPECT_TRUE(failures.empty());
}

TEST_F(BodyConversion, LongBodiesConvertWhole) {
    // Far beyond 16-bit positions: the whole HTML body comes through, header and all.
    std::wstring html = L"<html>";
    while (html.size() < 100000)
        html += L"<b>word</b>&nbsp;";
    html += L"<br>end</html>";
    const std::wstring text = converter.GetMessageBody(L"Content-Type: text/html\r\n" + html);
    // The 20 characters taken off are "<html>" (6) and "<br>end</html>" (14). What remains is
    // units of 17, "<b>word</b>&nbsp;", which shrink to the 5 of "word "; the final 5 are CR LF
    // and "end".
    EXPECT_EQ(text.size(),
              std::wstring(L"Content-Type: text/html  ").size() + (html.size() - 20) / 17 * 5 + 5);
    EXPECT_EQ(text.substr(text.size() - 5), L"\r\nend");

    std::wstring plain = L"first\r\n";
    // 40000 lines of 6 characters put the disposition header behind position 240000, and the line
    // count itself is beyond a signed 16-bit number.
    for (int i = 0; i < 40000; ++i)
        plain += L"line\r\n";
    plain += L"Content-Disposition: attachment\r\n\r\ntail";
    const std::wstring part = converter.GetMessageBody(plain);
    // The last CR LF is not in the input; the converter adds it to the unfinished line.
    EXPECT_EQ(part.substr(part.size() - 10), L"\r\n\r\ntail\r\n");
    EXPECT_TRUE(failures.empty());
}

} // namespace
