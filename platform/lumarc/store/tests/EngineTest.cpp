// The engine's own rules: value texts, hook programs, fault injection, record ids and password
// hashes.
#include "lumarc/store/FaultInjection.h"
#include "lumarc/store/HookScript.h"
#include "lumarc/store/Passwords.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/StoreError.h"
#include "lumarc/store/UserDatabase.h"
#include "lumarc/store/ValueText.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lumarc::store {
namespace {

// Queries a mail asks for (while a MailQueryScope lives on the thread) have the mail's time,
// 15 seconds unless set, counted from the outermost scope's start; every other query, other
// threads' included, keeps its own time, counted while stepping.
TEST(QueryLimits, AMailsQueriesHaveTheMailsTimeOnTheirThreadOnly) {
    const struct {
        const char *setting;
        int64_t outside;
        int64_t inside;
    } cases[] = {
        {"", 120, 15},
        {"seconds=30", 30, 15},
        {"mail=4", 120, 4},
        {"mail=0,seconds=9", 9, 0},
        {"mail=-3,seconds=0", 0, 15},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        testing::ScopedQueryLimits limits(c.setting);
        EXPECT_EQ(RunBoundsInForce().seconds, c.outside);
        EXPECT_EQ(RunBoundsInForce().since, std::chrono::steady_clock::time_point{});
        {
            MailQueryScope mail;
            const auto since = RunBoundsInForce().since;
            EXPECT_NE(since, std::chrono::steady_clock::time_point{});
            EXPECT_EQ(RunBoundsInForce().seconds, c.inside);
            EXPECT_EQ(RunBoundsInForce().work, 5'000'000);
            {
                // A nested scope's queries share the time of the request.
                MailQueryScope nested;
                EXPECT_EQ(RunBoundsInForce().seconds, c.inside);
                EXPECT_EQ(RunBoundsInForce().since, since);
            }
            EXPECT_EQ(RunBoundsInForce().seconds, c.inside);
            int64_t elsewhere = -1;
            std::thread([&] { elsewhere = RunBoundsInForce().seconds; }).join();
            EXPECT_EQ(elsewhere, c.outside);
        }
        EXPECT_EQ(RunBoundsInForce().seconds, c.outside);
    }
}

// Every run in the query process is bounded in temporary files and SQLite's memory, whether
// anything is set or not (1 GiB and 512 MiB unless set, 0 = none), a mail's run by the same caps
// as any other whatever its answer's size: a sort of every row the statement gives comes before
// the first row it answers, and its merge holds a record of each sorted run at once, both of
// which follow the rows, not the answer. A run of the library's own SQL outside a mail runs in the
// caller's process, where neither is capped.
TEST(QueryLimits, EveryRunsTemporaryFilesAndMemoryAreBoundedUnlessSetOtherwise) {
    constexpr int64_t kMiB = 1024 * 1024;
    const struct {
        const char *setting;
        int64_t storage, memory;         // hand-written SQL outside a mail
        int64_t mailStorage, mailMemory; // any SQL inside one
    } cases[] = {
        {"", 1024 * kMiB, 512 * kMiB, 1024 * kMiB, 512 * kMiB},
        {"storage=8388608,memory=67108864", 8 * kMiB, 64 * kMiB, 8 * kMiB, 64 * kMiB},
        {"storage=8M,memory=64m", 8 * kMiB, 64 * kMiB, 8 * kMiB, 64 * kMiB},
        {"storage=0,memory=0", 0, 0, 0, 0},
        {"answer=0", 1024 * kMiB, 512 * kMiB, 1024 * kMiB, 512 * kMiB},
        {"answer=1000,memory=-5,storage=8x", 1024 * kMiB, 512 * kMiB, 1024 * kMiB, 512 * kMiB},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        testing::ScopedQueryLimits limits(c.setting);
        EXPECT_EQ(RunBoundsInForce(true).storage, c.storage);
        EXPECT_EQ(RunBoundsInForce(true).memory, c.memory);
        EXPECT_EQ(RunBoundsInForce(false).storage, 0);
        EXPECT_EQ(RunBoundsInForce(false).memory, 0);
        MailQueryScope mail;
        EXPECT_EQ(RunBoundsInForce(false).storage, c.mailStorage);
        EXPECT_EQ(RunBoundsInForce(false).memory, c.mailMemory);
    }
}

// Each part of the setting is read within its range: a number past it is taken as its largest
// (a sum or a duration made of it could otherwise overflow: memory=9223372036854775807 took the
// cap off, seconds=9223372036854775807 stopped every run at once), byte parts read K, M, G and T,
// and a part that cannot be read keeps its default. Each such part is told, naming itself;
// before, "memory=64M", "storage=8M" and "memory=-5" all kept the defaults without a word.
TEST(QueryLimits, EachPartIsReadWithinItsRangeAndWhatCannotBeReadIsTold) {
    constexpr int64_t kLargestBytes = int64_t{1} << 50;
    const QueryLimits defaults;
    const struct {
        const char *setting;
        int64_t QueryLimits::*field;
        int64_t value;
        const char *note; // what the note names, or null for none
    } cases[] = {
        {"memory=9223372036854775807", &QueryLimits::memory, kLargestBytes,
         "\"memory=9223372036854775807\" is more than the largest, 1125899906842624"},
        {"memory=99999999999999999999999", &QueryLimits::memory, kLargestBytes,
         "is more than the largest"},
        {"storage=8191T", &QueryLimits::storage, kLargestBytes, "is more than the largest"},
        {"seconds=9223372036854775807", &QueryLimits::seconds, 365 * 24 * 3600,
         "\"seconds=9223372036854775807\" is more than the largest, 31536000"},
        {"mail=100000000", &QueryLimits::mailSeconds, 365 * 24 * 3600, "more than the largest"},
        {"work=9223372036854775807", &QueryLimits::work, kLargestBytes, "more than the largest"},
        {"memory=64M", &QueryLimits::memory, int64_t{64} << 20, nullptr},
        {"storage=8m", &QueryLimits::storage, int64_t{8} << 20, nullptr},
        {"answer=100K", &QueryLimits::answerBytes, 100 * 1024, nullptr},
        {"storagetotal=3G", &QueryLimits::storageTotal, int64_t{3} << 30, nullptr},
        {"memorytotal=1t", &QueryLimits::memoryTotal, int64_t{1} << 40, nullptr},
        {"memory=0", &QueryLimits::memory, 0, nullptr},
        {"memory=-5", &QueryLimits::memory, defaults.memory,
         "\"memory=-5\" is no number of bytes (a whole number, K, M, G or T after it); the "
         "default, 536870912, holds"},
        {"memory=64X", &QueryLimits::memory, defaults.memory, "is no number of bytes"},
        {"memory=64MB", &QueryLimits::memory, defaults.memory, "is no number of bytes"},
        {"memory=", &QueryLimits::memory, defaults.memory, "is no number of bytes"},
        {"memory= 5", &QueryLimits::memory, defaults.memory, "is no number of bytes"},
        {"seconds=5M", &QueryLimits::seconds, defaults.seconds,
         "\"seconds=5M\" is no whole number; the default, 120, holds"},
        {"seconds=1.5", &QueryLimits::seconds, defaults.seconds, "is no whole number"},
        {"memroy=5", &QueryLimits::memory, defaults.memory,
         "\"memroy=5\" names no limit (the limits are work, seconds, mail, answer, storage, "
         "memory, storagetotal, memorytotal)"},
        {"memory", &QueryLimits::memory, defaults.memory,
         "\"memory\" is no limit (a name, \"=\" and a value: work, seconds, mail, answer, "
         "storage, memory, storagetotal, memorytotal); it is left out"},
        {"work=7,memory64M", &QueryLimits::memory, defaults.memory, "\"memory64M\" is no limit"},
        {"memory=64M,", &QueryLimits::memory, int64_t{64} << 20, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        std::vector<std::string> notes;
        const QueryLimits read = ReadQueryLimits(c.setting, &notes);
        EXPECT_EQ(read.*(c.field), c.value);
        if (!c.note) {
            EXPECT_TRUE(notes.empty()) << notes.front();
            continue;
        }
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.note), std::string::npos) << notes[0];
    }
    // The other parts keep what they were given.
    const QueryLimits mixed = ReadQueryLimits("work=7,memory=-5,seconds=9");
    EXPECT_EQ(mixed.work, 7);
    EXPECT_EQ(mixed.seconds, 9);
    EXPECT_EQ(mixed.memory, defaults.memory);
}

