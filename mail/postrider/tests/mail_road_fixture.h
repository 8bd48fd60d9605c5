// The fixture of the mail-road tests: the sample installation with a few workspace items, the
// object model and postrider registered, a mailbox set up in the registry, and the
// mail-reader host stand-in handing mails built with Python's email package to the handler.
#pragma once

#include "lumarc/mailhost/mail_host.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdBucket.h>
#include <AdSession.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace postrider_test {

// The answer's size the hostile queries are made for: "Many Columns" holds 1,999 values each
// just under it, "Slow Function" values of 2 MB that must fit in it.
constexpr long long kHostileBound = 3 * 1024 * 1024;

struct MailSpec {
    MailSpec(std::string mailSubject, std::string mailText)
        : subject(std::move(mailSubject)), text(std::move(mailText)) {}
    std::string subject;
    std::string text;
    std::string kind = "plain"; // plain, html, enriched, alternative, mixed
    std::string html;
    std::string encoding; // "" lets the writer choose
    std::string from = "Sender Person <sender@example.com>";
    std::vector<std::pair<std::string, std::string>> attachments; // name, content
};

struct Answer {
    std::string to;
    std::string subject;
    std::string body;
};

class MailRoad : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the mail into the inbox and hands it to the handler.
    lumarc::mailhost::HandledMail Send(const MailSpec &spec);
    // The same, through host objects that run `before` whenever the handler calls their member
    // `member` (on every object the mail handle leads to), as a host that is slow or fails there.
    lumarc::mailhost::HandledMail SendThrough(const MailSpec &spec, const std::wstring &member,
                                              const std::function<void()> &before);
    // Writes the mail as Python's email package makes it into `folder`, named `name`; its path.
    std::string WriteMail(const MailSpec &spec, const std::string &folder, const std::string &name);
    // An answer file as Python's email parser reads it.
    Answer Read(const std::string &file);
    // The only answer of a mail; fails the test when there is not exactly one.
    Answer OnlyAnswer(const lumarc::mailhost::HandledMail &handled);
    // The sqlite3 shell's output of `sql` on the sample user database.
    std::string Stored(const std::string &sql);
    // "file name|content" of each attachment of the Defect `id`, in the order they were added.
    std::string StoredAttachments(const std::string &id);
    // Starts the handler for the mailbox (again); "" or the reason.
    std::wstring StartHandler(const std::wstring &mailbox);

    const lumarc::store::sample::SampleInstallation *sample_ = nullptr;
    std::wstring mailbox_;
    std::string inbox_;
    int mails_ = 0;
    lumarc::mailhost::MailHost host_;
};

// Public declared queries of the Defect type (name, SQL) in a public folder of their own, which
// goes with them when the case ends.
class PublicQueries {
public:
    PublicQueries(const wchar_t *folder,
                  const std::vector<std::pair<std::wstring, std::wstring>> &queries);
    ~PublicQueries();
    PublicQueries(const PublicQueries &) = delete;
    PublicQueries &operator=(const PublicQueries &) = delete;

private:
    AdSessionPtr admin_;
    AdBucketPtr folder_;
};

// The registry helpers the tests set the reader's options with.
void SetReaderText(const wchar_t *key, const wchar_t *name, const std::wstring &text);
void SetReaderDword(const wchar_t *key, const wchar_t *name, DWORD value);

// What a string of a test means in the database's terms: UTF-8 of a wide text.
std::string Utf8(const std::wstring &text);

} // namespace postrider_test
