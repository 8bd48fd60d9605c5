// The main of every test program. CTest runs a program whole, all its tests in one process, and a
// developer may run one test alone (--gtest_filter); either way each test runs in a place of its
// own: a fresh $LUMARC_HOME (so its own registry, stores and mail folders), TMPDIR and TEMP below a
// folder made for that test, the environment and the working folder put back when it ends (and
// when its suite ends, for what the suite's set-up and tear-down changed). Each part of the run
// (a case, a suite's set-up and tear-down, the global environments) has a time limit and is named
// in a line of its own when it outlives it, crashes, is stopped by a sanitizer, ends the program,
// leaves memory that nothing reaches, leaves processes or threads it started running, closes or
// redirects standard output or error, or leaves the umask or a signal's action changed
// (case_reporter.h); an end of the program that no hook of it sees, and a part that outlives its
// limit, are named by the watcher of its end (end_watcher.h).
#include "case_reporter.h"
#include "end_watcher.h"
#include "folder_reaper.h"
#include "testing/counted_names.h"
#include "testing/private_home.h"
#include "testing/test_support.h"
#include "testing/traced_child.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

// Generated into each test program from lumarc_test's TIMEOUT and TEST_TIMEOUTS
// (program_timeout.cpp.in).
extern const int kLumarcTestTimeoutSeconds;
extern const char *const kLumarcTestTimeouts;

// The sanitizer runtime of this compiler can take a block of a loaded library's thread-local
// storage for an old glibc header and crash the leak check at exit. Leaving those blocks alone
// costs only that a pointer kept nowhere but there is not seen. Read by the runtime before
// main; ASAN_OPTIONS still wins.
extern "C" __attribute__((visibility("default"), used)) const char *__asan_default_options() {
    return "intercept_tls_get_addr=0";
}

namespace lumarc::testing {
namespace {

namespace fs = std::filesystem;

std::string g_root;
std::string g_home;
// The shuffling seed of the run's first iteration (gtest moves on to another for each repeat).
int g_firstSeed = 0;

// A case's name as gtest lists it and TEST_TIMEOUTS names it: Suite.Test.
std::string FullName(const ::testing::TestInfo &test) {
    return std::string(test.test_suite_name()) + "." + test.name();
}

// "Suite.Test=seconds,..." as lumarc_test names them.
std::map<std::string, int> NamedTimeouts() {
    std::map<std::string, int> named;
    for (const auto &[name, seconds] : CountedNames(kLumarcTestTimeouts, '='))
        named[name] = seconds;
    return named;
}

// Makes a place below the program's folder and points $LUMARC_HOME, TMPDIR and TEMP at it.
PrivateHome UsePlace(const std::string &folder) {
    PrivateHome place(folder);
    place.Use();
    g_home = place.Home();
    return place;
}

// Gives each test suite and each test a place of its own, puts the process back as it found it,
// and names each part of the run to the reporter with its time limit: a case, a suite's set-up
// (gtest calls OnTestSuiteStart before SetUpTestSuite) and tear-down (the time after a suite's
// last case), the global environments.
class Isolation : public ::testing::EmptyTestEventListener {
public:
    // `checkEachPart`: look for leaks after each case, suite and the environments' tear-down.
    Isolation(CaseReporter &reporter, bool checkEachPart)
        : reporter_(reporter), checkEachPart_(checkEachPart) {}

    void OnTestIterationStart(const ::testing::UnitTest &unit, int iteration) override {
        if (iteration == 0)
            g_firstSeed = unit.random_seed();
    }

    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &) override {
        environmentStart_ = CaseReporter::Begin();
        reporter_.Enter("the global environments' SetUp", Longest());
    }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &) override { Outside(); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &) override {
        reporter_.Enter("the global environments' TearDown", Longest());
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &) override {
        CheckLeaks();
        reporter_.CheckPartEnd(environmentStart_, "the global environments");
        Outside();
    }

