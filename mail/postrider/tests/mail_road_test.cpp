// Mails handed to postrider by the mail-reader host stand-in, as the mail reader hands them:
// records submitted and modified, requests answered, and every error answer on its cause.
#include "mail_road_fixture.h"

#include "DefaultTypes.h"
#include "MRegistry.h"

#include "lumarc/com/late_binding.h"
#include "lumarc/mailhost/host_objects.h"
#include "lumarc/mailhost/mail_handler.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <utility>

namespace postrider_test {
namespace {

namespace fs = std::filesystem;
using lumarc::mailhost::HandledMail;

constexpr char kGeneric[] = "LM Error: There are errors in the message.";

std::string Narrow(const std::wstring &text) { return Utf8(text); }

// The record's id as the sample gives it, and its number as a subject would quote it.
std::string Id(const std::wstring &displayId) { return Narrow(displayId); }
std::string Digits(const std::wstring &displayId) {
    std::string id = Narrow(displayId);
    return std::to_string(std::stol(id.substr(5)));
}

// The multi-line text of a Defect row's field, for the sqlite3 shell.
std::string MultiLine(const std::string &field) {
    return "(SELECT text FROM multiline_text m WHERE m.entity_dbid = Defect.dbid AND "
           "m.entity_fielddef_id = (SELECT id FROM fielddef WHERE name = '" +
           field + "' LIMIT 1))";
}
const std::string kProblem = MultiLine("problem_description");

std::string TempDir() {
    const char *temp = std::getenv("TEMP");
    return temp ? temp : "";
}

TEST_F(MailRoad, APlainMailSubmitsARecordWithItsFieldsAndFreeText) {
    HandledMail handled = Send({"Defect Submit", "This first line is never read\n"
                                                 "headline: Printer catches fire\n"
                                                 "severity: 2-Major\n"
                                                 "It smokes first.\n"
                                                 "Then flames.\n"});
    EXPECT_EQ(handled.result, L"");
    EXPECT_TRUE(handled.answers.empty());
    EXPECT_EQ(Stored("SELECT severity, instr(" + kProblem + ", 'It smokes first.') > 0, instr(" +
                     kProblem +
                     ", 'Then flames.') > 0 FROM Defect WHERE headline = 'Printer "
                     "catches fire';"),
              "2-Major|1|1\n");
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect WHERE headline = 'This first line is never "
                     "read';"),
              "0\n");
}

TEST_F(MailRoad, ASubjectReferenceModifiesThatRecordThroughTheDefaultAction) {
    const std::string id = Id(sample_->typoDefect);
    HandledMail handled = Send({"Re: typo [sampl" + Digits(sample_->typoDefect) + "]",
                                "ignored\nseverity: 1-Critical\nMore details.\n"});
    EXPECT_EQ(handled.result, L"");
    EXPECT_TRUE(handled.answers.empty());
    // The header lines the handler puts before the text are not fields and not free text.
    EXPECT_EQ(Stored("SELECT severity, instr(" + kProblem + ", 'More details.') > 0, instr(" +
                     kProblem + ", 'From:') FROM Defect WHERE id = '" + id + "';"),
              "1-Critical|1|0\n");
}

TEST_F(MailRoad, HtmlEnrichedAndMultipartBodiesAreReadAsText) {
    const std::string id = Id(sample_->typoDefect);
    MailSpec html{"Defect modify " + id, ""};
    html.kind = "html";
    html.html = "<html><div>severity: 2-Major</div><div>Seen in <b>bold</b>&nbsp;text</div></html>";
    EXPECT_EQ(Send(html).result, L"");
    EXPECT_EQ(Stored("SELECT severity, instr(" + kProblem +
                     ", 'Seen in bold text') > 0 FROM "
                     "Defect WHERE id = '" +
                     id + "';"),
              "2-Major|1\n");

    MailSpec enriched{"Defect modify " + id, ""};
    enriched.kind = "enriched";
    enriched.html = "<html><bold>severity: 4-Minor</bold><br><color><param>red</param>plain"
                    "</color></html>";
    EXPECT_EQ(Send(enriched).result, L"");
    EXPECT_EQ(Stored("SELECT severity FROM Defect WHERE id = '" + id + "';"), "4-Minor\n");

    MailSpec multipart{"Defect modify " + id,
                       "first\nseverity: 3-Average\nNa\xC3\xAFve caf\xC3\xA9 with a long line " +
                           std::string(200, 'x') + "\n"};
    multipart.kind = "alternative";
    multipart.html = "<html><div>severity: 1-Critical</div></html>";
    EXPECT_EQ(Send(multipart).result, L"");
    EXPECT_EQ(Stored("SELECT severity, instr(" + kProblem +
                     ", 'Na\xC3\xAFve caf\xC3\xA9') > 0 "
                     "FROM Defect WHERE id = '" +
                     id + "';"),
              "3-Average|1\n");

    MailSpec base64{"Defect modify " + id, "first\nseverity: 2-Major\n"};
    base64.encoding = "base64";
    EXPECT_EQ(Send(base64).result, L"");
    EXPECT_EQ(Stored("SELECT severity FROM Defect WHERE id = '" + id + "';"), "2-Major\n");
}

TEST_F(MailRoad, ALongHtmlBodyConvertsWhole) {
    const std::string id = Id(sample_->typoDefect);
    MailSpec html{"Defect modify " + id, ""};
    html.kind = "html";
    html.html = "<html>";
    while (html.html.size() < 100000)
        html.html += "<b>filler</b>&nbsp;";
    html.html += "<div></div><div>severity: 1-Critical</div></html>";
    HandledMail handled = Send(html);
    EXPECT_EQ(handled.result, L"");
    EXPECT_TRUE(handled.answers.empty());
    EXPECT_EQ(Stored("SELECT severity FROM Defect WHERE id = '" + id + "';"), "1-Critical\n");
}

