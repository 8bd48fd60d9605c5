// The roads that read a sorted made query through, over a large store: the first screen, Ctrl+End
// (the grid moved to the last row, which makes the row count known), back to row 1 after it, a walk
// that reads every cell of every row as the automation objects do, the sorted export to a file,
// and two walks at once on two sessions. The query shows id, headline, description (a side
// table's value) and severity, sorted by the headline. The store is one mail_sort_store_bench
// kept: 500,000 records whose headlines arrive in scattered order, each with a description of
// 1,500 characters.
//
//   sorted_roads_bench <store file> [rounds]
//
// Each round times every road once, in the order above. For comparing builds, the same program
// built in an earlier tree (this file and SortedDefects.h copied in) runs as a whole run of its
// own, the builds taking turns. Every road must read every record; the walks' and the export's rows
// must be the same.
#include "lmmetadata.h"
#include "lmquery.h"

#include "lumarc/store/testing/StoreFiles.h"

#include "BenchSupport.h"
#include "ResultRows.h"
#include "SampleSession.h"
#include "SortedDefects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

const char kProgram[] = "sorted_roads_bench";
const char kResult[] = "sorted_roads_ctrl_end_seconds";
const char kGoal[] = "<120";

[[noreturn]] void Refuse(const std::string &why) {
    lumarc::bench::Refuse(kProgram, {{kResult, kGoal}}, why);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The query mail_sort_store_bench mails sorted by the headline.
AdQueryDefPtr SortedQuery(const AdSessionPtr &session) {
    return lumarc::bench::DefectsQuery(session, L"headline");
}

// A walk as the automation objects make it: forward only, every cell of every row read.
long Walk(const AdSessionPtr &session) {
    AdResultSetPtr results = BuildResultSet(session, SortedQuery(session));
    results->SetOption(AD_RESULT_FORWARD_ONLY);
    results->Execute();
    return lumarc::bench::ReadRows(results, 0);
}

struct Round {
    double first = 0, end = 0, back = 0, walk = 0, exported = 0, pair = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2)
        Refuse("give the store file mail_sort_store_bench kept");
    const std::filesystem::path kept = std::filesystem::absolute(argv[1]);
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    lumarc::bench::PrivateHome home;
    lumarc::bench::BuildSample(lumarc::bench::SampleRecords::With);
    const std::filesystem::path file =
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase);
    for (const char *side : {"-wal", "-shm"})
        std::filesystem::remove(file.string() + side);
    if (!std::filesystem::exists(kept))
        Refuse(kept.string() + " does not exist: run mail_sort_store_bench with it first");
    std::filesystem::copy_file(kept, file, std::filesystem::copy_options::overwrite_existing);
    AdSessionPtr session = lumarc::bench::LogOnToSample();
    AdSessionPtr second = lumarc::bench::LogOnToSample();
    const AdQueryDefPtr query = SortedQuery(session);
    const std::filesystem::path exported = home.Scratch() / "export.csv";

    std::vector<Round> figures;
    long records = -1;
    for (int r = 0; r < rounds; ++r) {
        Round round;
        auto start = std::chrono::steady_clock::now();
        AdResultSetPtr grid = BuildResultSet(session, query);
        grid->Execute();
        long rows = lumarc::bench::ReadRows(grid, 50);
        round.first = SecondsSince(start);
        int status = 0;
        start = std::chrono::steady_clock::now();
        for (grid->MoveNext(status); status == AD_ROW_OK; grid->MoveNext(status))
            ++rows;
        round.end = round.first + SecondsSince(start);
        if (records < 0)
            records = rows;
        if (rows != records || grid->GetRowCount() != records)
            Refuse("Ctrl+End reached row " + std::to_string(rows) + " of " +
                   std::to_string(records));
        start = std::chrono::steady_clock::now();
        grid->MoveTo(1, status);
        round.back = SecondsSince(start);
        if (status != AD_ROW_OK)
            Refuse("the grid did not go back to row 1");

        start = std::chrono::steady_clock::now();
        if (Walk(session) != records)
            Refuse("the walk read other rows than Ctrl+End");
        round.walk = SecondsSince(start);

        start = std::chrono::steady_clock::now();
        BuildResultSet(session, query)->ExportToFile(exported.wstring().c_str(), L",", L"");
        round.exported = SecondsSince(start);
        if (std::filesystem::file_size(exported) < static_cast<std::uintmax_t>(records) * 1500)
            Refuse("the export holds less than every record's description");

        long walked[2] = {0, 0};
        double seconds[2] = {0, 0};
        const auto walkOn = [&](const AdSessionPtr &on, int i) {
            const auto begun = std::chrono::steady_clock::now();
            walked[i] = Walk(on);
            seconds[i] = SecondsSince(begun);
        };
        std::thread one(walkOn, std::cref(session), 0);
        std::thread two(walkOn, std::cref(second), 1);
        one.join();
        two.join();
        if (walked[0] != records || walked[1] != records)
            Refuse("a walk of two at once read other rows than Ctrl+End");
        round.pair = std::max(seconds[0], seconds[1]);
        std::printf("round %d: first screen %.2f s, Ctrl+End %.2f s (%ld rows), back to row 1 "
                    "%.3f s, walk %.2f s, export %.2f s, two walks at once %.2f s\n",
                    r, round.first, round.end, records, round.back, round.walk, round.exported,
                    round.pair);
        std::fflush(stdout);
        figures.push_back(round);
    }
    auto median = [&](double Round::*field) {
        std::vector<double> values;
        for (const Round &round : figures)
            values.push_back(round.*field);
        return lumarc::bench::Median(values);
    };
    std::printf("medians of %d rounds: first screen %.2f s, Ctrl+End %.2f s, back to row 1 %.3f s, "
                "walk %.2f s, export %.2f s, two walks at once %.2f s\n",
                rounds, median(&Round::first), median(&Round::end), median(&Round::back),
                median(&Round::walk), median(&Round::exported), median(&Round::pair));
    lumarc::bench::PrintResult(kResult, median(&Round::end), kGoal);
    return 0;
}
