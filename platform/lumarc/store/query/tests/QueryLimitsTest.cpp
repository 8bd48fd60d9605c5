// The limits an administrator sets for query runs ($LUMARC_QUERY_LIMITS) and the bounds a run
// takes from them on its road: a mail's time on its thread only, the caps every run in the query
// process has, each part read within its range, and a part that cannot be read told once.
#include "lumarc/store/RunBounds.h"
#include "lumarc/store/testing/StoreTestSupport.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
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

} // namespace
} // namespace lumarc::store