    void OnTestSuiteStart(const ::testing::TestSuite &suite) override {
        suiteEnvironment_.emplace();
        std::error_code unknown; // a folder gone already is not put back
        suiteFolder_ = fs::current_path(unknown);
        suitePlace_.emplace(
            UsePlace(g_root + "/" + std::to_string(++count_) + "-" + Safe(suite.name())));
        suiteLimit_ = 0;
        for (int i = 0; i < suite.total_test_count(); ++i)
            suiteLimit_ = std::max(suiteLimit_, LimitOf(*suite.GetTestInfo(i)));
        suiteStart_ = CaseReporter::Begin();
        reporter_.Enter(std::string("SetUpTestSuite of ") + suite.name(), suiteLimit_);
    }

    void OnTestSuiteEnd(const ::testing::TestSuite &suite) override {
        CheckLeaks();
        reporter_.CheckPartEnd(suiteStart_, std::string("SetUpTestSuite or TearDownTestSuite of ") +
                                                suite.name());
        Outside();
        // Its set-up may move its cases into a folder of its own (below its place, which goes
        // now): the suites after it start where it started.
        std::error_code ignored;
        fs::current_path(suiteFolder_, ignored);
        suiteEnvironment_.reset();
        g_home = std::getenv("LUMARC_HOME");
        suitePlace_.reset();
    }

    void OnTestStart(const ::testing::TestInfo &test) override {
        testEnvironment_.emplace();
        std::error_code unknown;
        workingFolder_ = fs::current_path(unknown);
        testPlace_.emplace(UsePlace(suitePlace_->Folder() + "-" + std::to_string(++count_) + "-" +
                                    Safe(test.name())));
        testStart_ = CaseReporter::Begin();
        reporter_.Enter(FullName(test), LimitOf(test));
    }

    void OnTestEnd(const ::testing::TestInfo &test) override {
        CheckLeaks();
        reporter_.CheckPartEnd(testStart_, FullName(test));
        reporter_.Enter(std::string("TearDownTestSuite of ") + test.test_suite_name(), suiteLimit_);
        std::error_code ignored;
        fs::current_path(workingFolder_, ignored);
        testEnvironment_.reset();
        g_home = std::getenv("LUMARC_HOME");
        testPlace_.reset();
    }

private:
    // A file-name form of a test or suite name, short enough to nest.
    static std::string Safe(const std::string &name) {
        std::string safe;
        for (char c : name.substr(0, 60))
            safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return safe;
    }

    int LimitOf(const ::testing::TestInfo &test) const {
        auto named = timeouts_.find(FullName(test));
        return named != timeouts_.end() ? named->second : kLumarcTestTimeoutSeconds;
    }

    // The longest limit of any case: what the global environments get.
    int Longest() const {
        int longest = kLumarcTestTimeoutSeconds;
        for (const auto &[name, seconds] : timeouts_)
            longest = std::max(longest, seconds);
        return longest;
    }

    void Outside() { reporter_.Outside("the program outside any test"); }

    void CheckLeaks() {
        if (checkEachPart_)
            reporter_.CheckLeaks("later parts of the program are not checked for leaks");
    }

    CaseReporter &reporter_;
    const bool checkEachPart_;
    const std::map<std::string, int> timeouts_ = NamedTimeouts();
    int count_ = 0;
    int suiteLimit_ = 0;
    std::optional<PrivateHome> suitePlace_;
    std::optional<SavedEnvironment> suiteEnvironment_;
    std::optional<PrivateHome> testPlace_;
    std::optional<SavedEnvironment> testEnvironment_;
    // The working folder as the suite and the case began, put back when each ends.
    fs::path suiteFolder_;
    fs::path workingFolder_;
    // The threads and processes running as the global environments, the suite and the case
    // began: what each leaves running beside them it started.
    CaseReporter::PartStart environmentStart_;
    CaseReporter::PartStart suiteStart_;
    CaseReporter::PartStart testStart_;
};

// The entries of TEST_TIMEOUTS that name no case of this program (a case renamed or removed, a
// name mistyped), each of which would leave a case without the limit it was meant to have.
std::vector<std::string> UnknownTimedCases() {
    std::set<std::string> cases;
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j)
            cases.insert(FullName(*suite.GetTestInfo(j)));
    }
    std::vector<std::string> unknown;
    for (const auto &[name, seconds] : NamedTimeouts())
        if (cases.count(name) == 0)
            unknown.push_back(name);
    return unknown;
}

