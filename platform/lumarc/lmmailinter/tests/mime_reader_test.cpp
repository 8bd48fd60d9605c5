// The host's MIME reader judged by python3's email package over a sample inbox that python
// itself wrote: sender, subject, body and attachments must agree for every sample.
#include "lumarc/mailhost/mime_message.h"

#include "mail_reader.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace {

using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadWithPython;
using lumarc::mailhost::ParseMail;

// Adds a CR only where an LF lacks one, so "a\nb\r\n" becomes "a\r\nb\r\n" and existing pairs are
// not doubled. The test for i == 0 comes first because a leading LF has no character before it.
std::wstring WithCrLf(const std::wstring &text) {
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            out += L'\r';
        out += text[i];
    }
    return out;
}

// Searches from the start again after each erased CR, so "\r\r\n" shrinks first to "\r\n" and then
// to "\n". A CR that no LF follows stays.
std::string Newlines(std::string bytes) {
    for (size_t at; (at = bytes.find("\r\n")) != std::string::npos;)
        bytes.erase(at, 1);
    return bytes;
}

TEST(MimeReader, AgreesWithPythonOnEverySample) {
    std::string inbox = lumarc::testing::MakeScratchDir("samples");
    auto made =
        lumarc::testing::RunProcess({lumarc::testing::Python(), MAIL_SAMPLES_SCRIPT, inbox});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<std::string> files = FilesIn(inbox);
    // The fixed count keeps an empty or incomplete inbox from passing unnoticed, since the loop
    // below would then check too little. It has to change when the script writes more samples.
    ASSERT_EQ(files.size(), 11u);
    auto expected = ReadWithPython(files);
    // Results are paired by index, so `expected[i]` must be Python's reading of `files[i]`.
    ASSERT_EQ(expected.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        auto mail = lumarc::mailhost::ReadMailFile(files[i]);
        ASSERT_TRUE(mail.has_value());
        const auto &python = expected[i];
        EXPECT_EQ(mail->subject, python.Field("Subject"));
        EXPECT_EQ(mail->sender.address, python.Field("from_address"));
        EXPECT_EQ(mail->sender.name, python.Field("from_name"));
        // The host gives bodies with CR LF and Python with LF, so Python's text is brought to the
        // host's form before comparing.
        EXPECT_EQ(mail->body, WithCrLf(python.Field("body")));
        EXPECT_EQ(lumarc::text::FromUtf8(mail->bodyType), python.Field("body_type"));
        // Ends the test on a difference in number, which keeps the index into Python's list in
        // range below.
        ASSERT_EQ(mail->attachments.size(), python.attachments.size());
        for (size_t a = 0; a < mail->attachments.size(); ++a) {
            EXPECT_EQ(mail->attachments[a].fileName, python.attachments[a].first);
            // python reads files with universal newlines, so line ends are not its to judge.
            EXPECT_EQ(Newlines(mail->attachments[a].content),
                      Newlines(python.attachments[a].second));
        }
    }
}

TEST(MimeReader, TruncatedFilesStillGiveTheirHeaders) {
    // A mail cut anywhere after its header block still has its subject and sender; cuts inside
    // the structure must not read past the text (the sanitizers watch).
    std::string inbox = lumarc::testing::MakeScratchDir("cut");
    auto made =
        lumarc::testing::RunProcess({lumarc::testing::Python(), MAIL_SAMPLES_SCRIPT, inbox});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const std::string &file : FilesIn(inbox)) {
        std::string bytes = lumarc::testing::ReadFile(file);
        // The uncut mail read by the same parser is the reference here, so this test checks
        // steadiness under cutting, not the decoding itself.
        auto whole = ParseMail(bytes);
        // Samples may use either line ending, so the blank line is looked for as CR LF first and
        // then as bare LF.
        size_t headerEnd = bytes.find("\r\n\r\n");
        if (headerEnd == std::string::npos)
            headerEnd = bytes.find("\n\n");
        ASSERT_NE(headerEnd, std::string::npos) << file;
        // Adding 2 keeps the line end of the last header inside the first cut, so no header is
        // itself truncated. With headerEnd at 100 the cuts fall at 102, 109, 116 and so on; steps
        // of 7 reach many places without parsing at each byte.
        for (size_t cut = headerEnd + 2; cut < bytes.size(); cut += 7) {
            auto part = ParseMail(bytes.substr(0, cut));
            EXPECT_EQ(part.subject, whole.subject) << file << " cut at " << cut;
            EXPECT_EQ(part.sender.address, whole.sender.address) << file << " cut at " << cut;
        }
    }
}

