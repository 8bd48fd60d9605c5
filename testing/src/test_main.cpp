// The main of every test program: each process gets its own $LUMARC_HOME and TMPDIR below a fresh
// temporary folder, so tests that CTest runs in parallel never share the registry or the stores.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lumarc::testing {
namespace {
std::string g_home;
}

const std::string &TestHome() { return g_home; }

} // namespace lumarc::testing

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "lumarc-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        return 2;
    }
    lumarc::testing::g_home = tmpl + "/home";
    fs::create_directories(lumarc::testing::g_home);
    fs::create_directories(tmpl + "/tmp");
    setenv("LUMARC_HOME", lumarc::testing::g_home.c_str(), 1);
    setenv("TMPDIR", (tmpl + "/tmp").c_str(), 1);
    setenv("TEMP", (tmpl + "/tmp").c_str(), 1);
    unsetenv("TMP");
    unsetenv("LUMARC_DEBUG_LOG");
    unsetenv("LUMARC_LANG");

    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    if (!std::getenv("LUMARC_KEEP_TEST_HOME"))
        fs::remove_all(tmpl, ignored);
    return result;
}