TEST_F(MailRoad, AttachmentsAreStoredUnderTheirBaseNamesAndTheCopiesGo) {
    const std::string id = Id(sample_->typoDefect);
    MailSpec mail{"Defect modify " + id, "first\nseverity: 2-Major\n"};
    mail.kind = "mixed";
    mail.attachments = {{"../../escape.txt", "payload"},
                        {"notes.txt", "first notes"},
                        {"sub\\dir\\notes.txt", "second notes"}};
    HandledMail handled = Send(mail);
    EXPECT_EQ(handled.result, L"");
    EXPECT_EQ(StoredAttachments(id),
              "escape.txt|payload\nnotes.txt|first notes\nnotes.txt|second notes\n");
    // Nothing of the copies is left, and nothing was written beside the temporary folder.
    for (const fs::directory_entry &entry : fs::directory_iterator(TempDir()))
        EXPECT_EQ(entry.path().filename().string().rfind("postrider-", 0), std::string::npos)
            << entry.path();
    EXPECT_FALSE(fs::exists(fs::path(TempDir()).parent_path() / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::path(TempDir()).parent_path().parent_path() / "escape.txt"));

    // A submission that fails validation leaves no copies either.
    MailSpec refused{"Defect Submit", "first\nseverity: 2-Major\n"};
    refused.kind = "mixed";
    refused.attachments = {{"kept.txt", "never stored"}};
    EXPECT_NE(Send(refused).result, L"");
    EXPECT_EQ(Stored("SELECT count(*) FROM attachments WHERE filename = 'kept.txt';"), "0\n");
    for (const fs::directory_entry &entry : fs::directory_iterator(TempDir()))
        EXPECT_EQ(entry.path().filename().string().rfind("postrider-", 0), std::string::npos)
            << entry.path();

    // Switched off in the reader's options: the attachments are not stored.
    SetReaderDword(postrider::kReaderOptionsKey, L"AttachmentsSupport", 0);
    mail.attachments = {{"ignored.txt", "x"}};
    EXPECT_EQ(Send(mail).result, L"");
    EXPECT_EQ(Stored("SELECT count(*) FROM attachments WHERE filename = 'ignored.txt';"), "0\n");
}

TEST_F(MailRoad, ListValuesAreComparedWithEachValueOfTheField) {
    // The typo defect is related to the crash defect; the crash defect's number is a part of
    // no other id here, so only the whole-value comparison decides.
    const std::string id = Id(sample_->typoDefect);
    const std::string crash = Id(sample_->crashDefect);
    const std::string again = Id(sample_->duplicateDefect);
    std::string lower = crash;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(c));
    HandledMail handled =
        Send({"Defect modify " + id, "first\nrelated: " + lower + ", " + again + " , ,\n"});
    EXPECT_EQ(handled.result, L"");
    EXPECT_EQ(Stored("SELECT count(*) FROM ref_list r JOIN Defect d ON r.entity_dbid = d.dbid "
                     "WHERE d.id = '" +
                     id + "';"),
              "2\n");
    // A value that is not a record of the list's type fails with the platform's text.
    handled = Send({"Defect modify " + id, "first\nrelated: SAMPL99999999, NOPE\n"});
    // The first failing value's text is the one reported.
    EXPECT_NE(handled.result.find(L"SAMPL99999999"), std::wstring::npos) << Narrow(handled.result);
    EXPECT_EQ(handled.result.find(L"NOPE"), std::wstring::npos) << Narrow(handled.result);
    EXPECT_EQ(Stored("SELECT count(*) FROM ref_list r JOIN Defect d ON r.entity_dbid = d.dbid "
                     "WHERE d.id = '" +
                     id + "';"),
              "2\n");
}

TEST_F(MailRoad, FieldValuesFollowTheirTypes) {
    const std::string id = Id(sample_->typoDefect);
    const std::string dueDate = "SELECT due_date FROM Defect WHERE id = '" + id + "';";
    // A time alone falls on 1 January 1970; a date and time keeps both.
    ASSERT_EQ(Send({"Defect modify " + id, "first\ndue_date: 14:30\n"}).result, L"");
    const std::string timeOnly = Stored(dueDate);
    EXPECT_EQ(timeOnly.substr(0, 10), "1970-01-01") << timeOnly;
    EXPECT_NE(timeOnly.find("14:30"), std::string::npos) << timeOnly;
    ASSERT_EQ(Send({"Defect modify " + id, "first\ndue_date: 2024-03-05 07:08:09\n"}).result, L"");
    const std::string full = Stored(dueDate);
    EXPECT_EQ(full.substr(0, 10), "2024-03-05") << full;
    EXPECT_NE(full.find("07:08:09"), std::string::npos) << full;
    // Text that is no date fails the operation and changes nothing.
    HandledMail bad =
        Send({"Defect modify " + id, "first\ndue_date: someday\nseverity: 1-Critical\n"});
    EXPECT_NE(bad.result, L"");
    EXPECT_EQ(Stored(dueDate), full);

    // A braced value is appended to the multi-line text without a separator.
    const std::string description =
        "SELECT " + MultiLine("description") + " FROM Defect WHERE id = '" + id + "';";
    ASSERT_EQ(Send({"Defect modify " + id, "first\n{description: one\n}\n"}).result, L"");
    ASSERT_EQ(Send({"Defect modify " + id, "first\n{description: two\n}\n"}).result, L"");
    const std::string text = Stored(description);
    EXPECT_NE(text.find("one"), std::string::npos) << text;
    EXPECT_NE(text.find("two"), std::string::npos) << text;
    EXPECT_LT(text.find("one"), text.find("two"));
}

TEST_F(MailRoad, AResponseThatCannotBeMadeIsTakenBackWithItsTarget) {
    // Replies to defects become discussion responses, but a Defect has no "Text" field: the
    // response fails, and neither it nor a change of the target stays.
    postrider::DefaultType defect{L"Defect", L"modify", L"problem_description", true, false};
    defect.Save(mailbox_);
    ASSERT_EQ(StartHandler(mailbox_), L"");
    const std::string before = Stored("SELECT count(*) FROM Defect;");
    HandledMail handled = Send(
        {"Re: typo [sampl" + Digits(sample_->typoDefect) + "]", "first\nseverity: 1-Critical\n"});
    EXPECT_NE(handled.result, L"");
    EXPECT_NE(handled.result.find(L"Text"), std::wstring::npos) << Narrow(handled.result);
    EXPECT_EQ(OnlyAnswer(handled).body.find(Narrow(handled.result)) != std::string::npos, true);
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect;"), before);
    EXPECT_EQ(Stored("SELECT severity FROM Defect WHERE id = '" + Id(sample_->typoDefect) + "';"),
              "4-Minor\n");
}

// The responses linked from a Thread, as the ids of the records they point at, in order.
std::string ResponsesSql(const std::wstring &thread) {
    return "SELECT t.id FROM ref_list r JOIN Thread d ON r.entity_dbid = d.dbid JOIN Thread t ON "
           "t.dbid = r.target_dbid WHERE d.id = '" +
           Narrow(thread) +
           "' AND r.fielddef_id = (SELECT id FROM fielddef WHERE name = 'responses' AND "
           "entitydef_id = (SELECT id FROM entitydef WHERE name = 'Thread')) ORDER BY r.seq;";
}

