// What an ordinary request mail costs beside large stored definitions: the time of a runquery
// mail for a one-row public query, handled by postrider through the mail-reader host, in two
// sample installations that differ only in four public declared queries of 6, 9, 12 and 15 MB
// stored beside it in one of them; mails to the two mailboxes take turns in one run (Turns), and
// the result is the median of the pairs' ratios. Then the peak memory of the handler, run as the
// mail reader runs it in a process of its own (lmmailhost), for a mail naming the 15 MB query
// against the one-row mail. The last line is the ratio of the two mail times; it is refused (nan,
// exit 1) when a mail fails or the answers with and without the large definitions differ.
#include "DefaultTypes.h"
#include "MRegistry.h"
#include "MailboxPassword.h"

#include "lumarc/com/server_library.h"
#include "lumarc/mailhost/mail_host.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/store/testing/StoreFiles.h"
#include "lumarc/text.h"

#include <AdQueryFunctions.h>
#include <KeMsgException.h>
#include <lmmetadata.h>
#include <lmuserdata.h>

#include "BenchSupport.h"
#include "SampleSession.h"

#include "objbase.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;

constexpr int kRepeats = 41;
constexpr int kLargeMegabytes[] = {6, 9, 12, 15};
constexpr wchar_t kOneRow[] = L"One Row";

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The body of an answer file (the headers hold the date and the message id, which differ).
std::string BodyOf(const std::string &file) {
    const std::string mail = ReadAll(file);
    const size_t split = mail.find("\r\n\r\n");
    return split == std::string::npos ? std::string() : mail.substr(split + 4);
}

void WriteMail(const fs::path &file, const std::string &subject) {
    std::ofstream out(file, std::ios::binary);
    out << "From: Pat Reporter <pat@example.com>\r\nTo: mailbox@example.com\r\nSubject: " << subject
        << "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThanks!\r\n";
}

// A public declared query: `sql` is what it runs.
void StorePublicQuery(AdSessionPtr admin, const wchar_t *name, const std::wstring &sql) {
    AdEntityDef *defects = GetEntityDef(admin, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(admin, defects, 0);
    query->SetDeclaredSQL(sql.c_str());
    BuildBucket(admin, 0, name, AD_BUCKET_TYPE_QUERY, 0, GetPublicTopFolder(admin), defects, query);
}

// A declared query of about `megabytes` MB of text that answers one row: the rest is a comment.
std::wstring LargeSql(int megabytes) {
    std::wstring sql = L"SELECT 'large' AS answer -- ";
    sql.append(static_cast<size_t>(megabytes) * 1000 * 1000 - sql.size(), L'x');
    return sql;
}

// The stored sizes of the public items' definitions, as SQLite reads the file.
std::string StoredSizes(const fs::path &database) {
    sqlite3 *db = nullptr;
    std::string sizes;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *select = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT name, length(data) FROM buckets WHERE owner_dbid = 0 AND "
                           "type = 1 ORDER BY seq",
                           -1, &select, nullptr);
        while (select && sqlite3_step(select) == SQLITE_ROW)
            sizes += std::string("  ") +
                     reinterpret_cast<const char *>(sqlite3_column_text(select, 0)) + ": " +
                     std::to_string(sqlite3_column_int64(select, 1)) + " bytes\n";
        sqlite3_finalize(select);
    }
    sqlite3_close(db);
    return sizes;
}

// One mailbox of the run: its handler, the one-row mail and the answer every mail got.
struct Mailbox {
    std::wstring name;
    lumarc::mailhost::MailHost host;
    std::string body; // the answer every mail got
    bool failed = false;
    lumarc::mailhost::HandledMail handled;

    // Hands the mail to the handler: what is timed.
    void Send(const fs::path &mail) { handled = host.Handle(mail.string()); }

    // The mail's answer, checked and put away outside the clock.
    void Check() {
        if (handled.callFailed || !handled.result.empty() || handled.answers.size() != 1) {
            std::printf("a mail to %s failed: %s\n", lumarc::text::ToUtf8(name).c_str(),
                        lumarc::text::ToUtf8(handled.result).c_str());
            failed = true;
            return;
        }
        const std::string answer = BodyOf(handled.answers[0]);
        fs::remove(handled.answers[0]);
        if (body.empty())
            body = answer;
        else if (answer != body)
            failed = true;
    }

    // A side of the turns: this mailbox's mail.
    size_t AddTo(lumarc::bench::Turns &turns, const fs::path &mail) {
        return turns.Add(
            1, [this, mail](int) { Send(mail); }, {}, [this](int) { Check(); });
    }
};

// A sample installation in the connection set `set` with the one-row query, and its mailbox for
// the sample administrator; the session of the administrator.
AdSessionPtr Install(const std::wstring &set, Mailbox &mailbox) {
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::With, set.c_str());
    AdSessionPtr admin = lumarc::bench::LogOnToSample(set.c_str(), sample::kAdmin);
    StorePublicQuery(admin, kOneRow, L"SELECT 'one row' AS answer");
    mailbox.name = set + L":SAMPL";
    postrider::WriteMailboxSetting(mailbox.name, L"LMLogin", sample::kAdmin.login);
    postrider::WriteMailboxPassword(mailbox.name, sample::kAdmin.password);
    postrider::WriteMailboxSetting(mailbox.name, L"LMDatabase", sample::kDatabase);
    postrider::WriteMailboxSetting(mailbox.name, L"LMMasterDb", L"MASTR");
    postrider::WriteMailboxSetting(mailbox.name, L"LMDbSet", set);
    return admin;
}

