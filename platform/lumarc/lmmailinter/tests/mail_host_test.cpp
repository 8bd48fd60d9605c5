// The host's driver with a registered handler: Initialize with the mailbox's user, one
// HandleMessage per inbox file in name order, answers in the outbox, Finalize at the end; and
// the lmmailhost program over the same inbox.
#include "lumarc/mailhost/mail_host.h"

#include "mail_reader.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/com/server_library.h"
#include "lumarc/inet/outbox.h"
#include "lumarc/text.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>

namespace {

using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadWithPython;

// A printf format whose single %s takes the subject, so a literal percent sign added here would
// have to be doubled. The second part has a file name and a disposition, which makes it an
// attachment although it is plain text like the body.
const char kMail[] = "From: Alice <alice@example.org>\r\nSubject: %s\r\n"
                     "Content-Type: multipart/mixed; boundary=B\r\n\r\n"
                     "--B\r\nContent-Type: text/plain\r\n\r\nHello\r\n"
                     "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
                     "filename=note.txt\r\n\r\nnote\r\n--B--\r\n";

std::string MailWithSubject(const std::string &subject) {
    char buffer[1024];
    // Output is cut at 1023 characters, which the short subjects used here stay well below; a very
    // long one would lose the end of the mail.
    std::snprintf(buffer, sizeof buffer, kMail, subject.c_str());
    return buffer;
}

// Gives each test an initialized COM, the registered echo handler and a fresh inbox of three
// visible mails and one hidden file. A failed assertion in SetUp keeps the test body from running.
class MailHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // Start finds the handler by its ProgID, so the library has to be registered before a test
        // starts a host.
        ASSERT_EQ(
            lumarc::com::RegisterServerLibrary(lumarc::text::FromUtf8(MAILTEST_HANDLER_LIBRARY)),
            S_OK);
        inbox_ = lumarc::testing::MakeScratchDir("inbox");
        // The digits fix the order of handling. The subject "fail" makes the handler return an
        // error text, the third mail carries the host's own answer prefix, and the name with the
        // leading dot must be skipped.
        lumarc::testing::WriteFile(inbox_ + "/1.eml", MailWithSubject("first"));
        lumarc::testing::WriteFile(inbox_ + "/2.eml", MailWithSubject("fail"));
        lumarc::testing::WriteFile(inbox_ + "/3.eml", MailWithSubject("LMHandler Mail: old"));
        lumarc::testing::WriteFile(inbox_ + "/.hidden", MailWithSubject("ignored"));
    }
    // Runs after the test body has ended, so a MailHost declared there has already been destroyed
    // while COM was still up.
    void TearDown() override { CoUninitialize(); }

    std::string inbox_;
};

TEST_F(MailHostTest, HandsEveryMailToTheHandlerAndCollectsItsAnswers) {
    lumarc::mailhost::MailHost host;
    // Start returns an empty string on success and otherwise the reason, so comparing with empty
    // text also prints that reason when the check fails.
    ASSERT_EQ(host.Start(L"mailtest.EchoHandler", L"Support", {L"Support", L"support@example.org"}),
              L"");
    auto handled = host.HandleFolder(inbox_);
    ASSERT_EQ(handled.size(), 3u);
    EXPECT_EQ(handled[0].result, L"");
    // An error the handler returns as its result is not a failed call: `callFailed` stays false,
    // the text is passed on, and an answer is still collected for this mail.
    EXPECT_EQ(handled[1].result, L"LM Error: failing on request");
    EXPECT_FALSE(handled[1].callFailed);
    EXPECT_EQ(handled[2].result, L"");
    EXPECT_TRUE(handled[2].answers.empty()) << "the host's own answers are left alone";
    ASSERT_EQ(handled[0].answers.size(), 1u);
    ASSERT_EQ(handled[1].answers.size(), 1u);

    auto answers = ReadWithPython({handled[0].answers[0], handled[1].answers[0]});
    EXPECT_EQ(answers[0].Field("Subject"), L"LMHandler Mail: first");
    EXPECT_EQ(answers[0].Field("To"), L"alice@example.org");
    // The echo shows what the handler saw through the host's objects. The mail has one attachment,
    // so position 2 reads as Nothing rather than ending the handler with an error.
    EXPECT_EQ(answers[0].Field("body"), L"Mailbox: Support support@example.org\n"
                                        L"From: Alice <alice@example.org>\n"
                                        L"Subject: first\n"
                                        L"Attachment 1: note.txt\n"
                                        L"Attachment 2: Nothing\n"
                                        L"Body:\nHello\n");
    EXPECT_EQ(answers[1].Field("body"), L"LM Error: failing on request\n");
    // The handler saved the attachment under a Windows-style path into the temporary folder.
    EXPECT_EQ(lumarc::testing::ReadFile(std::string(std::getenv("TMPDIR")) + "/note.txt"), "note");

    host.Finish();
    EXPECT_EQ(lumarc::testing::ReadFile(std::string(std::getenv("TMPDIR")) + "/echo-finalized"),
              "finalized\n");
    host.Finish(); // finalizes once
    EXPECT_EQ(lumarc::testing::ReadFile(std::string(std::getenv("TMPDIR")) + "/echo-finalized"),
              "finalized\n");
}