std::string ThreadTextSql(const std::string &id) {
    return "SELECT m.text FROM multiline_text m JOIN Thread t ON m.entity_dbid = t.dbid WHERE t.id "
           "= '" +
           id + "' AND m.entity_fielddef_id = (SELECT id FROM fielddef WHERE name = 'Text');";
}

TEST_F(MailRoad, AMailToADiscussionOrReplyTypeBecomesAResponseLinkedFromItsTarget) {
    const std::string target = Id(sample_->openThread);
    struct Case {
        bool discussion, reply;
        const char *text;
    };
    // The body's first line is never read (see the first test), so each text has a second.
    const Case cases[] = {{true, false, "first\nTabs, four wide.\nAnd no trailing blanks.\n"},
                          {false, true, "first\nSpaces, please.\n"}};
    std::vector<std::string> responses;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        postrider::DefaultType thread{L"Thread", L"addresponse", L"Text", c.discussion, c.reply};
        thread.Save(mailbox_);
        ASSERT_EQ(StartHandler(mailbox_), L"");
        const std::string before = Stored("SELECT max(dbid) FROM Thread;");
        HandledMail handled = Send({"Thread " + target, c.text});
        ASSERT_EQ(handled.result, L"");
        EXPECT_TRUE(handled.answers.empty()) << "a success is not answered";
        // The response is a new Thread holding the whole mail text; the target lists it.
        const std::string made = Stored("SELECT id FROM Thread WHERE dbid > " +
                                        before.substr(0, before.size() - 1) + ";");
        ASSERT_FALSE(made.empty());
        ASSERT_EQ(std::count(made.begin(), made.end(), '\n'), 1) << made;
        responses.push_back(made.substr(0, made.size() - 1));
        const std::string text = Stored(ThreadTextSql(responses.back()));
        // Each line read, whatever line ends the mail's way gave them.
        std::string rest = std::string(c.text).substr(6);
        for (size_t end; (end = rest.find('\n')) != std::string::npos; rest.erase(0, end + 1))
            EXPECT_NE(text.find(rest.substr(0, end)), std::string::npos) << text;
        EXPECT_EQ(Stored("SELECT state FROM Thread WHERE id = '" + responses.back() + "';"),
                  Stored("SELECT id FROM statedef WHERE name = 'Open' AND entitydef_id = (SELECT "
                         "id FROM entitydef WHERE name = 'Thread');"));
    }
    EXPECT_EQ(Stored(ResponsesSql(sample_->openThread)), responses[0] + "\n" + responses[1] + "\n");
    EXPECT_EQ(Stored(ThreadTextSql(target)), "Which editor settings should be the default?\n")
        << "the target's own text is left alone";
}

TEST_F(MailRoad, AResponseWhoseTargetFailsIsRemovedAgainAndTheSenderIsTold) {
    postrider::DefaultType thread{L"Thread", L"addresponse", L"Text", true, false};
    thread.Save(mailbox_);
    ASSERT_EQ(StartHandler(mailbox_), L"");
    const std::string before = Stored("SELECT count(*) FROM Thread;");
    struct Case {
        std::wstring target;
        const wchar_t *reason; // a part of the platform's text in the answer
    };
    // The east thread cannot be put into an action here; the closed thread takes the action but
    // refuses the link, whose answer is checked rather than taken for granted. Either way the
    // response committed first is deleted again.
    const Case cases[] = {{sample_->eastThread, L""}, {sample_->closedThread, L"responses"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.target));
        HandledMail handled = Send({"Thread " + Id(c.target), "first\nMe too.\n"});
        ASSERT_NE(handled.result, L"");
        EXPECT_NE(handled.result.find(c.reason), std::wstring::npos) << Narrow(handled.result);
        EXPECT_NE(OnlyAnswer(handled).body.find(Narrow(handled.result)), std::string::npos);
        EXPECT_EQ(Stored("SELECT count(*) FROM multiline_text WHERE text LIKE '%Me too.%';"),
                  "0\n");
        EXPECT_EQ(Stored(ResponsesSql(c.target)), "") << "the target lists nothing";
    }
    EXPECT_EQ(Stored("SELECT count(*) FROM Thread;"), before);
}

TEST_F(MailRoad, AMailboxWithoutSettingsAnswersEveryMailWithThePlatformsText) {
    ASSERT_EQ(StartHandler(L"NoSuchMailbox"), L"");
    HandledMail handled = Send({"Defect Submit", "first\nheadline: x\n"});
    EXPECT_NE(handled.result, L"");
    EXPECT_EQ(handled.answers.size(), 1u);
}

TEST_F(MailRoad, ARunqueryMailIsAnsweredWithTheRowsTabSeparated) {
    const std::string id = Id(sample_->typoDefect);
    // A value holding TAB and line breaks of its own comes out on one line.
    ASSERT_EQ(Send({"Defect modify " + id, "first\n{description:\nx\n}\n"}).result, L"");
    ASSERT_EQ(Send({"Defect modify " + id, "first\nheadline: Tab\there\n"}).result, L"");

    HandledMail handled = Send({"runquery public queries/all defects", "ignored"});
    EXPECT_EQ(handled.result, L"");
    Answer answer = OnlyAnswer(handled);
    EXPECT_EQ(answer.to, "sender@example.com");
    EXPECT_EQ(answer.subject, "LMHandler Mail: runquery public queries/all defects");
    std::vector<std::string> lines;
    std::string body = answer.body;
    for (size_t at; (at = body.find('\n')) != std::string::npos; body.erase(0, at + 1))
        lines.push_back(body.substr(0, at));
    for (std::string &line : lines)
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Running query: Public Queries/All Defects");
    EXPECT_EQ(lines[1], "headline\tseverity\t");
    const std::string rows = Stored("SELECT count(*) FROM Defect;");
    EXPECT_EQ(std::to_string(lines.size() - 2) + "\n", rows);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tab here\t4-Minor\t"), lines.end())
        << answer.body;
    for (const std::string &line : lines)
        EXPECT_EQ(line.find('\r'), std::string::npos);
}