// The peak resident memory (MB) of the handler run by lmmailhost over the mails of `inbox`, as a
// process of its own; what it printed goes to `report`. The time program forks it and reads its
// peak: a process this one starts directly would count this one's memory, which it shares until
// it runs the program.
double HandlerPeak(const std::string &mailbox, const fs::path &inbox, std::string &report) {
    const fs::path out = inbox.parent_path() / (inbox.filename().string() + ".out");
    const fs::path peak = inbox.parent_path() / (inbox.filename().string() + ".peak");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string time = "/usr/bin/time", format = "-f", kilobytes = "%M", output = "-o",
                peakFile = peak.string(), program = LMMAILHOST_PROGRAM,
                progId = "postrider.MessageHandler", box = mailbox, folder = inbox.string();
    char *argv[] = {time.data(),    format.data(), kilobytes.data(), output.data(), peakFile.data(),
                    program.data(), progId.data(), box.data(),       folder.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, time.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return std::nan("");
    report = ReadAll(out.string());
    const std::string measured = ReadAll(peak.string());
    return measured.empty() ? std::nan("") : std::stod(measured) / 1024.0;
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    if (FAILED(CoInitialize(nullptr)) ||
        FAILED(lumarc::com::RegisterServerLibrary(
            lumarc::com::PlatformLibraryPath(L"lmobjectmodel"))) ||
        FAILED(lumarc::com::RegisterServerLibrary(L"" POSTRIDER_LIBRARY))) {
        std::fprintf(stderr, "postrider_lookup_bench: the servers cannot be registered\n");
        return 1;
    }
    Mailbox without, with;
    try {
        Install(L"Plain", without);
        AdSessionPtr admin = Install(L"Large", with);
        for (int megabytes : kLargeMegabytes)
            StorePublicQuery(admin, (L"Large " + std::to_wstring(megabytes)).c_str(),
                             LargeSql(megabytes));
    } catch (KeMsgException *exception) {
        wchar_t text[1024] = {};
        exception->GetErrorMessage(text, 1024);
        exception->Delete();
        std::fprintf(stderr, "postrider_lookup_bench: %ls\n", text);
        return 1;
    }
    std::printf(
        "public queries stored beside the one-row query:\n%s",
        StoredSizes(lumarc::store::testing::DatabaseFile(sample::kDatabase, L"Large")).c_str());

    const fs::path mails = home.Scratch() / "mails";
    for (const char *folder : {"none", "one-row", "largest"})
        fs::create_directories(mails / folder);
    const fs::path oneRow = mails / "one-row" / "1.eml";
    WriteMail(oneRow, "runquery Public Queries/One Row");
    WriteMail(mails / "largest" / "1.eml", "runquery Public Queries/Large 15");

    for (Mailbox *mailbox : {&without, &with}) {
        const std::wstring failure = mailbox->host.Start(L"postrider.MessageHandler", mailbox->name,
                                                         {L"Mailbox", L"mailbox@example.com"});
        if (!failure.empty()) {
            std::fprintf(stderr, "postrider_lookup_bench: %s\n",
                         lumarc::text::ToUtf8(failure).c_str());
            return 1;
        }
    }
    // Two mails to each, not timed: the first of a handler pays for what every later one finds
    // ready.
    for (int i = 0; i < 2; ++i)
        for (Mailbox *mailbox : {&without, &with}) {
            mailbox->Send(oneRow);
            mailbox->Check();
        }
    // Taking turns, so that what the machine does meanwhile falls on both alike.
    lumarc::bench::Turns turns;
    const size_t withoutMail = without.AddTo(turns, oneRow);
    const size_t withMail = with.AddTo(turns, oneRow);
    turns.Run(kRepeats);
    without.host.Finish();
    with.host.Finish();

    std::string report;
    const std::string box = lumarc::text::ToUtf8(with.name);
    std::printf("handler (lmmailhost) peak, no mail:               %8.1f MB\n",
                HandlerPeak(box, mails / "none", report));
    const double oneRowPeak = HandlerPeak(box, mails / "one-row", report);
    std::printf("handler (lmmailhost) peak, one-row mail:          %8.1f MB  %s", oneRowPeak,
                report.c_str());
    const double largestPeak = HandlerPeak(box, mails / "largest", report);
    std::printf("handler (lmmailhost) peak, mail naming Large 15:  %8.1f MB  %s", largestPeak,
                report.substr(0, 300).c_str());
    std::printf("  the 15 MB definition's part: %.1f MB, %.1f times its size\n",
                largestPeak - oneRowPeak, (largestPeak - oneRowPeak) / 15.0);

    const double plain = turns.Times(withoutMail).Wall() / 1e6;
    const double large = turns.Times(withMail).Wall() / 1e6;
    std::printf("runquery of a one-row query, medians of %d mails each, taking turns:\n", kRepeats);
    std::printf("  without the large definitions: %.4f s\n", plain);
    std::printf("  with four of 6-15 MB stored:   %.4f s\n", large);
    const bool sameAnswer = !without.failed && !with.failed && without.body == with.body &&
                            without.body.find("one row") != std::string::npos;
    if (!sameAnswer)
        std::printf("the answers differ or a mail failed: no figure\n");
    const double ratio = sameAnswer ? turns.Ratio(withMail, withoutMail) : std::nan("");
    std::printf("with / without, the median of the mails' ratios: %.3f (goal <= 1.2)\n", ratio);
    lumarc::bench::PrintResult("postrider_mail_other_definitions", ratio, "<=1.2");
    CoUninitialize();
    return std::isnan(ratio) ? 1 : 0;
}
