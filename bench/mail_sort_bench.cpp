// A mail's query sorting 1,000,000 rows of 200 characters against the same mail's query unsorted,
// each executed inside a mail's scope (its answer bound, 4 MiB, cuts it) and read to its end as the
// mail handler reads it, in one run of a private home; the two sides alternate round after round
// and the last line is the median of the rounds' ratios (goal: at most 2). A side that fails, or
// whose answer is not cut at the bound, refuses the result.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/store/ReadingConnection.h"

#include "BenchSupport.h"
#include "SampleSession.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 11;

const std::wstring kRows =
    L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) "
    L"SELECT printf('%0200d', (x * 7919) % 1000003) AS headline FROM n";

struct Mail {
    double seconds = 0;
    long rows = 0;
    bool cut = false;
};

// The mail's run of `sql`: executed in a mail's scope and read to the end of its answer.
Mail RunMail(const AdSessionPtr &session, const std::wstring &sql) {
    Mail mail;
    const auto start = std::chrono::steady_clock::now();
    try {
        lumarc::store::MailQueryScope scope;
        AdEntityDef *defects = GetEntityDef(session, L"Defect");
        AdQueryDefPtr query = BuildQueryDef(session, defects, 0);
        query->SetDeclaredSQL(sql.c_str());
        AdResultSetPtr results = BuildResultSet(session, query);
        results->SetOption(AD_RESULT_FORWARD_ONLY);
        results->Execute();
        int status = 0;
        for (results->MoveNext(status); status == AD_ROW_OK; results->MoveNext(status)) {
            CString text;
            results->GetColumnText(1, text, 0);
            ++mail.rows;
        }
        mail.cut = results->ResultIsLimited() && scope.ResultCut();
    } catch (CException *failure) {
        failure->Delete();
        mail.rows = -1;
    }
    mail.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return mail;
}

} // namespace

int main() {
    lumarc::bench::PrivateHome home;
    const lumarc::bench::ResultLine result{"mail_sorted_vs_unsorted", "<=2"};
    AdSessionPtr session = lumarc::bench::AliceOnNewSample(lumarc::bench::SampleRecords::Without);
    const std::wstring sorted = kRows + L" ORDER BY headline";
    // The session's query process is started, and both statements prepared once, before the clock.
    RunMail(session, kRows);
    RunMail(session, sorted);
    std::vector<double> ratios, sortedTimes, unsortedTimes;
    for (int round = 0; round < kRounds; ++round) {
        const Mail unsortedMail = RunMail(session, kRows);
        const Mail sortedMail = RunMail(session, sorted);
        for (const Mail &mail : {unsortedMail, sortedMail})
            if (mail.rows <= 0 || !mail.cut)
                lumarc::bench::Refuse("mail_sort_bench", {result},
                                      "a mail failed or was not cut at its answer's bound");
        unsortedTimes.push_back(unsortedMail.seconds);
        sortedTimes.push_back(sortedMail.seconds);
        ratios.push_back(sortedMail.seconds / unsortedMail.seconds);
    }
    std::printf("%-40s %9.3f s (median of %d)\n", "unsorted mail",
                lumarc::bench::Median(unsortedTimes), kRounds);
    std::printf("%-40s %9.3f s (median of %d)\n", "sorted mail", lumarc::bench::Median(sortedTimes),
                kRounds);
    lumarc::bench::PrintResult(result.name, lumarc::bench::Median(ratios), result.goal);
    return 0;
}