TEST_F(MailRoad, AQueryThatNeverEndsIsAnsweredWithItsLimitAndTheNextMailIsHandled) {
    lumarc::store::testing::ScopedQueryLimits limits("work=2000");
    HandledMail endless = Send({"runquery Public Queries/Endless", ""});
    EXPECT_NE(Narrow(endless.result).find("2000 units of work"), std::string::npos)
        << Narrow(endless.result);
    EXPECT_NE(OnlyAnswer(endless).body.find("2000 units of work"), std::string::npos);

    HandledMail next = Send({"runquery public queries/all defects", ""});
    EXPECT_EQ(next.result, L"");
    EXPECT_NE(OnlyAnswer(next).body.find("Running query: Public Queries/All Defects"),
              std::string::npos);
}

// A stored hand-written query that SQLite refuses, behind a comment of a megabyte: the answer says
// once, in SQLite's words, what was refused and where, in a line or two rather than the query.
TEST_F(MailRoad, AQuerySqliteRefusesIsAnsweredInSqlitesWordsOnce) {
    PublicQueries refused(L"Refused Queries",
                          {{L"Typo", L"SELECT headline FROM Defect /* " +
                                         std::wstring(1 << 20, L'x') + L" */ WHER id = 1"}});
    HandledMail handled = Send({"runquery Public Queries/Refused Queries/Typo", ""});
    const std::string words = "The query failed: near \"id\": syntax error [...";
    EXPECT_NE(Narrow(handled.result).find(words), std::string::npos) << Narrow(handled.result);
    EXPECT_EQ(handled.result.find(L"store message"), std::wstring::npos);
    const std::string body = OnlyAnswer(handled).body;
    EXPECT_NE(body.find(words), std::string::npos) << body.substr(0, 2000);
    EXPECT_LT(body.size(), 2048u);
}

// A query a mail asks for has the mail's own time (the store's "mail" limit), not the limit of
// every other query run; the answer names it, and the next mail is handled. Neither the work
// limit nor the answer's size may end the endless query first, however fast the build runs.
TEST_F(MailRoad, AQueryAMailAsksForStopsAtTheMailsOwnTime) {
    {
        lumarc::store::testing::ScopedQueryLimits limits("work=0,seconds=3,mail=1,answer=0");
        for (const char *command :
             {"runquery Public Queries/Endless", "runchart Public Queries/Endless"}) {
            SCOPED_TRACE(command);
            HandledMail endless = Send({command, ""});
            EXPECT_NE(Narrow(endless.result).find("limit of 1 seconds"), std::string::npos)
                << Narrow(endless.result);
            EXPECT_NE(OnlyAnswer(endless).body.find("limit of 1 seconds"), std::string::npos);
        }
    }
    // With the mail's usual time, however slowly the build runs.
    HandledMail next = Send({"runquery public queries/all defects", ""});
    EXPECT_EQ(next.result, L"");
    EXPECT_NE(OnlyAnswer(next).body.find("Running query: Public Queries/All Defects"),
              std::string::npos);
}

// The lines of an answer's body, without their line ends.
std::vector<std::string> Lines(std::string body) {
    std::vector<std::string> lines;
    for (size_t at; (at = body.find('\n')) != std::string::npos; body.erase(0, at + 1))
        lines.push_back(body.substr(0, at - (at > 0 && body[at - 1] == '\r')));
    if (!body.empty())
        lines.push_back(body);
    return lines;
}

constexpr char kTooLarge[] = "LM Error: The result of the request is larger than the limit of ";
constexpr char kNarrow[] = "Narrow the query";