// Bounds made of the largest values still bound: no sum overflows into "none" or into a time
// already past.
TEST(QueryLimits, TheLargestValuesStillBoundEveryRun) {
    testing::ScopedQueryLimits limits(
        "memory=9223372036854775807,storage=9223372036854775807,seconds=9223372036854775807,"
        "answer=9223372036854775807,mail=9223372036854775807");
    const RunBounds outside = RunBoundsInForce(true);
    EXPECT_GT(outside.memory, int64_t{1} << 40);
    EXPECT_GT(outside.storage, int64_t{1} << 40);
    EXPECT_EQ(outside.seconds, 365 * 24 * 3600);
    MailQueryScope mail;
    const RunBounds inside = RunBoundsInForce(true);
    EXPECT_GT(inside.memory, int64_t{1} << 40);
    EXPECT_GT(inside.Deadline(), std::chrono::steady_clock::now() + std::chrono::hours(24));
}

// A setting that cannot be read all through is told where an administrator reads the system's
// diagnostics, once for each value it is given, not at every run.
TEST(QueryLimits, ASettingThatCannotBeReadIsToldOnceInTheDebuggerOutput) {
    const std::string log = lumarc::testing::MakeScratchDir("limits") + "/debug.log";
    lumarc::testing::ScopedEnvironmentVariable debugLog("LUMARC_DEBUG_LOG", log);
    // A value of its own, so no earlier case or repetition of the process told it already.
    static int round = 0;
    const std::string setting =
        "work=" + std::to_string(::getpid()) + std::to_string(++round) + ",memory=64Q";
    testing::ScopedQueryLimits limits(setting);
    for (int run = 0; run < 3; ++run)
        RunBoundsInForce(true);
    ASSERT_TRUE(std::filesystem::exists(log)) << "nothing was told in the debugger output";
    const std::string told = lumarc::testing::ReadFile(log);
    const std::string note = "\"memory=64Q\" is no number of bytes";
    const size_t first = told.find(note);
    ASSERT_NE(first, std::string::npos) << told;
    EXPECT_EQ(told.find(note, first + 1), std::string::npos) << told;
    EXPECT_NE(told.find("LUMARC_QUERY_LIMITS"), std::string::npos) << told;
}

