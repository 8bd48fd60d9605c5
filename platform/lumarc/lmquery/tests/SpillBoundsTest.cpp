// The rows a result set keeps on disk (its spill, a private temporary SQLite file of the caller)
// under the run's storage bound, and each reader's memory under its byte bound. The kernel's view
// of the caller's removed files judges what the spill holds; the heap-peak probe what each reader
// holds, on threads of one session reading at once.
#include "QueryFixture.h"

#include "testing/heap_peak.h"

#include "lumarc/store/testing/BulkLoad.h"
#include "lumarc/store/testing/QueryWorkers.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lumarc::query::testing {
namespace {

using store::testing::TemporaryBytes;

constexpr int64_t kKibibyte = 1024;
constexpr int64_t kMebibyte = 1024 * kKibibyte;

// The words of a run stopped by the spill's bound of `limit` bytes: the rows the result set keeps,
// not the query's own temporary files.
std::wstring StoppedAt(int64_t limit) {
    return L"The query was stopped because it needed more than its limit of " +
           std::to_wstring(limit) +
           L" bytes of temporary storage for the rows its result set keeps. Narrow the query "
           L"down, or ask the administrator to raise the limit.";
}

// What this process holds in SQLite's temporary files now: the spills of its result sets.
int64_t SpillBytes() { return TemporaryBytes(getpid(), true); }

// Rows of two shapes: row x is "narrow x" up to `narrow`, after it `wide` bytes of '0' ending in
// x as eight digits. Each can be told from its number alone.
struct Shape {
    long narrow;
    long rows;
    int64_t wide;

    std::string Text(long row) const {
        if (row <= narrow)
            return "narrow " + std::to_string(row);
        char digits[24];
        std::snprintf(digits, sizeof digits, "%08ld", row);
        return std::string(static_cast<size_t>(wide) - 8, '0') + digits;
    }

    // Hand-written SQL of the rows: (x, text).
    std::wstring Sql() const {
        return L"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < " +
               std::to_wstring(rows) + L") SELECT x, CASE WHEN x <= " + std::to_wstring(narrow) +
               L" THEN 'narrow ' || x ELSE substr(hex(zeroblob(" + std::to_wstring(wide / 2) +
               L")), 1, " + std::to_wstring(wide - 8) + L") || printf('%08d', x) END AS v FROM n";
    }
};

// Holds each of `count` threads until all of them are there, so that their starts meet.
class StartLine {
public:
    explicit StartLine(int count) : count_(count) {}
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        started_.notify_all();
        started_.wait(lock, [&] { return waiting_ == count_; });
    }

private:
    const int count_;
    std::mutex mutex_;
    std::condition_variable started_;
    int waiting_ = 0;
};

class SpillBoundsTest : public QueryTest {
protected:
    std::filesystem::path Database() const {
        return store::testing::DatabaseFile(sample::kDatabase);
    }
    // The storage bound of a run of the sample file under "storage=`storage`": the larger of it
    // and twice the file's size.
    int64_t StorageBound(int64_t storage) const {
        return std::max<int64_t>(storage,
                                 2 * static_cast<int64_t>(std::filesystem::file_size(Database())));
    }
};