// Writing the answer takes the mail's time as the query does: an answer still being written when
// the mail's time is over ends there and says so, and the next mail is handled.
TEST_F(MailRoad, WritingTheAnswerSharesTheMailsTime) {
    {
        lumarc::store::testing::ScopedQueryLimits limits("mail=1");
        // All fifty rows are read before the first is written; a slow host then holds each line.
        HandledMail slow = SendThrough({"runquery Public Queries/Fifty", ""}, L"AppendText", [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        ASSERT_FALSE(slow.callFailed) << Narrow(slow.result);
        // Postrider's own words (or, should the query itself take the second, the store's).
        EXPECT_NE(Narrow(slow.result).find("limit of 1 seconds"), std::string::npos)
            << Narrow(slow.result);
        ASSERT_EQ(slow.answers.size(), 1u);
        const std::vector<std::string> lines = Lines(Read(slow.answers[0]).body);
        ASSERT_FALSE(lines.empty());
        EXPECT_LT(lines.size(), 20u) << "about ten lines fit in the second";
        EXPECT_EQ(lines.back(), Narrow(slow.result));
    }
    // With the mail's usual time, however slowly the build runs.
    HandledMail next = Send({"runquery public queries/all defects", ""});
    EXPECT_EQ(next.result, L"");
    EXPECT_EQ(OnlyAnswer(next).body.rfind("Running query: Public Queries/All Defects", 0), 0u);
}

// Whatever fails while a mail is handled (the host out of memory as it takes the answer, any
// other exception) is that mail's answer; the handler goes on with the next mail.
TEST_F(MailRoad, AFailureOfAnyKindIsThatMailsAnswerAndTheNextMailIsHandled) {
    struct Case {
        const char *what;
        std::function<void()> fail;
        std::string answer;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"another exception", [] { throw std::runtime_error("refused"); }, kGeneric},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        HandledMail failed =
            SendThrough({"runquery public queries/all defects", ""}, L"AppendText", [&] {
                if (++calls == 2)
                    c.fail();
            });
        ASSERT_FALSE(failed.callFailed) << Narrow(failed.result);
        EXPECT_EQ(Narrow(failed.result), c.answer);
        // The answer begun is dropped; the sender hears why.
        ASSERT_EQ(failed.answers.size(), 1u);
        EXPECT_EQ(Lines(Read(failed.answers[0]).body), std::vector<std::string>{c.answer});

        HandledMail next = Send({"runquery public queries/all defects", ""});
        EXPECT_EQ(next.result, L"");
        EXPECT_EQ(OnlyAnswer(next).body.rfind("Running query: Public Queries/All Defects", 0), 0u);
    }
}

// A report or chart reads its rows only up to the answer's size as well; one cut there is
// answered with the limit and how to narrow the query.
TEST_F(MailRoad, AReportOrChartWhoseRowsPassTheAnswersSizeIsAnsweredWithTheLimit) {
    lumarc::store::testing::ScopedQueryLimits limits("answer=64");
    for (const char *command :
         {"runreport Public Queries/Weekly", "runchart Public Queries/Severity Chart"}) {
        SCOPED_TRACE(command);
        HandledMail cut = Send({command, ""});
        EXPECT_EQ(Narrow(cut.result).rfind(std::string(kTooLarge) + "64 bytes", 0), 0u)
            << Narrow(cut.result);
        EXPECT_NE(Narrow(cut.result).find(kNarrow), std::string::npos);
        EXPECT_EQ(Lines(OnlyAnswer(cut).body), std::vector<std::string>{Narrow(cut.result)});
    }
}

// A program's argument vector and environment under a memory limit of `megabytes`: in the
// sanitized build the sanitizer's own limit (an address-space limit would stop its shadow memory
// at once), else an address-space limit the shell sets before it runs the program.
struct LimitedRun {
    std::vector<std::string> argv;
    std::vector<std::string> env;
};

LimitedRun UnderMemoryLimit(std::vector<std::string> argv, int megabytes) {
#if defined(__SANITIZE_ADDRESS__)
    const char *options = std::getenv("ASAN_OPTIONS");
    return {std::move(argv),
            {std::string("ASAN_OPTIONS=") + (options ? options : "") +
             ":hard_rss_limit_mb=" + std::to_string(megabytes)}};
#else
    std::vector<std::string> shell = {"/bin/sh", "-c",
                                      "ulimit -v " + std::to_string(megabytes * 1024) +
                                          " && exec \"$0\" \"$@\""};
    shell.insert(shell.end(), argv.begin(), argv.end());
    return {std::move(shell), {}};
#endif
}

// What the mail host printed: "<mail>: <result or handled>", then "  answer: <file>" for each
// answer it sent; per mail that line and its answer files.
std::vector<std::pair<std::string, std::vector<std::string>>> HostReport(const std::string &out) {
    std::vector<std::pair<std::string, std::vector<std::string>>> mails;
    for (const std::string &line : Lines(out)) {
        if (line.rfind("  answer: ", 0) == 0 && !mails.empty())
            mails.back().second.push_back(line.substr(10));
        else
            mails.push_back({line, {}});
    }
    return mails;
}

// The handler run as the mail reader runs it, in a process of its own whose memory is limited
// far below what the whole results would take (200 MB of rows; one value of 100 MB): each answer
// holds the rows that fit in the answer's size, whole, and then says that the result was larger
// and how to narrow the query; the mail after them is handled.
TEST_F(MailRoad, UnderAMemoryLimitLargeResultsAreAnsweredWithinTheirSizeAndTheNextIsHandled) {
    const std::string inbox = lumarc::testing::MakeScratchDir("limited-inbox");
    WriteMail({"runquery Public Queries/Wide Rows", ""}, inbox, "1.eml");
    WriteMail({"runquery Public Queries/One Large Value", ""}, inbox, "2.eml");
    WriteMail({"runquery public queries/all defects", ""}, inbox, "3.eml");
    host_.Finish();
    constexpr size_t kBound = 65536;
    LimitedRun limited = UnderMemoryLimit(
        {LMMAILHOST_PROGRAM, "postrider.MessageHandler", Narrow(mailbox_), inbox}, 512);
    limited.env.push_back("LUMARC_QUERY_LIMITS=answer=" + std::to_string(kBound));
    lumarc::testing::ProcessResult run = lumarc::testing::RunProcess(limited.argv, "", limited.env);
    ASSERT_EQ(run.status, 0) << run.err.substr(0, 4000);

    const auto mails = HostReport(run.out);
    ASSERT_EQ(mails.size(), 3u) << run.out;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(mails[i].first);
        EXPECT_EQ(mails[i].first.find(std::to_string(i + 1) + ".eml: " + kTooLarge +
                                      std::to_string(kBound) + " bytes"),
                  0u);
        ASSERT_EQ(mails[i].second.size(), 1u);
    }
    const std::string wide = Read(mails[0].second[0]).body;
    EXPECT_LE(wide.size(), kBound);
    std::vector<std::string> lines = Lines(wide);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Running query: Public Queries/Wide Rows");
    EXPECT_EQ(lines[1], "x\tfiller\t");
    EXPECT_EQ(lines.back(), mails[0].first.substr(7));
    EXPECT_NE(lines.back().find(kNarrow), std::string::npos);
    // The rows before the notice are whole and in order; as many as fit.
    for (size_t row = 2; row + 1 < lines.size(); ++row)
        EXPECT_EQ(lines[row], std::to_string(row - 1) + "\t" + std::string(2000, 'w') + "\t")
            << "row " << row - 1;
    EXPECT_GT(wide.size() + 2100, kBound) << "another row would have fit";

    const std::string large = Read(mails[1].second[0]).body;
    EXPECT_EQ(Lines(large),
              (std::vector<std::string>{"Running query: Public Queries/One Large Value",
                                        "label\tlarge\t", mails[1].first.substr(7)}));

    EXPECT_EQ(mails[2].first, "3.eml: handled");
    ASSERT_EQ(mails[2].second.size(), 1u);
    EXPECT_EQ(Read(mails[2].second[0]).body.rfind("Running query: Public Queries/All Defects", 0),
              0u);
}