TEST(MimeReader, ReadsWhatPythonLeavesToTheHost) {
    // Enriched text, a mail without MIME headers, an unnamed inline image, a missing closing
    // boundary and a malformed encoded-word.
    struct Case {
        // `what` names the case in a failure message, and `attachments` lists expected file names
        // only, not contents.
        const char *what;
        std::string raw;
        std::wstring subject;
        std::wstring body;
        std::vector<std::wstring> attachments;
    } cases[] = {
        {"no MIME headers, LF ends",
         "From: bob@example.org\nSubject: Hi\n\nline one\nline two\n",
         L"Hi",
         L"line one\r\nline two\r\n",
         {}},
        {"no body at all", "From: bob@example.org\r\nSubject: empty\r\n", L"empty", L"", {}},
        {"unnamed inline image and missing closing boundary",
         "From: b@example.org\r\nSubject: s\r\nContent-Type: multipart/related; boundary=XY\r\n\r\n"
         "--XY\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<html>x</html>\r\n"
         "--XY\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lG\r\n",
         L"s",
         L"<html>x</html>",
         {L"attachment1"}},
        {"malformed encoded-word stays",
         "From: b@example.org\r\nSubject: =?utf-8?x?abc?= ok\r\n\r\n",
         L"=?utf-8?x?abc?= ok",
         L"",
         {}},
        {"text after an encoded-word keeps its blank",
         "From: b@example.org\r\nSubject: =?utf-8?b?w6k=?= and\r\n =?utf-8?q?=C3=A9?=\r\n\r\n",
         L"é and é",
         L"",
         {}},
    };
    for (const auto &c : cases) {
        auto mail = ParseMail(c.raw);
        // In the malformed case "x" is neither of the encodings b and q, so the word stays as
        // written. In the folded subject the blanks around "and" count as text; white space is
        // dropped only between two encoded-words that directly follow each other.
        EXPECT_EQ(mail.subject, c.subject) << c.what;
        // Bare LF line ends come out as CR LF. The HTML body has no line end because the one
        // before the next boundary belongs to that boundary.
        EXPECT_EQ(mail.body, c.body) << c.what;
        std::vector<std::wstring> names;
        for (const auto &attachment : mail.attachments)
            names.push_back(attachment.fileName);
        // The image has no file name and is listed as "attachment1"; the missing closing boundary
        // must not lose it.
        EXPECT_EQ(names, c.attachments) << c.what;
    }
}

// Where the header lists several addresses the first one counts, and the comma inside the quoted
// "Smith, John" does not separate addresses. A comment in parentheses after a bare address serves
// as the name, and an empty value gives an empty name and address.
TEST(MimeReader, ReadsSenderForms) {
    struct Case {
        std::string value;
        std::wstring name, address;
    } cases[] = {
        {"alice@example.org", L"", L"alice@example.org"},
        {"Alice <alice@example.org>", L"Alice", L"alice@example.org"},
        {"\"Smith, John\" <john@example.org>, other@example.org", L"Smith, John",
         L"john@example.org"},
        {"john@example.org (John Smith)", L"John Smith", L"john@example.org"},
        {"=?utf-8?q?Zo=C3=AB?= <zoe@example.org>", L"Zoë", L"zoe@example.org"},
        {"", L"", L""},
    };
    for (const auto &c : cases) {
        // ParseAddress takes the header's value alone, without "From:", and decodes encoded-words
        // in the name itself.
        auto address = lumarc::mailhost::ParseAddress(c.value);
        EXPECT_EQ(address.name, c.name) << c.value;
        EXPECT_EQ(address.address, c.address) << c.value;
    }
}

} // namespace