// A run whose rows pass what the spill may hold stops at the row that found no room, naming the
// run's storage bound as a run stopped by its own temporary files does; the spill's file never
// held more than the bound; every row handed out before reads back whole, walking back a row at a
// time and jumping either end, also a row changed to be wider than the room left; and reading on
// runs the query again, which stops again. With "storage=0" (no bound) the same rows read to the
// end. Narrow rows first, past the window's row count, then wide ones past its bytes; and wide
// rows from the first, the file's size making the bound.
TEST_F(SpillBoundsTest, ARunWhoseKeptRowsPassTheStorageBoundStopsAndKeepsWhatItRead) {
    const int64_t fileBound = StorageBound(0);
    const struct {
        const char *what;
        Shape shape;
        std::string storage; // the setting's part
        int64_t bound;       // the bound the words name; 0: the run reads to its end
        int64_t inMemory;    // the window's byte bound
    } cases[] = {
        // clang-format off
        {"narrow rows past the window's count, then wide rows",
         {2500, 2500 + 80, 64 * kKibibyte}, "3M", StorageBound(3 * kMebibyte), 256 * kKibibyte},
        {"wide rows only, the bound twice the file's size",
         {0, fileBound / (48 * kKibibyte) + 40, 48 * kKibibyte}, "64K", fileBound,
         256 * kKibibyte},
        // Each row leaves the window before the next is read.
        {"wide rows only, a window of one row",
         {0, fileBound / (48 * kKibibyte) + 40, 48 * kKibibyte}, "64K", fileBound, 1},
        {"no storage bound", {2500, 2500 + 80, 64 * kKibibyte}, "0", 0, 256 * kKibibyte},
        // clang-format on
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.shape.narrow * 10 + (c.shape.rows - c.shape.narrow) * c.shape.wide,
                  c.bound + kMebibyte)
            << "the rows fit in the bound";
        store::testing::ScopedQueryLimits limits("storage=" + c.storage);
        AdResultSetPtr results = BuildResultSet(session_, Declared(c.shape.Sql()));
        results->SetMaxBytesInMemory(c.inMemory);

        // What the row the cursor is on should hold, told as a failure.
        auto check = [&](long row) -> std::string {
            long number = 0;
            std::string_view text;
            if (!results->GetColumnLong(1, &number) || !results->GetColumnUtf8(2, text))
                return "row " + std::to_string(row) + " cannot be read";
            if (number != row || text != c.shape.Text(row))
                return "row " + std::to_string(row) + " differs";
            return "";
        };
        std::vector<std::string> faults;
        long read = 0;
        std::wstring failure = FailureOf([&] {
            results->Execute();
            int status = 0;
            for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status)) {
                ++read;
                if (std::string fault = check(read); !fault.empty())
                    faults.push_back(fault);
            }
        });
        if (c.bound == 0) {
            EXPECT_EQ(failure, L"");
            EXPECT_EQ(read, c.shape.rows);
            EXPECT_EQ(results->GetRowCount(), c.shape.rows);
            EXPECT_EQ(faults, std::vector<std::string>{});
            continue;
        }
        EXPECT_EQ(failure, StoppedAt(c.bound));
        // SQLite's page cache of the spill holds its last pages, so the file may be behind it.
        EXPECT_LE(SpillBytes(), c.bound);
        // A spill within SQLite's page cache (2 MiB) may not have written its file yet.
        if (c.bound > 2 * kMebibyte) {
            EXPECT_GT(SpillBytes(), 0) << "the spill's file is not seen";
        }
        EXPECT_GT((read - c.shape.narrow) * c.shape.wide, c.bound / 2)
            << "the run stopped far from its bound";
        ASSERT_GT(read, c.shape.narrow + 1);
        ASSERT_LT(read, c.shape.rows);
        EXPECT_EQ(results->GetRowCount(), -1) << "a stopped run passed for a complete one";

        // Back over every row read, then a row changed past the room left, away and back.
        int status = 0;
        for (long row = read; row >= 1; --row) {
            results->MoveTo(row, status);
            if (status != AD_ROW_OK)
                faults.push_back("row " + std::to_string(row) + " not found going back");
            else if (std::string fault = check(row); !fault.empty())
                faults.push_back(fault);
        }
        const std::string changed(static_cast<size_t>(512 * kKibibyte), 'c');
        const CString changedText(std::wstring(changed.begin(), changed.end()).c_str());
        results->MoveTo(1, status);
        ASSERT_EQ(status, AD_ROW_OK);
        results->SetColumnText(2, &changedText);
        for (long row : {read, 1L, read / 2, read}) {
            results->MoveTo(row, status);
            if (status != AD_ROW_OK)
                faults.push_back("row " + std::to_string(row) + " not found again");
            else if (std::string_view text; row == 1)
                EXPECT_TRUE(results->GetColumnUtf8(2, text) && text == changed)
                    << "the changed row was lost";
            else if (std::string fault = check(row); !fault.empty())
                faults.push_back(fault);
        }
        EXPECT_EQ(faults, std::vector<std::string>{});
        EXPECT_LE(SpillBytes(), c.bound);

        // The run is not over: a row it did not read runs it again from its first row (not on
        // from where it stopped), which stops again.
        const long rowsRead = results->GetRowsRead();
        EXPECT_EQ(FailureOf([&] { results->MoveTo(c.shape.rows, status); }), StoppedAt(c.bound));
        EXPECT_GE(results->GetRowsRead() - rowsRead, read) << "the run went on where it stopped";
    }
}