// The same handler, with a bound of a few MiB, given what a query can make of one row or of rows
// that hold nothing: a row of 1,999 values each just under the bound (which SQLite makes whole
// before it hands out any of it), a report over endless rows of empty cells, and one call that
// takes minutes. Each is answered within the bound, the row with the query's memory limit it met,
// the call at the mail's time; the handler's
// memory stays a small part of what the row would take, and an ordinary mail after them is
// handled in each host. The mails that end at the bound have a time no loaded machine needs (each
// mail starts a query process of its own, which a short time would have to include), so only the
// bound can end them; the slow call has a host of its own with a short time, whose ordinary mail
// has that short time too (a query process is started in well under it).
TEST_F(MailRoad, WhatAQueryMakesOfARowStaysWithinTheAnswersSizeAndTheMailsTime) {
    constexpr int kLongSeconds = 30;
    constexpr int kSeconds = 4;
    // The row alone would take 1,999 times the bound (6 GB); the handler and its query's process
    // each stay below this, the query's SQLite below its own cap (kQueryMemory).
    constexpr int kMemoryMegabytes = 512;
    constexpr long long kQueryMemory = 64 * 1024 * 1024;
    host_.Finish();
    // The host run over `subjects` under the bound and a mail time of `seconds`: per mail its
    // line and its only answer's file.
    auto handle = [&](const std::vector<std::string> &subjects, int seconds) {
        const std::string inbox = lumarc::testing::MakeScratchDir("hostile-inbox");
        for (size_t i = 0; i < subjects.size(); ++i)
            WriteMail({subjects[i], ""}, inbox, std::to_string(i + 1) + ".eml");
        LimitedRun limited = UnderMemoryLimit(
            {LMMAILHOST_PROGRAM, "postrider.MessageHandler", Narrow(mailbox_), inbox},
            kMemoryMegabytes);
        limited.env.push_back("LUMARC_QUERY_LIMITS=answer=" + std::to_string(kHostileBound) +
                              ",mail=" + std::to_string(seconds) +
                              ",memory=" + std::to_string(kQueryMemory));
        lumarc::testing::ProcessResult run =
            lumarc::testing::RunProcess(limited.argv, "", limited.env);
        EXPECT_EQ(run.status, 0) << run.err.substr(0, 4000);
        std::vector<std::pair<std::string, std::string>> mails;
        for (const auto &mail : HostReport(run.out)) {
            EXPECT_EQ(mail.second.size(), 1u) << mail.first;
            mails.emplace_back(mail.first, mail.second.empty() ? "" : mail.second[0]);
        }
        EXPECT_EQ(mails.size(), subjects.size()) << run.out;
        mails.resize(subjects.size());
        return mails;
    };
    const std::string tooLarge = kTooLarge + std::to_string(kHostileBound) + " bytes";

    const auto cut =
        handle({"runquery Public Queries/Many Columns", "runreport Public Queries/Endless Nulls",
                "runquery public queries/all defects"},
               kLongSeconds);
    // The row cannot be made within the query's memory: the run stops there, saying so, before
    // any of the row is answered (a value SQLite could not make is never answered in its place).
    const std::string memory = "limit of " + std::to_string(kQueryMemory) + " bytes of memory";
    EXPECT_EQ(cut[0].first.rfind("1.eml: ", 0), 0u) << cut[0].first;
    EXPECT_NE(cut[0].first.find(memory), std::string::npos) << cut[0].first;
    const std::string columns = Read(cut[0].second).body;
    EXPECT_LE(columns.size(), static_cast<size_t>(kHostileBound));
    EXPECT_NE(columns.find(memory), std::string::npos) << columns.substr(0, 2000);

    // Empty cells cost the bound too: the endless report ends at it.
    EXPECT_EQ(cut[1].first.rfind("2.eml: " + tooLarge, 0), 0u) << cut[1].first;
    EXPECT_EQ(Lines(Read(cut[1].second).body), std::vector<std::string>{cut[1].first.substr(7)});

    EXPECT_EQ(cut[2].first, "3.eml: handled");
    EXPECT_EQ(Read(cut[2].second).body.rfind("Running query: Public Queries/All Defects", 0), 0u);

    // The slow call is stopped at the mail's time, in the handler's or the store's words, and the
    // ordinary mail after it is answered by the same host, under the same memory limit.
    const auto started = std::chrono::steady_clock::now();
    const auto slow = handle(
        {"runquery Public Queries/Slow Function", "runquery public queries/all defects"}, kSeconds);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string late = "limit of " + std::to_string(kSeconds) + " seconds";
    EXPECT_EQ(slow[0].first.rfind("1.eml: LM Error: ", 0) == 0 ||
                  slow[0].first.rfind("1.eml: The query was stopped", 0) == 0,
              true)
        << slow[0].first;
    EXPECT_NE(slow[0].first.find(late), std::string::npos) << slow[0].first;
    EXPECT_NE(Read(slow[0].second).body.find(late), std::string::npos);
    EXPECT_EQ(slow[1].first, "2.eml: handled");
    EXPECT_EQ(Read(slow[1].second).body.rfind("Running query: Public Queries/All Defects", 0), 0u);
    // The slow call alone would hold the handler for minutes; the host's whole run takes about
    // one mail's time, with room for starting the host and the query processes on a busy machine.
    EXPECT_LT(took, std::chrono::seconds(3 * kSeconds + 30));
}

// The size of the file `leaf` in a request's folder of the temporary folder; -1 when there is
// none.
long long RequestFileSize(const std::string &leaf) {
    for (const fs::directory_entry &folder : fs::directory_iterator(TempDir())) {
        if (folder.path().filename().string().rfind("postrider-", 0) != 0)
            continue;
        std::error_code error;
        const auto size = fs::file_size(folder.path() / leaf, error);
        if (!error)
            return static_cast<long long>(size);
    }
    return -1;
}

// What a report page or chart picture a mail asks for writes is within the answer's size too,
// escaping included: values of 4,000 quotes, six times as long on the page, end the page at the
// bound, a whole page of the rows before them as Python's HTML parser reads it; a picture that
// would hold more than the bound is not drawn at all. The sender hears that the answer was cut.
TEST_F(MailRoad, AReportPageOrChartPictureStaysWithinTheAnswersSize) {
    constexpr long long kBound = 65536;
    lumarc::store::testing::ScopedQueryLimits limits("answer=" + std::to_string(kBound));
    const std::string page = lumarc::testing::MakeScratchDir("cut-page") + "/Quotes.html";
    long long pageSize = -1;
    // The page is still in the request's folder while the answer is written.
    HandledMail report = SendThrough({"runreport Public Queries/Quotes", ""}, L"AppendText", [&] {
        pageSize = RequestFileSize("Quotes.txt");
        for (const fs::directory_entry &folder : fs::directory_iterator(TempDir()))
            if (fs::exists(folder.path() / "Quotes.txt"))
                fs::copy_file(folder.path() / "Quotes.txt", page);
    });
    ASSERT_FALSE(report.callFailed) << Narrow(report.result);
    EXPECT_EQ(Narrow(report.result).rfind(kTooLarge + std::to_string(kBound) + " bytes", 0), 0u)
        << Narrow(report.result);
    EXPECT_GT(pageSize, 0);
    EXPECT_LE(pageSize, kBound);
    EXPECT_EQ(static_cast<long long>(fs::file_size(page)), pageSize);
    const lumarc::testing::ProcessResult read =
        lumarc::testing::RunProcess({lumarc::testing::Python(), REPORT_READER, "--lines", page});
    ASSERT_EQ(read.status, 0) << read.err;
    size_t rows = 0;
    std::string count;
    for (const std::string &line : Lines(read.out)) {
        EXPECT_NE(line.rfind("error", 0), 0u) << line;
        if (line.rfind("row\t", 0) == 0) {
            ++rows;
            EXPECT_EQ(line, "row\t" + std::to_string(rows) + "\t" + std::string(4000, '"'));
        }
        if (line.rfind("count\t", 0) == 0)
            count = line.substr(6);
    }
    EXPECT_GT(rows, 0u);
    EXPECT_EQ(count, std::to_string(rows) + " records");

    long long pictureSize = -1;
    HandledMail chart = SendThrough({"runchart Public Queries/Severity Chart", ""}, L"AppendText",
                                    [&] { pictureSize = RequestFileSize("Severity Chart.txt"); });
    ASSERT_FALSE(chart.callFailed) << Narrow(chart.result);
    EXPECT_EQ(Narrow(chart.result).rfind(kTooLarge + std::to_string(kBound) + " bytes", 0), 0u)
        << Narrow(chart.result);
    // Claimed for the picture and left empty.
    EXPECT_EQ(pictureSize, 0);
}

