// The main of every test program. Each test runs in a place of its own, whether CTest starts it
// alone or a developer runs the whole program: a fresh $LUMARC_HOME (so its own registry, stores
// and mail folders), TMPDIR and TEMP below a folder made for that test, the environment and the
// working folder put back when it ends, and a watchdog that ends the program with the test's name
// when the test outlives its time limit.
#include "testing/counted_names.h"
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
#include <string>

extern char **environ;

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

// The environment as NAME -> whole "NAME=value" entry.
std::map<std::string, std::string> Environment() {
    std::map<std::string, std::string> entries;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        entries[entry.substr(0, entry.find('='))] = entry;
    }
    return entries;
}

void RestoreEnvironment(const std::map<std::string, std::string> &saved) {
    for (const auto &[name, entry] : Environment())
        if (!saved.count(name))
            unsetenv(name.c_str());
    for (const auto &[name, entry] : saved) {
        const char *now = std::getenv(name.c_str());
        std::string value = entry.substr(name.size() + 1);
        if (!now || value != now)
            setenv(name.c_str(), value.c_str(), 1);
    }
}

// Makes `folder`/home and `folder`/tmp and points $LUMARC_HOME, TMPDIR and TEMP at them.
void UsePlace(const std::string &folder) {
    g_home = folder + "/home";
    fs::create_directories(g_home);
    fs::create_directories(folder + "/tmp");
    setenv("LUMARC_HOME", g_home.c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    setenv("TEMP", (folder + "/tmp").c_str(), 1);
}

void RemovePlace(const std::string &folder) {
    std::error_code ignored;
    if (!std::getenv("LUMARC_KEEP_TEST_HOME"))
        fs::remove_all(folder, ignored);
}

// Ends the program when a test runs longer than its limit; CTest's own timeout (a little longer)
// is the backstop for a watchdog that cannot run. An alarm rather than a thread: no thread of
// ours is left for the leak check at exit to walk, and a test that forks gets no copy of it.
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
        suiteFolder_ = g_root + "/" + std::to_string(++count_) + "-" + Safe(suite.name());
        suiteEnvironment_ = Environment();
        UsePlace(suiteFolder_);
    }

    void OnTestSuiteEnd(const ::testing::TestSuite &) override {
        RestoreEnvironment(suiteEnvironment_);
        g_home = std::getenv("LUMARC_HOME");
        RemovePlace(suiteFolder_);
    }

    void OnTestStart(const ::testing::TestInfo &test) override {
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        testFolder_ = suiteFolder_ + "-" + std::to_string(++count_) + "-" + Safe(test.name());
        testEnvironment_ = Environment();
        workingFolder_ = fs::current_path();
        UsePlace(testFolder_);
        auto named = timeouts_.find(name);
        watchdog_.Arm(name, named != timeouts_.end() ? named->second : kLumarcTestTimeoutSeconds);
    }

    void OnTestEnd(const ::testing::TestInfo &) override {
        watchdog_.Disarm();
        std::error_code ignored;
        fs::current_path(workingFolder_, ignored);
        RestoreEnvironment(testEnvironment_);
        g_home = std::getenv("LUMARC_HOME");
        RemovePlace(testFolder_);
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
    std::string suiteFolder_;
    std::string testFolder_;
    fs::path workingFolder_;
    std::map<std::string, std::string> suiteEnvironment_;
    std::map<std::string, std::string> testEnvironment_;
};

} // namespace

const std::string &TestHome() { return g_home; }

} // namespace lumarc::testing

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    using namespace lumarc::testing;
    std::string tmpl = (fs::temp_directory_path() / "lumarc-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        return 2;
    }
    g_root = tmpl;
    // Settings of the developer's own shell must not reach the tests.
    for (const char *name : {"TMP", "LUMARC_DEBUG_LOG", "LUMARC_LANG", "LUMARC_MAIL_OUTBOX",
                             "LUMARC_MAIL_INBOX", "LUMARC_STORE_FAIL", "LUMARC_MAIL_FAIL"})
        unsetenv(name);
    // What runs outside any test (global environments, static set-up) gets the program's place.
    UsePlace(g_root + "/program");

    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    auto &listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto *isolation = new Isolation;
    listeners.Append(isolation);
    int result = RUN_ALL_TESTS();
    delete listeners.Release(isolation);

    RemovePlace(tmpl);
    return result;
}