// A result set of the library's own SQL (a definition's, run in the caller's process) keeps its
// rows under the same bound: a definition that shows a wide field three times keeps more than
// twice the file holds, and stops there; its rows read back whole.
TEST_F(SpillBoundsTest, ADefinitionsRowsStopAtTheSameBound) {
    constexpr long kRecords = 96;
    const int64_t wide = 64 * kKibibyte;
    auto description = [&](long i) {
        return std::wstring(static_cast<size_t>(wide), L'a' + i % 26);
    };
    store::testing::BulkLoad(L"Defect", kRecords, [&](long i, store::testing::BulkRecord &record) {
        wchar_t headline[32];
        std::swprintf(headline, 32, L"Spilled %04ld", i);
        record.values = {
            {L"headline", headline}, {L"severity", L"3-Average"}, {L"description", description(i)}};
    });
    AdQueryDefPtr query =
        DefectQuery({L"headline", L"description", L"description", L"description"});
    query->BuildFilter(nullptr, L"headline", AD_COMP_OP_LIKE, L"Spilled ");
    store::testing::ScopedQueryLimits limits("storage=1M");
    const int64_t bound = StorageBound(kMebibyte);
    ASSERT_GT(3 * kRecords * wide, bound + kMebibyte) << "the rows fit in the bound";

    AdResultSetPtr results = BuildResultSet(session_, query);
    results->SetMaxBytesInMemory(256 * kKibibyte);
    long read = 0;
    int status = 0;
    EXPECT_EQ(FailureOf([&] {
                  results->Execute();
                  for (results->MoveFirst(status); status == AD_ROW_OK; results->MoveNext(status))
                      ++read;
              }),
              StoppedAt(bound));
    EXPECT_LE(SpillBytes(), bound);
    ASSERT_GT(read, 1);
    ASSERT_LT(read, kRecords);
    for (long row : {1L, read, read / 2}) {
        SCOPED_TRACE(row);
        results->MoveTo(row, status);
        ASSERT_EQ(status, AD_ROW_OK);
        const std::wstring expected = description(row - 1);
        for (long column = 2; column <= 4; ++column) {
            CString text;
            ASSERT_TRUE(results->GetColumnText(column, text, 0));
            EXPECT_TRUE(text.GetString() == expected) << "column " << column << " differs";
        }
    }
}