// Each From value fails to give exactly one usable address: some lack a part, one has two
// addresses inside one pair of brackets, one has two dots in a row. The handler's attempt to
// answer must end in an error text and leave no mail in the outbox.
TEST_F(MailHostTest, ASenderThatIsNotOneAddressGetsNoAnswer) {
    const std::string senders[] = {"not an address",
                                   "<>",
                                   "Mallory <victim@a.example other@b.example>",
                                   "a@b@c.example",
                                   "@example.org",
                                   "user@",
                                   "a..b@example.org",
                                   "=?UTF-8?B?dmljdGltQGEuZXhhbXBsZQ==?="};
    const std::string inbox = lumarc::testing::MakeScratchDir("senders");
    // The files are named 0.eml to 7.eml, so name order equals array order and `handled[i]`
    // belongs to `senders[i]`. From eleven entries on, 10.eml would sort before 2.eml and break
    // that pairing.
    for (size_t i = 0; i < std::size(senders); ++i)
        lumarc::testing::WriteFile(inbox + "/" + std::to_string(i) + ".eml",
                                   "From: " + senders[i] + "\r\nSubject: hello\r\n\r\nHi\r\n");
    lumarc::mailhost::MailHost host;
    ASSERT_EQ(host.Start(L"mailtest.EchoHandler", L"Support", {L"Support", L"support@example.org"}),
              L"");
    auto handled = host.HandleFolder(inbox);
    ASSERT_EQ(handled.size(), std::size(senders));
    for (size_t i = 0; i < handled.size(); ++i) {
        SCOPED_TRACE(senders[i]);
        EXPECT_TRUE(handled[i].answers.empty());
        EXPECT_NE(handled[i].result.find(L"The sender's address does not parse"),
                  std::wstring::npos)
            << lumarc::text::ToUtf8(handled[i].result);
    }
    // Looks at the folder as well as the collected answers, so a file written but not reported
    // would show too.
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());
}

TEST_F(MailHostTest, TheMailHandlerTableDispatchesTheConfigurationMembers) {
    lumarc::mailhost::MailHost host;
    ASSERT_EQ(host.Start(L"mailtest.EchoHandler", L"box", {L"", L"box@example.org"}), L"");
    CComBSTR mailbox(L"box"), product;
    // Plain VARIANTs free nothing when they go out of scope. The strings stay owned by `mailbox`
    // and `product`, which must therefore outlive the call.
    VARIANT args[4];
    args[0].vt = VT_I2;
    args[0].iVal = 1;
    args[1].vt = VT_BYREF | VT_BSTR;
    args[1].pbstrVal = &mailbox;
    args[2].vt = VT_BYREF | VT_BSTR;
    // `product` starts as a null BSTR; the handler stores its text through this pointer, and the
    // CComBSTR frees it afterwards.
    args[2].pbstrVal = &product;
    args[3].vt = VT_DISPATCH;
    args[3].pdispVal = nullptr;
    CComVariant result;
    ASSERT_EQ(lumarc::com::CallByName(host.Handler(), L"Configure", DISPATCH_METHOD, args, 4,
                                      &result, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    // VARIANT_TRUE is -1, so a comparison with 1 or with C++ true would fail.
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
    EXPECT_STREQ(product.m_str, L"Lumarc") << "the out text comes back through the reference";
    CComVariant name(L"box");
    EXPECT_EQ(lumarc::com::CallByName(host.Handler(), L"MboxDelete", DISPATCH_METHOD, &name, 1,
                                      nullptr, nullptr),
              S_OK);
}

TEST_F(MailHostTest, ReportsWhatCannotStartOrBeRead) {
    lumarc::mailhost::MailHost host;
    EXPECT_EQ(host.Start(L"no.SuchHandler", L"box", {L"", L"box@example.org"}),
              L"The handler no.SuchHandler is not registered");
    // After the failed Start there is no handler to call, and Handle reports that through
    // `callFailed`. The same host can then be started with a valid ProgID.
    auto unstarted = host.Handle(inbox_ + "/1.eml");
    EXPECT_TRUE(unstarted.callFailed);
    ASSERT_EQ(host.Start(L"mailtest.EchoHandler", L"box", {L"", L"box@example.org"}), L"");
    auto missing = host.Handle(inbox_ + "/none.eml");
    EXPECT_TRUE(missing.callFailed);
    EXPECT_EQ(missing.result, L"The mail file cannot be read");
}

TEST_F(MailHostTest, TheProgramPrintsEachMailsResult) {
    // Runs the real program as a child process. It registers nothing itself, so the handler's
    // registration must already be in place and visible outside this process.
    auto run =
        lumarc::testing::RunProcess({LMMAILHOST_PROGRAM, "mailtest.EchoHandler", "Support", inbox_},
                                    "", {"LUMARC_MAILBOX_ADDRESS=support@example.org"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    size_t start = 0;
    // Takes the text up to each newline and moves past it; output after the last newline would not
    // be counted as a line.
    for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(run.out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 5u) << run.out;
    EXPECT_EQ(lines[0], "1.eml: handled");
    // `rfind` from position 0 can match only at the start, which makes this a prefix test; the
    // answer's file name is left open.
    EXPECT_EQ(lines[1].rfind("  answer: " + lumarc::inet::OutboxDirectory() + "/", 0), 0u);
    EXPECT_EQ(lines[2], "2.eml: LM Error: failing on request");
    EXPECT_EQ(lines[4], "3.eml: handled");
    EXPECT_EQ(FilesIn(lumarc::inet::OutboxDirectory()).size(), 2u);

    auto usage = lumarc::testing::RunProcess({LMMAILHOST_PROGRAM, "only-one"});
    // A wrong argument count ends with 2 before COM is touched, while a handler that cannot start
    // ends with 1 and its reason on stderr.
    EXPECT_EQ(usage.status, 2);
    auto unknown = lumarc::testing::RunProcess({LMMAILHOST_PROGRAM, "no.Such", "box", inbox_});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("not registered"), std::string::npos);
}

} // namespace
