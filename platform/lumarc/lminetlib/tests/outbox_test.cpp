// The outbox files, judged by python3's email package: headers and body come back exactly,
// whatever the text holds.
#include "lumarc/inet/outbox.h"

#include "KeMailMsg.h"
#include "lumarc/text.h"
#include "mail_reader.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using lumarc::inet::DeliverMail;
using lumarc::inet::OutgoingMail;
using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadMail;
using lumarc::inet::testing::ReadWithPython;

// The hidden names in a folder: the outbox's own counter, and whatever a delivery left.
std::set<std::string> HiddenIn(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] == '.' && name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// Mail line ends are CR LF on the wire; a reader gives them back as LF.
std::wstring AsRead(std::wstring text) {
    for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;)
        text.erase(at, 1);
    return text;
}

TEST(Outbox, WhatIsWrittenIsWhatAReaderSees) {
    std::wstring longLine(300, L'x');
    longLine += L" é ";
    struct Case {
        const char *what;
        std::wstring subject;
        std::wstring body;
    };
    const Case cases[] = {
        {"plain", L"Defect  DB00000001 Fix it", L"Headline: Crash\r\nState: Open\r\n"},
        {"non-ASCII subject", L"Überprüfung – 東京 😀", L"Grüße\r\n"},
        {"long ASCII subject",
         L"A subject that is much longer than one line of a mail header may be, so it is folded "
         L"at the blanks between its words",
         L"x"},
        {"long subject without blanks", std::wstring(200, L'y'), L"x"},
        {"subject that looks encoded", L"=?utf-8?q?not_encoded?=", L"x"},
        {"blanks around the subject", L"  padded  ", L"x"},
        {"empty subject", L"", L""},
        {"long lines, trailing blanks, = and lone CR",
         longLine + L"\r\nends with blanks  \r\n1=1\rcr\r\n\r\nlast", L""},
        {"LF line ends", L"s", L"one\ntwo\n"},
    };
    std::string outbox = lumarc::inet::OutboxDirectory();
    std::vector<std::string> paths;
    for (const auto &c : cases) {
        OutgoingMail mail;
        mail.from = L"Rule Sender <sender@example.org>";
        mail.to = {L"a@example.org", L"", L" b@example.org"};
        mail.cc = {L"José Núñez <jose@example.org>"};
        mail.subject = c.subject;
        mail.body = c.body;
        std::string path;
        ASSERT_EQ(DeliverMail(mail, &path), L"") << c.what;
        paths.push_back(path);
    }
    // One file per mail, no leftovers, and the names sort in the order the mails were sent.
    EXPECT_EQ(FilesIn(outbox), paths);
    auto read = ReadWithPython(paths);
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const auto &m = read[i];
        EXPECT_EQ(m.Field("From"), L"Rule Sender <sender@example.org>") << c.what;
        EXPECT_EQ(m.Field("To"), L"a@example.org, b@example.org") << c.what;
        EXPECT_EQ(m.Field("Cc"), L"José Núñez <jose@example.org>") << c.what;
        EXPECT_EQ(m.Field("Subject"), c.subject) << c.what;
        EXPECT_EQ(m.Field("content_type"), L"text/plain") << c.what;
        EXPECT_EQ(m.Field("charset"), L"utf-8") << c.what;
        EXPECT_EQ(m.Field("MIME-Version"), L"1.0") << c.what;
        EXPECT_TRUE(m.Has("Date") && m.Has("Message-ID")) << c.what;
        EXPECT_EQ(m.Field("defects"), L"") << c.what;
        // The reader ends a body that did not end its last line.
        std::wstring expected = AsRead(c.body);
        if (expected.empty() || expected.back() != L'\n')
            expected += L'\n';
        EXPECT_EQ(m.Field("body"), expected) << c.what;
        // Every line of the file stays within the 78 characters RFC 5322 asks for.
        std::string text = lumarc::testing::ReadFile(paths[i]);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << c.what << ": a line without CR LF";
            EXPECT_LE(end - start, 78u) << c.what << ": " << text.substr(start, end - start);
            start = end + 2;
        }
    }
}

