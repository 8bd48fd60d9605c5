// A real JVM loads javaferry from an installation (the build installed into a scratch prefix)
// through System.loadLibrary and calls native methods of several classes; the answers are the
// lmjniproxy stand-in's. At the JVM's exit javaferry frees every library, the bridge first.
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> JvmEnvironment(const std::string &debugLog) {
    std::vector<std::string> env = {"LUMARC_DEBUG_LOG=" + debugLog};
    const std::string preload = JAVAFERRY_SANITIZER_PRELOAD;
    if (!preload.empty()) {
        // The JVM is not built with the sanitizers but loads our libraries, which are; it also
        // uses SIGSEGV itself and keeps memory the leak checker cannot see through.
        env.push_back("LD_PRELOAD=" + preload);
        env.push_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1");
    }
    return env;
}

TEST(JavaRuntime, CallsNativeMethodsThroughJavaferryAndTheBridgeAnswers) {
    namespace fs = std::filesystem;
    const std::string prefix = lumarc::testing::MakeScratchDir("install");
    auto install = lumarc::testing::RunProcess(
        {JAVAFERRY_CMAKE, "--install", JAVAFERRY_BUILD_DIR, "--prefix", prefix});
    ASSERT_EQ(install.status, 0) << install.out << install.err;

    const std::string log = prefix + "/debug.log";
    auto java = lumarc::testing::RunProcess(
        {JAVAFERRY_JAVA, "-Djava.library.path=" + prefix + "/Lumarc", "-cp",
         std::string(JAVAFERRY_API_JAR) + ":" + JAVAFERRY_CHECK_JAR, "JniBridgeCheck"},
        "", JvmEnvironment(log));
    ASSERT_EQ(java.status, 0) << java.out << java.err;

    // The JVM inherits the processors this test may run on.
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::vector<std::string> expected = {
        "getCPUCount=" + std::to_string(CPU_COUNT(&allowed)),
        "IsUnix=true",
        "IsWindows=false",
        "EchoString=LMLumarc.EchoString(\"h\xC3\xA9llo \xF0\x9F\x8C\x8D\")",
        "EchoString keeps the text=true",
        "GetUserLoginName=LMSession.GetUserLoginName()",
        "HasValue=true",
        "GetWorkSpace is the session=true",
        "void methods returned=true",
        "MoveAbsolute=762041",
        "GetChildNames=[LMFolder.GetChildNames, 7, true, -3]",
        "AddFieldValues=LMEntity.AddFieldValues(\"Owner\", [\"ann\", \"bob\"], false)",
    };
    EXPECT_EQ(Lines(java.out), expected) << java.err;

    // The unload at the JVM's exit: the bridge first, then the 52 rows from the last to the first.
    std::vector<std::string> freed;
    for (const std::string &line : Lines(lumarc::testing::ReadFile(log)))
        if (line.rfind("Freeing library ", 0) == 0)
            freed.push_back(line.substr(16));
    ASSERT_EQ(freed.size(), 53u) << lumarc::testing::ReadFile(log);
    EXPECT_EQ(freed.front(), prefix + "/common/liblmjniproxy.so");
    EXPECT_EQ(freed[1], prefix + "/common/liblmobjectmodel.so");
    EXPECT_EQ(freed[6], prefix + "/Lumarc/libbundlemove.so");
    EXPECT_EQ(fs::path(freed.back()).filename(), JAVAFERRY_ICU_DATA);
    EXPECT_EQ(lumarc::testing::ReadFile(log).find("Failed load"), std::string::npos);
}

} // namespace
