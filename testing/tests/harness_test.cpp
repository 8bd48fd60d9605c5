// The shared test main's reports, read from a scratch program made to misbehave: a crash, a
// sanitizer's report, a leak and a hang (in a case, in a suite's set-up or tear-down, in the
// global environments) each name the part of the run that did it in a line of its own and fail
// the program; a leak names its case and not the cases after it; a time limit named for a case
// that does not exist fails the program before anything runs.
#include <testing/test_support.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using lumarc::testing::ProcessResult;
using lumarc::testing::RunProcess;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The scratch program run with one filter, in the order its cases are written, once; both of
// its outputs together.
struct ScratchRun {
    int status;
    std::string output;
};

ScratchRun Scratch(const std::string &filter, const std::vector<std::string> &env = {},
                   const std::string &program = HARNESS_SCRATCH) {
    ProcessResult result = RunProcess(
        {program, "--gtest_filter=" + filter, "--gtest_shuffle=0", "--gtest_repeat=1"}, "", env);
    EXPECT_FALSE(result.timedOut) << result.err;
    return {result.status, result.out + result.err};
}

// The lines of `output` that begin with `marker` and then `part`.
std::vector<std::string> Lines(const std::string &output, const std::string &marker,
                               const std::string &part) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(marker + " " + part, 0) == 0)
            found.push_back(line);
    return found;
}

TEST(HarnessReports, ACrashNamesItsCase) {
    struct Case {
        const char *name;
        const char *marker; // the line's marker in this build
        const char *says;
    };
    const Case cases[] = {
        {"Crash.WritesToAnUnmappedAddress", kSanitized ? "[ SANITIZER]" : "[  CRASHED ]",
         kSanitized ? ": AddressSanitizer: SEGV" : ": SIGSEGV"},
        {"Crash.Aborts", "[  CRASHED ]", ": SIGABRT"},
    };
    for (const Case &crash : cases) {
        ScratchRun run = Scratch(crash.name);
        EXPECT_NE(run.status, 0) << crash.name;
        std::vector<std::string> named = Lines(run.output, crash.marker, crash.name);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0].find(crash.says),
                  std::string(crash.marker).size() + 1 + std::string(crash.name).size())
            << named[0];
    }
}

TEST(HarnessReports, ASanitizerReportNamesItsCase) {
    if (!kSanitized)
        GTEST_SKIP() << "a build without the sanitizers";
    for (const auto &[name, says] :
         {std::make_pair("Sanitized.ReadsPastAnArray", ": AddressSanitizer: heap-buffer-overflow"),
          std::make_pair("Sanitized.OverflowsASignedInteger",
                         ": UndefinedBehaviorSanitizer: undefined-behavior")}) {
        ScratchRun run = Scratch(name);
        EXPECT_NE(run.status, 0) << name;
        std::vector<std::string> named = Lines(run.output, "[ SANITIZER]", name);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_NE(named[0].find(says), std::string::npos) << named[0];
    }
}

TEST(HarnessReports, ALeakNamesTheCaseThatLeftItAndNoOther) {
    if (!kSanitized)
        GTEST_SKIP() << "a build without the sanitizers";
    ScratchRun run = Scratch("Leak.*");
    EXPECT_NE(run.status, 0);
    std::vector<std::string> named = Lines(run.output, "[ SANITIZER]", "Leak.LosesABlock");
    ASSERT_EQ(named.size(), 1u) << run.output;
    EXPECT_NE(named[0].find(": 24 byte(s) leaked in 1 allocation(s)."), std::string::npos)
        << named[0];
    EXPECT_EQ(Lines(run.output, "[   LEAKED ]", "Leak.LosesABlock").size(), 1u) << run.output;
    for (const char *innocent : {"Leak.KeepsNothing:", "Leak.KeepsNothingAfterTheLeak"}) {
        EXPECT_TRUE(Lines(run.output, "[ SANITIZER]", innocent).empty()) << run.output;
        EXPECT_TRUE(Lines(run.output, "[   LEAKED ]", innocent).empty()) << run.output;
    }
    // Every case itself passed: the leak fails the program, not a case.
    EXPECT_NE(run.output.find("[  PASSED  ] 3 tests."), std::string::npos) << run.output;
}

TEST(HarnessReports, AHangNamesThePartThatHungWithItsLimit) {
    struct Case {
        const char *filter;
        std::vector<std::string> env;
        const char *part;
        int seconds;
    };
    const Case cases[] = {
        {"Slow.*", {}, "Slow.HangsPastItsOwnLimit", 1},
        {"SlowSetUp.*", {}, "SetUpTestSuite of SlowSetUp", 1},
        {"SlowTearDown.*", {}, "TearDownTestSuite of SlowTearDown", 1},
        {"Quick.*", {"HARNESS_SCRATCH_HANG_ENVIRONMENT=1"}, "the global environments' SetUp", 5},
    };
    for (const Case &hang : cases) {
        ScratchRun run = Scratch(hang.filter, hang.env);
        EXPECT_EQ(run.status, 124) << hang.part;
        std::vector<std::string> named = Lines(run.output, "[  TIMEOUT ]", hang.part);
        ASSERT_EQ(named.size(), 1u) << run.output;
        EXPECT_EQ(named[0], std::string("[  TIMEOUT ] ") + hang.part +
                                " did not finish within its time limit of " +
                                std::to_string(hang.seconds) + " s; stopping the test program");
    }
}

TEST(HarnessReports, ATimeLimitForNoCaseFailsTheProgramBeforeItRuns) {
    ScratchRun misnamed = Scratch("Quick.*", {}, HARNESS_SCRATCH_MISNAMED);
    EXPECT_EQ(misnamed.status, 1);
    EXPECT_NE(misnamed.output.find(
                  "TEST_TIMEOUTS names Nowhere.Nothing, which is no case of this program"),
              std::string::npos)
        << misnamed.output;
    EXPECT_EQ(misnamed.output.find("[ RUN      ]"), std::string::npos) << misnamed.output;
    // The same program with its limits all naming cases runs.
    ScratchRun named = Scratch("Quick.*");
    EXPECT_EQ(named.status, 0) << named.output;
}

} // namespace