TEST_F(MailRoad, ReportAndChartAnswersWriteOnlyIntoAFolderOfTheirOwn) {
    // Links named like the items' leaves wait in the shared temporary folder.
    const std::string victim = lumarc::testing::MakeScratchDir("victim") + "/victim.txt";
    lumarc::testing::WriteFile(victim, "untouched");
    for (const char *leaf : {"Weekly.txt", "Severity Chart.txt"})
        fs::create_symlink(victim, TempDir() + "/" + leaf);
    HandledMail report = Send({"runreport public queries/weekly", ""});
    EXPECT_EQ(report.result, L"");
    EXPECT_TRUE(report.answers.empty());
    HandledMail chart = Send({"runchart Public Queries/Severity Chart", ""});
    EXPECT_EQ(chart.result, L"");
    EXPECT_TRUE(chart.answers.empty());
    EXPECT_EQ(lumarc::testing::ReadFile(victim), "untouched");
    // The request's folder went with its answer: only the planted links are left.
    std::vector<std::string> left;
    for (const fs::directory_entry &entry : fs::directory_iterator(TempDir()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Severity Chart.txt", "Weekly.txt"}));
}

// A report item runs its format over its query; one that cannot run (its format is gone) is
// answered with the reason, naming the format.
TEST_F(MailRoad, AReportRequestRunsTheReportItemAndOneThatCannotRunIsAnsweredWithWhy) {
    HandledMail weekly = Send({"runreport Public Queries/Weekly", ""});
    EXPECT_EQ(weekly.result, L"");
    EXPECT_TRUE(weekly.answers.empty());

    HandledMail broken = Send({"runreport Public Queries/Broken Weekly", ""});
    EXPECT_NE(Narrow(broken.result).find("Public Queries/Broken Weekly Format"), std::string::npos)
        << Narrow(broken.result);
    EXPECT_NE(OnlyAnswer(broken).body.find("Broken Weekly Format"), std::string::npos);
}

TEST_F(MailRoad, AttachmentNamesAreMadeSafeAndLongOnesShortenedKeepingTheirExtension) {
    const std::string id = Id(sample_->typoDefect);
    MailSpec mail{"Defect modify " + id, "first\nseverity: 2-Major\n"};
    mail.kind = "mixed";
    // 300 characters is more than a file name may have here; U+202E would show
    // "invoice\u202Etxt.exe" as "invoiceexe.txt".
    mail.attachments = {{std::string(300, 'n') + ".txt", "long"},
                        {"invoice\xE2\x80\xAEtxt.exe", "turned"},
                        {"tab\there.txt", "tab"},
                        {"c1\xC2\x85.txt", "control"}};
    HandledMail handled = Send(mail);
    EXPECT_EQ(handled.result, L"");
    EXPECT_EQ(StoredAttachments(id),
              std::string(251, 'n') +
                  ".txt|long\ninvoice_txt.exe|turned\ntab_here.txt|tab\nc1_.txt|control\n");
}

TEST_F(MailRoad, EveryFailureIsAnsweredWithItsText) {
    struct Case {
        std::string subject, text, answer;
    };
    const std::string id = Id(sample_->typoDefect);
    const Case cases[] = {
        {"Nonsense words", "x", kGeneric},
        {"RunQuery Open Items", "", kGeneric},
        {"re: re: Defect", "", kGeneric},
        {"runquery\tPublic Queries/All Defects", "", "Invalid Query Name"},
        {"runquery No Such Query", "", "Invalid Query Name"},
        {"Customer " + Narrow(sample_->customer), "first\nnotes: x\n", kGeneric},
        {"Defect modify " + id, "first\n{description: never closed\nmore\n",
         "Syntax error in fields part of message , line 6: missing terminator for multiline "
         "field description"},
    };
    for (const Case &c : cases) {
        HandledMail handled = Send({c.subject, c.text});
        EXPECT_EQ(Narrow(handled.result), c.answer) << c.subject;
        Answer answer = OnlyAnswer(handled);
        EXPECT_EQ(answer.subject, "LMHandler Mail: " + c.subject);
        EXPECT_NE(answer.body.find(c.answer), std::string::npos) << answer.body;
    }
    // The platform's own texts: a missing record and a mandatory field left empty.
    HandledMail missing = Send({"Defect modify SAMPL99999999", "first\nseverity: 1-Critical\n"});
    EXPECT_NE(missing.result, L"");
    EXPECT_NE(Narrow(missing.result), kGeneric);
    HandledMail invalid = Send({"Defect Submit", "first\nseverity: 1-Critical\n"});
    EXPECT_NE(Narrow(invalid.result), kGeneric);
    EXPECT_NE(invalid.result.find(L"headline"), std::wstring::npos) << Narrow(invalid.result);
    EXPECT_EQ(OnlyAnswer(invalid).body.find(Narrow(invalid.result)) != std::string::npos, true);
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect WHERE severity = '1-Critical' AND headline IS "
                     "NULL;"),
              "0\n");
}

TEST_F(MailRoad, OwnAnswersAndTheAdministratorsFailuresAreNotAnswered) {
    const std::string before = Stored("SELECT count(*) FROM Defect;");
    HandledMail own = Send({"LMHandler Mail: Defect Submit", "first\nheadline: x\n"});
    EXPECT_EQ(own.result, L"");
    EXPECT_TRUE(own.answers.empty());
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect;"), before);
    // Another letter case is an ordinary subject (and fails as one).
    EXPECT_EQ(Narrow(Send({"lmhandler mail: x", ""}).result), kGeneric);

    SetReaderDword(postrider::kReaderOptionsKey, L"NotifyAdmin", 1);
    SetReaderText(postrider::kReaderOptionsKey, L"AdminEmail", L"  SENDER@example.com ");
    HandledMail quiet = Send({"Nonsense", ""});
    EXPECT_EQ(Narrow(quiet.result), kGeneric);
    EXPECT_TRUE(quiet.answers.empty());
    MailSpec other{"Nonsense", ""};
    other.from = "Someone Else <else@example.com>";
    EXPECT_EQ(Send(other).answers.size(), 1u);
}