TEST(ValueText, WholeNumbersWithin32Bits) {
    struct Case {
        const wchar_t *text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {L"42", 42},
        {L"  -7 ", -7},
        {L"+3", 3},
        {L"2147483647", 2147483647LL},
        {L"-2147483648", -2147483648LL},
        {L"2147483648", std::nullopt},
        {L"12a", std::nullopt},
        {L"", std::nullopt},
        {L"-", std::nullopt},
        {L"1 2", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseWholeNumber(c.text), c.value) << c.text[0];
}

TEST(ValueText, DatesAreStoredInOneForm) {
    struct Case {
        const wchar_t *text;
        const wchar_t *stored; // null: refused
    };
    const Case cases[] = {
        {L"2024-03-07 09:05:01", L"2024-03-07 09:05:01"},
        {L"2024-3-7 9:5:1", L"2024-03-07 09:05:01"},
        {L"2024-03-07", L"2024-03-07 00:00:00"},
        {L"2024-03-07T23:59", L"2024-03-07 23:59:00"},
        {L"3/7/2024 1:30 PM", L"2024-03-07 13:30:00"},
        {L"12/31/1999 12:00:00 AM", L"1999-12-31 00:00:00"},
        {L"2024-02-29", L"2024-02-29 00:00:00"},
        {L"2023-02-29", nullptr},
        {L"2024-13-01", nullptr},
        {L"2024-01-01 24:00", nullptr},
        {L"13:00 PM", nullptr},
        {L"yesterday", nullptr},
    };
    for (const Case &c : cases) {
        std::optional<std::wstring> stored = CanonicalDateTime(c.text);
        if (c.stored)
            EXPECT_EQ(stored, std::wstring(c.stored));
        else
            EXPECT_FALSE(stored.has_value());
    }
}

class RecordingTarget : public HookTarget {
public:
    std::wstring FieldText(const std::wstring &field) override { return values[field]; }
    std::optional<Problem> SetFieldText(const std::wstring &field,
                                        const std::wstring &value) override {
        if (field == L"locked")
            return Problem{msg::kFieldReadOnly, {{L"field", field}}};
        values[field] = value;
        return std::nullopt;
    }
    std::map<std::wstring, std::wstring> values;
};

TEST(HookPrograms, StatementsRunInOrderUntilTheFirstFailure) {
    RecordingTarget target;
    HookOutcome outcome = RunHookProgram(
        L"hook",
        {L"' prologue", L"set priority = 1\nset note = \"say \"\"hi\"\"\"\nmessage done",
         L"REM end"},
        target);
    EXPECT_FALSE(outcome.failure);
    EXPECT_EQ(target.values[L"priority"], L"1");
    EXPECT_EQ(target.values[L"note"], L"say \"hi\"");
    EXPECT_EQ(outcome.message, L"done");

    outcome = RunHookProgram(L"hook", {L"", L"require owner\nset priority = 2", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->message, msg::kMandatoryEmpty);
    EXPECT_EQ(target.values[L"priority"], L"1");

    outcome = RunHookProgram(L"hook", {L"", L"set locked = x", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->message, msg::kFieldReadOnly);

    outcome = RunHookProgram(L"guard", {L"", L"ERROR \"stop here\"", L""}, target);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->params,
              (MessageParams{{L"hook", L"guard"}, {L"text", L"stop here"}}));
}

TEST(HookPrograms, SyntaxErrorsNameTheirLines) {
    std::vector<Problem> problems =
        CheckHookProgram({L"' one", L"set x\nmessage \"unterminated\n\nfly away", L""});
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0].params[0].second, L"2");
    EXPECT_EQ(problems[1].params[0].second, L"3");
    EXPECT_EQ(problems[2].params[0].second, L"5");
    EXPECT_TRUE(CheckHookProgram(HookTemplate(L"Defect", L"H", 1)).empty());
}