// Readers on threads of one session, all starting at once (a thread pool's, an automation
// host's), each over a result of many times its byte bound read to its end, back to its first row
// and to its last again: each holds at most its bound and a fixed part (the run's rows coming in
// as wide text, a batch of about 1 MiB of UTF-8 at most, the spill's page cache of 2 MiB, SQLite's
// statements), whatever its result's size, and every thread reads every row.
TEST_F(SpillBoundsTest, EachReaderOnItsThreadHoldsItsByteBoundAndAFixedPart) {
    if (!lumarc::testing::HeapPeak::Counts())
        GTEST_SKIP() << "the allocations are seen only by the sanitizer's allocator";
    constexpr int kThreads = 6;
    constexpr int64_t kFixed = 6 * kMebibyte;
    const Shape shape{0, 12000, 2 * kKibibyte}; // 24 MB a reader
    const int64_t bounds[kThreads] = {
        1, 256 * kKibibyte, 1, 256 * kKibibyte, 4 * kMebibyte, 4 * kMebibyte};
    ASSERT_GT(shape.rows * shape.wide, 4 * kMebibyte + kFixed + 8 * kMebibyte);

    std::vector<AdResultSetPtr> results;
    for (int64_t bound : bounds) {
        results.push_back(BuildResultSet(session_, Declared(shape.Sql())));
        results.back()->SetMaxBytesInMemory(bound);
    }
    StartLine startLine(kThreads);
    struct Outcome {
        std::wstring failure;
        long read = 0;
        std::string fault;
        int64_t peak = 0;
    };
    std::vector<Outcome> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            startLine.Wait();
            AdResultSetPtr &mine = results[static_cast<size_t>(i)];
            Outcome &outcome = outcomes[static_cast<size_t>(i)];
            lumarc::testing::HeapPeak measure;
            outcome.failure = FailureOf([&] {
                mine->Execute();
                int status = 0;
                for (mine->MoveFirst(status); status == AD_ROW_OK; mine->MoveNext(status)) {
                    ++outcome.read;
                    CString text;
                    if (!mine->GetColumnText(2, text, 0) ||
                        static_cast<int64_t>(text.GetLength()) != shape.wide)
                        outcome.fault = "row " + std::to_string(outcome.read) + " differs";
                }
                for (long row : {1L, shape.rows}) {
                    std::string_view text;
                    mine->MoveTo(row, status);
                    if (status != AD_ROW_OK || !mine->GetColumnUtf8(2, text) ||
                        text != shape.Text(row))
                        outcome.fault = "row " + std::to_string(row) + " not found again";
                }
            });
            outcome.peak = static_cast<int64_t>(measure.Peak());
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i) + ", bound " + std::to_string(bounds[i]));
        const Outcome &outcome = outcomes[static_cast<size_t>(i)];
        EXPECT_EQ(outcome.failure, L"");
        EXPECT_EQ(outcome.read, shape.rows);
        EXPECT_EQ(outcome.fault, "");
        EXPECT_LT(outcome.peak, bounds[i] + kFixed)
            << "the reader held " << outcome.peak / double(kMebibyte) << " MiB";
    }
}

// Threads that start the first runs of a new session at once all get its one set of query
// processes, and none uses one that another thread's start let go; once the sessions are gone no
// process of theirs is left, running or ended.
TEST_F(SpillBoundsTest, ThreadsStartingTheFirstRunsOfASessionShareItsProcesses) {
    constexpr int kThreads = 8;
    constexpr int kSessions = 12;
    for (int round = 0; round < kSessions; ++round) {
        SCOPED_TRACE("session " + std::to_string(round));
        AdSessionPtr session = metadata::testing::LogOn(sample::kAlice);
        std::vector<AdResultSetPtr> results;
        for (int i = 0; i < kThreads; ++i) {
            AdQueryDefPtr query = BuildQueryDef(session, GetEntityDef(session, L"Defect"), 0);
            query->SetDeclaredSQL(L"SELECT 1 AS x");
            results.push_back(BuildResultSet(session, query));
        }
        StartLine startLine(kThreads);
        std::vector<std::wstring> failures(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&, i] {
                startLine.Wait();
                failures[static_cast<size_t>(i)] =
                    FailureOf([&] { results[static_cast<size_t>(i)]->Execute(); });
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(failures, std::vector<std::wstring>(kThreads));
        EXPECT_LE(store::testing::QueryWorkers().size(), static_cast<size_t>(kThreads));
    }
    // Every session gone, their processes ended as told, each collected, and nothing they left
    // behind stays a child of this process: the threads that started them ended long before.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!store::testing::QueryWorkers().empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(store::testing::QueryWorkerStates(), "")
        << "running (S, R) or waiting to be collected (Z)";
}

} // namespace
} // namespace lumarc::query::testing