TEST_F(MailRoad, InternalUsageFalseTakesSubjectAndBodyAsTheyAre) {
    SetReaderText(postrider::kMailBoxesKey, L"InternalUsage", L"FALSE");
    HandledMail handled =
        Send({"Defect Submit", "headline: Straight from the body\nseverity: 2-Major\n"});
    EXPECT_EQ(handled.result, L"");
    EXPECT_EQ(Stored("SELECT count(*) FROM Defect WHERE headline = 'Straight from the body';"),
              "1\n");
}

TEST_F(MailRoad, AMissingMailHandleGivesAnErrorTextNotAnAutomationError) {
    for (CComVariant nothing : {CComVariant(), CComVariant(static_cast<IDispatch *>(nullptr))}) {
        CComVariant result;
        lumarc::com::AutomationError error;
        ASSERT_EQ(lumarc::com::CallByName(host_.Handler(), L"HandleMessage", DISPATCH_METHOD,
                                          &nothing, 1, &result, &error),
                  S_OK)
            << Narrow(error.description);
        ASSERT_EQ(result.vt, VT_BSTR);
        EXPECT_NE(std::wstring(result.bstrVal), L"");
    }
}

// A host that asks for its own MailHandler interface and calls the members through it, by
// vtable or by the interface's own DISPIDs, gets what the late-bound calls by name give.
TEST_F(MailRoad, TheHostsInterfaceAnswersAsTheCallsByName) {
    CComPtr<MailHandler> handler;
    ASSERT_EQ(host_.Handler()->QueryInterface(IID_MailHandler, reinterpret_cast<void **>(&handler)),
              S_OK);
    // The mail handle of a mail file, as the host makes it for each call.
    auto handleOf = [&](const std::string &file) {
        auto context = std::make_shared<lumarc::mailhost::MailContext>();
        context->mail = *lumarc::mailhost::ReadMailFile(file);
        context->mailboxUser = {L"Mailbox", L"mailbox@example.com"};
        CComPtr<IDispatch> handle;
        handle.Attach(lumarc::mailhost::CreateMailHandle(context));
        return std::make_pair(handle, context);
    };
    for (const MailSpec &spec : {MailSpec{"Nonesuch 1", "no such record type"},
                                 MailSpec{"runquery public queries/all defects", "ignored"}}) {
        SCOPED_TRACE(spec.subject);
        HandledMail byName = Send(spec);
        ASSERT_FALSE(byName.callFailed) << Narrow(byName.result);
        const std::string answerByName = OnlyAnswer(byName).body;

        auto [handle, context] = handleOf(byName.file);
        CComBSTR result;
        ASSERT_EQ(handler->HandleMessage(handle, &result), S_OK);
        EXPECT_EQ(std::wstring(!result ? L"" : result.m_str), byName.result);
        ASSERT_EQ(context->answersSent.size(), 1u);
        EXPECT_EQ(Read(context->answersSent[0]).body, answerByName);

        auto [dispatched, dispatchedContext] = handleOf(byName.file);
        CComVariant argument(static_cast<IDispatch *>(dispatched));
        DISPPARAMS params{&argument, nullptr, 1, 0};
        CComVariant value;
        ASSERT_EQ(handler->Invoke(kDispMailHandlerHandleMessage, IID_NULL, 0, DISPATCH_METHOD,
                                  &params, &value, nullptr, nullptr),
                  S_OK);
        ASSERT_EQ(value.vt, VT_BSTR);
        EXPECT_EQ(std::wstring(value.bstrVal, SysStringLen(value.bstrVal)), byName.result);
        EXPECT_EQ(dispatchedContext->answersSent.size(), 1u);
    }
    // The configuration members: no person to finish the wizard, so Configure answers false.
    CComBSTR box(L"some box"), product;
    VARIANT_BOOL configured = VARIANT_TRUE;
    EXPECT_EQ(handler->Configure(0, &box, &product, nullptr, &configured), S_OK);
    EXPECT_EQ(configured, VARIANT_FALSE);
    EXPECT_EQ(std::wstring(product.m_str), L"Lumarc");
    EXPECT_EQ(SysStringLen(box), 0u);
    VARIANT_BOOL updated = VARIANT_FALSE;
    EXPECT_EQ(handler->MboxUpdate(CComBSTR(L"x"), nullptr, &updated), S_OK);
    EXPECT_EQ(updated, VARIANT_TRUE);
    EXPECT_EQ(handler->MboxDelete(CComBSTR(L"x")), S_OK);
}

TEST_F(MailRoad, TheSemicolonFormLogsOnWithItsPartsAndNeverShowsThePassword) {
    const std::string log = lumarc::testing::TestHome() + "/debug.log";
    setenv("LUMARC_DEBUG_LOG", log.c_str(), 1);
    // Its connection set's name carries the word the form is recognised by.
    const auto &second = lumarc::store::testing::SampleStore(L"LumarcMail");
    ASSERT_EQ(StartHandler(L"admin;admin-secret;SAMPL;LumarcMail"), L"");
    const std::string id = Id(second.typoDefect);
    HandledMail handled = Send({"Defect modify " + id, "first\nseverity: 1-Critical\n"});
    EXPECT_EQ(handled.result, L"");
    EXPECT_EQ(lumarc::store::testing::Sqlite3(
                  lumarc::store::testing::DatabaseFile(L"SAMPL", L"LumarcMail"),
                  "SELECT severity FROM Defect WHERE id = '" + id + "';"),
              "1-Critical\n");
    // The subject rule looks for the form's database.
    HandledMail failed = Send({"Re: [sampl" + Digits(second.typoDefect) + "]", "first\n"});
    EXPECT_EQ(Narrow(failed.result), kGeneric) << "no reply defaults stored for this mailbox";
    ASSERT_EQ(failed.answers.size(), 1u);
    EXPECT_EQ(lumarc::testing::ReadFile(failed.answers[0]).find("admin-secret"), std::string::npos);
    if (fs::exists(log)) {
        EXPECT_EQ(lumarc::testing::ReadFile(log).find("admin-secret"), std::string::npos);
    }

    // Too few parts: the handler starts without a session and answers every mail with a text.
    ASSERT_EQ(StartHandler(L"admin;Lumarc;SAMPL"), L"");
    EXPECT_NE(Send({"Defect Submit", "first\n"}).result, L"");
}

} // namespace
} // namespace postrider_test
