// The main of every test program. CTest runs a program whole, all its tests in one process, and a
// developer may run one test alone (--gtest_filter); either way each test runs in a place of its
// own: a fresh $LUMARC_HOME (so its own registry, stores
// and mail folders), TMPDIR and TEMP below a folder made for that test, the environment and the
// working folder put back when it ends, and a watchdog that ends the program with the test's name
// when the test outlives its time limit.
#include "testing/counted_names.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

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

// Ends the program, naming the test, when a test runs longer than its limit; CTest's timeout of
// the whole program is the backstop for a watchdog that cannot run. An alarm rather than a thread:
// no thread of ours is left for the leak check at exit to walk, and a test that forks gets no copy
// of it.
class Watchdog {
public:
    Watchdog() {
        struct sigaction action = {};
        action.sa_handler = &Expired;
        sigaction(SIGALRM, &action, nullptr);
    }
    ~Watchdog() { alarm(0); }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    void Arm(const std::string &test, int seconds) {
        alarm(0);
        std::snprintf(message_, sizeof message_,
                      "\n%s did not finish within its time limit of %d s; stopping the test "
                      "program\n",
                      test.c_str(), seconds);
        alarm(static_cast<unsigned>(seconds));
    }

    void Disarm() { alarm(0); }

private:
    static void Expired(int) {
        // Only what a signal handler may do: write the prepared text and end.
        ssize_t ignored = write(STDERR_FILENO, message_, std::strlen(message_));
        (void)ignored;
        _exit(124);
    }

    static inline char message_[1024] = {};
};

// Gives each test suite and each test a place of its own and puts the process back as it found it.
class Isolation : public ::testing::EmptyTestEventListener {
public:
    void OnTestSuiteStart(const ::testing::TestSuite &suite) override {
        suiteEnvironment_.emplace();
        suitePlace_.emplace(
            UsePlace(g_root + "/" + std::to_string(++count_) + "-" + Safe(suite.name())));
    }

    void OnTestSuiteEnd(const ::testing::TestSuite &) override {
        suiteEnvironment_.reset();
        g_home = std::getenv("LUMARC_HOME");
        suitePlace_.reset();
    }

    void OnTestStart(const ::testing::TestInfo &test) override {
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        testEnvironment_.emplace();
        workingFolder_ = fs::current_path();
        testPlace_.emplace(UsePlace(suitePlace_->Folder() + "-" + std::to_string(++count_) + "-" +
                                    Safe(test.name())));
        auto named = timeouts_.find(name);
        watchdog_.Arm(name, named != timeouts_.end() ? named->second : kLumarcTestTimeoutSeconds);
    }

    void OnTestEnd(const ::testing::TestInfo &) override {
        watchdog_.Disarm();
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

    const std::map<std::string, int> timeouts_ = NamedTimeouts();
    Watchdog watchdog_;
    int count_ = 0;
    std::optional<PrivateHome> suitePlace_;
    std::optional<SavedEnvironment> suiteEnvironment_;
    std::optional<PrivateHome> testPlace_;
    std::optional<SavedEnvironment> testEnvironment_;
    fs::path workingFolder_;
};

} // namespace

const std::string &TestHome() { return g_home; }

} // namespace lumarc::testing

int main(int argc, char **argv) {
    using namespace lumarc::testing;
    // What runs outside any test (global environments, static set-up) gets the program's place;
    // each test suite and test has its own folder beside it.
    PrivateHome program = PrivateHome::Fresh("lumarc-test");
    g_root = program.Folder();
    // Settings of the developer's own shell must not reach the tests.
    for (const char *name : {"TMP", "LUMARC_DEBUG_LOG", "LUMARC_LANG", "LUMARC_MAIL_OUTBOX",
                             "LUMARC_MAIL_INBOX", "LUMARC_STORE_FAIL", "LUMARC_MAIL_FAIL"})
        unsetenv(name);
    program.Use();
    g_home = program.Home();

    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    auto &listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto *isolation = new Isolation;
    listeners.Append(isolation);
    int result = RUN_ALL_TESTS();
    delete listeners.Release(isolation);
    return result;
}
