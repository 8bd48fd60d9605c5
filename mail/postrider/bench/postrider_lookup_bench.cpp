// What an ordinary request mail costs beside large stored definitions: the time of a runquery
// mail for a one-row public query, handled by postrider through the mail-reader host, with and
// without four public declared queries of 6, 9, 12 and 15 MB stored beside it, in one run
// (medians of repeated mails); and the peak memory of the handler, run as the mail reader runs it
// in a process of its own (lmmailhost), for a mail naming the 15 MB query against the one-row
// mail. The last line is the ratio of the two mail times; it is refused (nan, exit 1) when a mail
// fails or the answers with and without the large definitions differ.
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

#include "objbase.h"

#include <sqlite3.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

namespace fs = std::filesystem;
namespace sample = lumarc::store::sample;

constexpr int kRepeats = 15;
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

struct MailTimes {
    double median = std::nan("");
    std::string body; // the answer every mail got; empty when they differed or one failed
};

// Hands the mail to the handler `repeats` times (after two that are not counted).
MailTimes TimeMail(lumarc::mailhost::MailHost &host, const fs::path &mail, int repeats) {
    MailTimes times;
    std::vector<double> seconds;
    for (int i = -2; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const lumarc::mailhost::HandledMail handled = host.Handle(mail.string());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        if (handled.callFailed || !handled.result.empty() || handled.answers.size() != 1) {
            std::printf("the mail failed: %s\n", lumarc::text::ToUtf8(handled.result).c_str());
            return {};
        }
        const std::string body = BodyOf(handled.answers[0]);
        fs::remove(handled.answers[0]);
        if (i == -2)
            times.body = body;
        else if (body != times.body)
            return {};
        if (i >= 0)
            seconds.push_back(spent.count());
    }
    times.median = lumarc::bench::Median(seconds);
    return times;
}

// The peak resident memory (MB) of the handler run by lmmailhost over the mails of `inbox`, as a
// process of its own; what it printed goes to `report`.
double HandlerPeak(const std::string &mailbox, const fs::path &inbox, std::string &report) {
    const fs::path out = inbox.parent_path() / (inbox.filename().string() + ".out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = LMMAILHOST_PROGRAM, progId = "postrider.MessageHandler",
                folder = inbox.string(), box = mailbox;
    char *argv[] = {program.data(), progId.data(), box.data(), folder.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nan("");
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nan("");
    report = ReadAll(out.string());
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    sample::SampleInstallation installation;
    AdSessionPtr admin;
    try {
        installation = sample::BuildSampleInstallation();
        admin =
            AdSessionMgr::UserLogon(sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(),
                                    sample::kDatabase, 1, installation.connectionSet.c_str());
        StorePublicQuery(admin, kOneRow, L"SELECT 'one row' AS answer");
    } catch (KeMsgException *exception) {
        wchar_t text[1024] = {};
        exception->GetErrorMessage(text, 1024);
        exception->Delete();
        std::fprintf(stderr, "postrider_lookup_bench: %ls\n", text);
        return 1;
    }
    if (FAILED(CoInitialize(nullptr)) ||
        FAILED(lumarc::com::RegisterServerLibrary(
            lumarc::com::PlatformLibraryPath(L"lmobjectmodel"))) ||
        FAILED(lumarc::com::RegisterServerLibrary(L"" POSTRIDER_LIBRARY))) {
        std::fprintf(stderr, "postrider_lookup_bench: the servers cannot be registered\n");
        return 1;
    }
    const std::wstring mailbox = installation.connectionSet + L":SAMPL";
    postrider::WriteMailboxSetting(mailbox, L"LMLogin", sample::kAdmin.login);
    postrider::WriteMailboxPassword(mailbox, sample::kAdmin.password);
    postrider::WriteMailboxSetting(mailbox, L"LMDatabase", sample::kDatabase);
    postrider::WriteMailboxSetting(mailbox, L"LMMasterDb", L"MASTR");
    postrider::WriteMailboxSetting(mailbox, L"LMDbSet", installation.connectionSet);

    const fs::path mails = home.Scratch() / "mails";
    fs::create_directories(mails / "one-row");
    fs::create_directories(mails / "largest");
    const fs::path oneRow = mails / "one-row" / "1.eml";
    WriteMail(oneRow, "runquery Public Queries/One Row");
    WriteMail(mails / "largest" / "1.eml", "runquery Public Queries/Large 15");

    MailTimes without, with;
    {
        lumarc::mailhost::MailHost host;
        const std::wstring failure =
            host.Start(L"postrider.MessageHandler", mailbox, {L"Mailbox", L"mailbox@example.com"});
        if (!failure.empty()) {
            std::fprintf(stderr, "postrider_lookup_bench: %s\n",
                         lumarc::text::ToUtf8(failure).c_str());
            return 1;
        }
        without = TimeMail(host, oneRow, kRepeats);
        for (int megabytes : kLargeMegabytes)
            StorePublicQuery(admin, (L"Large " + std::to_wstring(megabytes)).c_str(),
                             LargeSql(megabytes));
        with = TimeMail(host, oneRow, kRepeats);
        host.Finish();
    }
    std::printf("public queries stored:\n%s",
                StoredSizes(lumarc::store::testing::DatabaseFile(sample::kDatabase,
                                                                 installation.connectionSet))
                    .c_str());

    std::string report;
    const double oneRowPeak = HandlerPeak(lumarc::text::ToUtf8(mailbox), mails / "one-row", report);
    std::printf("handler (lmmailhost) peak, one-row mail:           %8.1f MB  %s", oneRowPeak,
                report.c_str());
    const double largestPeak =
        HandlerPeak(lumarc::text::ToUtf8(mailbox), mails / "largest", report);
    std::printf("handler (lmmailhost) peak, mail naming Large 15:   %8.1f MB  %s", largestPeak,
                report.substr(0, 300).c_str());
    std::printf("  the 15 MB definition's part: %.1f MB, %.1f times its size\n",
                largestPeak - oneRowPeak, (largestPeak - oneRowPeak) / 15.0);

    const bool sameAnswer = !without.body.empty() && without.body == with.body &&
                            without.body.find("one row") != std::string::npos;
    std::printf("runquery of a one-row query, median of %d mails:\n", kRepeats);
    std::printf("  without the large definitions: %.4f s\n", without.median);
    std::printf("  with four of 6-15 MB stored:   %.4f s\n", with.median);
    if (!sameAnswer)
        std::printf("the answers differ or a mail failed: no figure\n");
    const double ratio = sameAnswer && without.median > 0 && with.median > 0
                             ? with.median / without.median
                             : std::nan("");
    lumarc::bench::PrintResult("postrider_mail_other_definitions", ratio, "<=1.2");
    CoUninitialize();
    return std::isnan(ratio) ? 1 : 0;
}
