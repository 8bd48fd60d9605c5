// The store shared by processes and threads: what one process commits another reads, and
// sessions working at the same time neither lose changes nor share record ids.
#include "RecordFixture.h"

#include "lumarc/text.h"
#include "testing/test_support.h"

#include <set>
#include <thread>

namespace lumarc::userdata::testing {
namespace {

// Checks that one store serves a second process and several threads at once. RecordTest supplies
// the session, the Defect definition and the database file, while Probe starts a separate program
// on the same store and hands back what it printed. The first test passes a record back and forth
// between the two processes. The second lets threads with their own sessions add records and raise
// one shared counter, then counts the results through the sessions' ids and through SQL on the
// file.
class SharedStore : public RecordTest {
protected:
    // Runs the probe program in this test's $LUMARC_HOME (inherited from the environment).
    std::string Probe(const std::vector<std::string> &arguments) {
        // The program's path comes first, so a command and one value make the three arguments that
        // the probe insists on; with another number it exits with 2.
        std::vector<std::string> argv = {STORE_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        lumarc::testing::ProcessResult result = lumarc::testing::RunProcess(argv);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }
};

TEST_F(SharedStore, WhatOneProcessCommitsAnotherReads) {
    std::string id = Probe({"submit", "Written by another process"});
    ASSERT_FALSE(id.empty());
    id.pop_back(); // the line end
    // The probe prints the error text in place of the id when its commit is refused, and still
    // exits with 0, so Probe's status check does not catch that case.
    AdEntityPtr record = GetEntity(session_, defects_, lumarc::text::FromUtf8(id).c_str());
    EXPECT_EQ(Value(record, L"headline"), CString(L"Written by another process"));
    EXPECT_EQ(Value(record, L"State"), CString(L"Submitted"));

    EditEntity(session_, record, Action(L"Open"));
    ASSERT_EQ(record->Commit(), CString());
    EXPECT_EQ(Probe({"show", id}), "Written by another process|Opened\n");
}

TEST_F(SharedStore, ConcurrentSessionsKeepEveryChangeAndDistinctIds) {
    constexpr int kThreads = 4;
    constexpr int kRecordsEach = 15;
    constexpr int kIncrementsEach = 10;
    AdEntityPtr counter = SubmitDefect(L"Counter");
    EditEntity(session_, counter, Action(L"modify"));
    counter->SetFieldValue(L"priority", L"0");
    ASSERT_EQ(counter->Commit(), CString());
    // Workers get only this number and load the counter in their own sessions; the record object
    // itself stays with the main thread.
    long counterId = counter->GetDbId();

    // Both vectors get their full size before a thread starts, and worker t writes only to slot t,
    // so no lock is needed.
    std::vector<std::vector<long>> made(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the workers, which are joined below.
        workers.emplace_back([&, t] {
            const sample::Account &account = t % 2 ? sample::kBob : sample::kAlice;
            AdSessionPtr session = metadata::testing::LogOn(account);
            AdEntityDef *defects = GetEntityDef(session, L"Defect");
            for (int i = 0; i < kRecordsEach; ++i) {
                AdEntityPtr record = BuildEntity(session, defects);
                record->SetFieldValue(L"headline", L"Concurrent");
                CString error = record->Commit();
                if (!error.IsEmpty())
                    failures[t] = Narrow(error);
                made[t].push_back(record->GetDbId());
            }
            // Only a successful commit advances i. If two workers both read 7 and write 8, the
            // later one is expected to be refused as changed by another user, so it reads 8 afresh
            // and writes 9.
            for (int i = 0; i < kIncrementsEach;) {
                AdEntityPtr shared = GetEntityById(session, defects, counterId);
                EditEntity(session, shared, defects->LookupActionDef(L"modify"));
                long value =
                    std::wcstol(shared->GetFieldValue(L"priority")->GetValue(), nullptr, 10);
                shared->SetFieldValue(L"priority", std::to_wstring(value + 1).c_str());
                CString error = shared->Commit();
                if (error.IsEmpty())
                    ++i;
                else if (!Contains(error, L"changed by another user"))
                    failures[t] = Narrow(error);
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    for (const std::string &failure : failures)
        EXPECT_EQ(failure, "");

    std::set<long> ids;
    for (const std::vector<long> &list : made)
        ids.insert(list.begin(), list.end());
    // A set drops repeats, so 4 threads with 15 records each give 60 only if no two share an id.
    EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kRecordsEach));
    EXPECT_EQ(Sqlite3(database_, "SELECT count(*), count(DISTINCT id) FROM Defect WHERE "
                                 "headline = 'Concurrent';"),
              std::to_string(kThreads * kRecordsEach) + "|" +
                  std::to_string(kThreads * kRecordsEach) + "\n");
    // Four workers with 10 increments each must bring the counter from 0 to 40; a lost update
    // would leave it lower.
    EXPECT_EQ(Sqlite3(database_, "SELECT priority FROM Defect WHERE dbid = " +
                                     std::to_string(counterId) + ";"),
              std::to_string(kThreads * kIncrementsEach) + "\n");
}

} // namespace
} // namespace lumarc::userdata::testing