// A leak check costs about a sixth of the tests' time when it follows every case, so a run checks
// once, after its last case; when that check finds a leak, the program runs again in the same
// order (its arguments, environment and seed) with a check after each case, suite and the
// environments' tear-down, which names the one that left it. This is the variable that asks for
// those checks (a developer may set it too).
constexpr const char *kCheckEachPart = "LUMARC_TEST_LEAK_CHECK_EACH_PART";

// Runs this program again with `arguments` and the order of this run, checking each part for
// leaks; waits for it.
void RunAgainCheckingEachPart(const std::vector<std::string> &arguments) {
    std::vector<std::string> again = arguments;
    again.push_back("--gtest_random_seed=" + std::to_string(g_firstSeed));
    std::vector<char *> argv;
    for (std::string &argument : again)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        setenv(kCheckEachPart, "1", 1);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

const std::string &TestHome() { return g_home; }

} // namespace lumarc::testing

namespace {

int RunTheProgram(int argc, char **argv) {
    using namespace lumarc::testing;
    // What runs outside any test (global environments, static set-up) gets the program's place;
    // each test suite and test has its own folder beside it.
    PrivateHome program = PrivateHome::Fresh("lumarc-test");
    g_root = program.Folder();
    // Removed by `program` as the main returns, and by the reaper when the program ends otherwise.
    RemoveAtTheProgramsEnd(g_root);
    // Settings of the developer's own shell must not reach the tests.
    for (const char *name : {"TMP", "LUMARC_DEBUG_LOG", "LUMARC_LANG", "LUMARC_MAIL_OUTBOX",
                             "LUMARC_MAIL_INBOX", "LUMARC_STORE_FAIL", "LUMARC_MAIL_FAIL"})
        unsetenv(name);
    program.Use();
    g_home = program.Home();

    std::signal(SIGPIPE, SIG_IGN);
    CaseReporter reporter(!InADeathTestsChild(argv));
    const std::vector<std::string> arguments(argv, argv + argc);
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<std::string> unknown = UnknownTimedCases();
    for (const std::string &name : unknown)
        std::fprintf(stderr, "TEST_TIMEOUTS names %s, which is no case of this program\n",
                     name.c_str());
    if (!unknown.empty())
        return 1;
    const bool checkEachPart = std::getenv(kCheckEachPart) != nullptr;
    auto &listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto *isolation = new Isolation(reporter, checkEachPart);
    listeners.Append(isolation);
    int result = RUN_ALL_TESTS();
    delete listeners.Release(isolation);
    if (!checkEachPart) {
        reporter.Outside("the cases of this run");
        if (!reporter.CheckLeaks("the program runs again in the same order with a leak check "
                                 "after each case, to name the one that left it"))
            RunAgainCheckingEachPart(arguments);
    }
    // What is left is reported by the sanitizer's check at exit under this name.
    reporter.Outside("the program's end (static destructors, the leak check at exit)");
    int status = reporter.Leaked() || reporter.LeftSomething() ? 1 : result;
    // What cannot be removed would stay in the temporary folder for good, unseen by a run that
    // passed: the program fails, naming it.
    std::string left;
    if (!program.Remove(&left)) {
        std::fprintf(stderr,
                     "[   FOLDER ] the test program's folder %s could not be removed: %s is "
                     "left\n",
                     g_root.c_str(), left.c_str());
        status = 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv) {
    // $LUMARC_TEST_REFUSE_TRACING runs the program as a machine that refuses tracing would, so a
    // test can show what the cases that trace a child say there.
    if (std::getenv("LUMARC_TEST_REFUSE_TRACING") != nullptr && !lumarc::testing::RefuseTracing()) {
        std::perror("LUMARC_TEST_REFUSE_TRACING: the filter that refuses tracing");
        return 1;
    }
    // First, while the program is one thread and has started no process.
    lumarc::testing::StartTheFolderReaper(argv);
    // The program's end is watched from a process of its own, which an end that no hook of the
    // program sees does not take with it.
    lumarc::testing::WatchTheProgramsEnd(argv);
    const int status = RunTheProgram(argc, argv);
    lumarc::testing::MainReturned(status);
    return status;
}