TEST(FaultInjection, TheArmedCallFailsOnceAndOnlyThatOne) {
    FailOnCall("Probe", 3);
    FaultPoint("Probe");
    FaultPoint("Other");
    FaultPoint("Probe");
    try {
        FaultPoint("Probe");
        FAIL() << "the third call did not fail";
    } catch (const StoreError &error) {
        EXPECT_EQ(error.Message(), msg::kInjectedFault);
    }
    FaultPoint("Probe");
    FailOnCall("Probe", 1);
    ClearInjectedFaults();
    FaultPoint("Probe");
}

TEST(FaultInjection, OnlyTheTestsSwitchLibraryArmsAProgramThroughTheEnvironment) {
    const std::vector<std::string> probe = {LMSTORE_FAULT_PROBE, "Probe", "Probe", "Other",
                                            "Probe"};
    const std::string armed = "LUMARC_STORE_FAIL=Probe:2,Other:1";

    auto preloaded = lumarc::testing::RunProcess(
        probe, "", {armed, "LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD, "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(preloaded.status, 0) << preloaded.err;
    EXPECT_EQ(preloaded.out, "Probe ok\nProbe failed\nOther failed\nProbe ok\n");

    // The store on its own ignores the variable.
    auto plain = lumarc::testing::RunProcess(probe, "", {armed});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, "Probe ok\nProbe ok\nOther ok\nProbe ok\n");

    // A "kill@" entry ends the program at its point, with nothing after it done.
    auto killed = lumarc::testing::RunProcess(probe, "",
                                              {"LUMARC_STORE_FAIL=Other:1,kill@Probe:2",
                                               "LD_PRELOAD=" LUMARC_SWITCHES_PRELOAD,
                                               "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(killed.status, -1);
    EXPECT_EQ(killed.out, "Probe ok\n");
}

TEST(Passwords, HashesAreSaltedAndVerifyOnlyTheirPassword) {
    testing::UseFastPasswordHashes();
    std::string first = HashPassword(L"s\u00e9cret");
    std::string second = HashPassword(L"s\u00e9cret");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(VerifyPassword(first, L"s\u00e9cret"));
    EXPECT_FALSE(VerifyPassword(first, L"secret"));
    EXPECT_FALSE(VerifyPassword("", L""));
    EXPECT_FALSE(VerifyPassword("$argon2id$garbage", L"s\u00e9cret"));
}

TEST(RecordIds, BlocksGrowAndSessionsNeverShareAnId) {
    testing::SampleStore();
    LogonRequest request{SessionKind::User, L"alice", L"alice-secret", L"SAMPL", L""};
    std::unique_ptr<Session> first = Session::Open(request);
    std::unique_ptr<Session> second = Session::Open(request);
    std::set<long> ids;
    for (int i = 0; i < 40; ++i) {
        ids.insert(first->NewRecordDbId());
        ids.insert(second->NewRecordDbId());
    }
    EXPECT_EQ(ids.size(), 80u);
    for (long id : ids)
        EXPECT_EQ(SiteOfDbId(id), 1);
    // Ids stay below 2^31 and name the site in their display form.
    EXPECT_LT(*ids.rbegin(), 1L << 31);
    EXPECT_EQ(first->DisplayIdOf(MakeDbId(2, 42)), L"EAST00000042");
    EXPECT_EQ(first->DbIdFromDisplayId(L"east00000042"), MakeDbId(2, 42));
    EXPECT_EQ(first->DbIdFromDisplayId(L"EAST0000004x"), 0);
}

} // namespace
} // namespace lumarc::store