// Texts from records and rules become header values: a line break inside one never starts a
// header of its own. An address holding one is refused; a subject holding one is encoded.
TEST(Outbox, LineBreaksInAddressesAndSubjectsAddNoHeaders) {
    std::string outbox = lumarc::inet::OutboxDirectory();
    struct Case {
        const char *what;
        std::wstring from, to;
    } refused[] = {
        {"display name and address", L"", L"Jörg <a@example.org\r\nBcc: evil@example.org>"},
        {"bare address", L"", L"b@example.org\nBcc: other@example.org"},
        {"sender", L"s@example.org\r\nBcc: from@example.org", L"a@example.org"},
    };
    for (const Case &c : refused) {
        OutgoingMail mail;
        mail.from = c.from;
        mail.to = {c.to};
        mail.body = L"x";
        std::wstring reason = DeliverMail(mail, nullptr);
        EXPECT_NE(reason.find(L"holds a control character"), std::wstring::npos) << c.what;
        EXPECT_EQ(reason.find(L'\n'), std::wstring::npos) << c.what;
    }
    EXPECT_TRUE(FilesIn(outbox).empty()) << "a refused mail is never written";

    OutgoingMail mail;
    mail.to = {L"c@example.org"};
    mail.subject = L"Hello\r\nBcc: subject@example.org";
    mail.body = L"x";
    std::string path;
    ASSERT_EQ(DeliverMail(mail, &path), L"");
    auto read = ReadWithPython({path});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].Has("Bcc")) << lumarc::testing::ReadFile(path);
    EXPECT_EQ(read[0].Field("To"), L"c@example.org");
    EXPECT_EQ(read[0].Field("Subject"), mail.subject) << "the subject comes back whole, encoded";
}

TEST(Outbox, UsesTheDefaultSenderAndRefusesMailWithoutRecipients) {
    OutgoingMail mail;
    mail.to = {L"", L"   "};
    mail.cc = {L""};
    mail.subject = L"nobody";
    EXPECT_EQ(DeliverMail(mail), L"No recipients");
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());

    mail.to.push_back(L"someone@example.org");
    std::string first;
    ASSERT_EQ(DeliverMail(mail, &first), L"");

    KeMailMsg settings;
    settings.SetDefaultFrom(L"notify@example.org");
    settings.SetRealName(L"Notifier");
    std::string second;
    ASSERT_EQ(DeliverMail(mail, &second), L"");
    EXPECT_NE(first, second);
    auto read = ReadWithPython({first, second});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Field("From"), L"Lumarc <lumarc@localhost>");
    EXPECT_EQ(read[1].Field("From"), L"Notifier <notify@example.org>");

    settings.SetSendActive(0);
    EXPECT_EQ(DeliverMail(mail), L"Sending mail is turned off");
    EXPECT_EQ(FilesIn(lumarc::inet::OutboxDirectory()).size(), 2u);
}

TEST(Outbox, ForcedFailureAndAnUnwritableFolderGiveTheReason) {
    OutgoingMail mail;
    mail.to = {L"a@example.org"};
    lumarc::inet::SetForcedDeliveryFailure(L"SMTP server refused the mail");
    EXPECT_EQ(DeliverMail(mail), L"SMTP server refused the mail");
    lumarc::inet::SetForcedDeliveryFailure(L"");

    std::string blocker = lumarc::testing::MakeScratchDir("blocked") + "/file";
    lumarc::testing::WriteFile(blocker, "not a folder");
    std::wstring reason = [&] {
        lumarc::testing::ScopedEnvironmentVariable outbox("LUMARC_MAIL_OUTBOX",
                                                          blocker + "/outbox");
        return DeliverMail(mail);
    }();
    EXPECT_EQ(reason.rfind(L"Cannot create the outbox folder", 0), 0u) << reason;
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());
}

// A mail handler killed while it writes a mail (SIGKILL the moment the mail's bytes pass a file
// size limit, with part of them written): nothing of that mail is in the outbox, the next
// delivery removes the temporary it left, and every mail there is whole, as python reads it.
TEST(Outbox, ADeliveryKilledHalfWayLeavesNoPartAndTheNextClearsItsTemporary) {
    const std::string outbox = lumarc::testing::MakeScratchDir("killed-outbox");
    lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
    OutgoingMail mail;
    mail.to = {L"a@example.org"};
    mail.subject = L"killed";
    for (int line = 0; line < 2000; ++line)
        mail.body += L"Line " + std::to_wstring(line) + L" of a mail long enough to be cut\r\n";
    ASSERT_EQ(DeliverMail(mail), L"");

    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        const std::vector<std::string> before = FilesIn(outbox);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            const rlimit limit{32 * 1024, 32 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            DeliverMail(mail);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(FilesIn(outbox), before) << "no part of the killed mail";
        EXPECT_EQ(HiddenIn(outbox).size(), 2u) << "the killed mail's temporary";

        ASSERT_EQ(DeliverMail(mail), L"");
        EXPECT_EQ(HiddenIn(outbox), std::set<std::string>{".sequence"});
    }
    const std::vector<std::string> mails = FilesIn(outbox);
    ASSERT_EQ(mails.size(), 4u);
    for (const ReadMail &read : ReadWithPython(mails))
        EXPECT_EQ(read.Field("body"), AsRead(mail.body));
}

} // namespace
