// AdDiagnostic: levels from the registry and $LUMARC_DIAG, the level tests callers make, trace
// lines formatted by the Windows wide rules, and where the lines go.
#include "AdDiagnostic.h"

#include <testing/test_support.h>

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Exercises the level table, the level tests and the trace output through the real registry key
// and environment variable. The fixture clears both, reloads the levels and installs a recorder
// that collects lines, so a test changes a setting, calls LoadFlags and then checks the table or
// the collected lines. The load at library start cannot be repeated in this process, so a child
// program checks it. The key path repeats the one in AdDiagnostic.cpp and has to stay equal to it.
const wchar_t kKey[] = L"Software\\Velmora Software\\Lumarc\\Diagnostic";

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};

// Creates the key or opens the existing one, so repeated calls add values side by side. A failed
// ASSERT here leaves this helper but not the calling test, which goes on with the failure
// recorded.
void SetRegistryLevel(const wchar_t *name, DWORD level) {
    HKEY created = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &created, nullptr));
    const std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser> key(created);
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key.get(), name, 0, REG_DWORD,
                                            reinterpret_cast<const BYTE *>(&level), sizeof level));
}

// Each test starts from no registry key and no environment setting.
class Diagnostic : public ::testing::Test {
protected:
    void SetUp() override {
        // Both sources are cleared before LoadFlags, which then sets all levels to 0, whatever the
        // surrounding environment held when the process started.
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        unsetenv("LUMARC_DIAG");
        AdDiagnostic::LoadFlags();
        AdDiagnostic::SetRecorder([this](const CString &line) { lines.emplace_back(line); });
    }
    void TearDown() override {
        // The recorder captures this fixture, so it has to be removed before the fixture is
        // destroyed. The final LoadFlags comes after the clean-up, so no level leaks into a later
        // test.
        AdDiagnostic::SetRecorder(nullptr);
        unsetenv("LUMARC_DIAG");
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
        AdDiagnostic::LoadFlags();
    }

    std::vector<std::wstring> lines;
};

TEST_F(Diagnostic, LevelsComeFromTheEnvironment) {
    setenv("LUMARC_DIAG", "58=1,61=4,203=2", 1);
    AdDiagnostic::LoadFlags();
    EXPECT_EQ(1, AdDiagnostic::m_DiagnosticFlags[58]);
    EXPECT_EQ(4, AdDiagnostic::m_DiagnosticFlags[61]);
    EXPECT_EQ(2, AdDiagnostic::m_DiagnosticFlags[203]);
    EXPECT_EQ(0, AdDiagnostic::m_DiagnosticFlags[62]);
}

// Each bad entry fails differently: "x" is no digit, the empty entry and "58" have no "=", 256 is
// out of range, "-" is no digit, "abc" is no number and the level of "62=" is empty. Counting the
// non-zero levels over the whole table shows that none of them landed elsewhere; just 36=3
// remains.
TEST_F(Diagnostic, MalformedEnvironmentEntriesAreSkipped) {
    setenv("LUMARC_DIAG", "x=1,,58,256=1,-1=2,61=abc,36=3,62=", 1);
    AdDiagnostic::LoadFlags();
    int enabled = 0;
    for (int flag : AdDiagnostic::m_DiagnosticFlags)
        enabled += flag != 0;
    EXPECT_EQ(1, enabled);
    EXPECT_EQ(3, AdDiagnostic::m_DiagnosticFlags[36]);
}

TEST_F(Diagnostic, LevelsComeFromTheRegistryAndTheEnvironmentWins) {
    SetRegistryLevel(L"58", 2);
    SetRegistryLevel(L"61", 1);
    // Longer than three characters, so it is rejected as a category name and its level 5 is stored
    // nowhere.
    SetRegistryLevel(L"not a category", 5);
    AdDiagnostic::LoadFlags();
    EXPECT_EQ(2, AdDiagnostic::m_DiagnosticFlags[58]);
    EXPECT_EQ(1, AdDiagnostic::m_DiagnosticFlags[61]);

    // The environment names 61 alone: its level goes from 1 to 4, while 58 keeps the registry's 2.
    // The override works per category, not for the whole table.
    setenv("LUMARC_DIAG", "61=4", 1);
    AdDiagnostic::LoadFlags();
    EXPECT_EQ(2, AdDiagnostic::m_DiagnosticFlags[58]);
    EXPECT_EQ(4, AdDiagnostic::m_DiagnosticFlags[61]);
}

TEST_F(Diagnostic, LevelsAreReadWhenTheLibraryLoads) {
    SetRegistryLevel(L"58", 1);
    // A new process is needed because this one loaded its levels before the test began. The probe
    // does not call LoadFlags, so its output shows the load-time read: 58 from the registry, 203
    // from the environment and 61 set by neither.
    const auto child = lumarc::testing::RunProcess(
        {LUMARC_DIAG_PROBE}, "",
        {"LUMARC_HOME=" + lumarc::testing::TestHome(), "LUMARC_DIAG=203=3"});
    EXPECT_EQ(0, child.status) << child.err;
    EXPECT_EQ("58=1 61=0 203=3\n", child.out);
}

TEST_F(Diagnostic, IsEnabledComparesTheLevel) {
    setenv("LUMARC_DIAG", "61=1,62=4", 1);
    AdDiagnostic::LoadFlags();
    EXPECT_TRUE(AdDiagnostic::IsEnabled(61));
    // The third argument changes nothing. Category 61 at level 1 passes a request for 1 and fails
    // one for 4, which 62 at level 4 passes.
    EXPECT_TRUE(AdDiagnostic::IsEnabled(61, 1, 1));
    EXPECT_FALSE(AdDiagnostic::IsEnabled(61, 4, 1));
    EXPECT_TRUE(AdDiagnostic::IsEnabled(62, 4, 1));
    EXPECT_FALSE(AdDiagnostic::IsEnabled(58));
    // -1 and 256 lie just outside the table on either side and must answer FALSE without indexing
    // it.
    EXPECT_FALSE(AdDiagnostic::IsEnabled(-1));
    EXPECT_FALSE(AdDiagnostic::IsEnabled(256));
}

TEST_F(Diagnostic, ReportFormatsByTheWindowsWideRules) {
    // Standard C would read %s in a wide format as narrow text, so mixing a wide %s with a narrow
    // %S tells the two rule sets apart.
    AdDiagnostic::Report(L"AdImporter::Import", L"%s has %d rows, type %S", L"T\u00e9", 12,
                         "narrow");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"AdImporter::Import: T\u00e9 has 12 rows, type narrow", lines[0]);
}

TEST_F(Diagnostic, ReportIsOneLine) {
    // Holds both a lone "\n" and a "\r\n"; the expected single space after "second" shows that the
    // pair is replaced as one unit.
    AdDiagnostic::Report(L"src", L"first\nsecond\r\nthird");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(std::wstring::npos, lines[0].find(L'\n'));
    EXPECT_EQ(L"src: first second third", lines[0]);
}

TEST_F(Diagnostic, ReportGoesToTheDebuggerOutput) {
    const std::string log = lumarc::testing::MakeScratchDir("diaglog") + "/debug.log";
    // The trace line is expected in the file named here, with the line end that the recorder does
    // not get. The variable is unset before the check, so a failed comparison cannot leave it set
    // for later tests.
    setenv("LUMARC_DEBUG_LOG", log.c_str(), 1);
    AdDiagnostic::Report(L"Refs", L"%S@0x%08x %s%ld", "XmlElement", 0x1234abcd, L"+", 2L);
    unsetenv("LUMARC_DEBUG_LOG");
    EXPECT_EQ("Refs: XmlElement@0x1234abcd +2\n", lumarc::testing::ReadFile(log));
}

// TestAndReportV takes a va_list, so this variadic wrapper builds one the way a calling library
// would.
void TestAndReport(int category, const wchar_t *source, const wchar_t *format, ...) {
    va_list args;
    va_start(args, format);
    AdDiagnostic::TestAndReportV(category, source, format, args);
    va_end(args);
}

TEST_F(Diagnostic, TestAndReportOnlyWhenTheCategoryIsOn) {
    setenv("LUMARC_DIAG", "36=1", 1);
    AdDiagnostic::LoadFlags();
    // The reference-count trace: "%08x" given a 64-bit address prints its low 32 bits.
    void *address = reinterpret_cast<void *>(static_cast<uintptr_t>(0x7f0012345678ull));
    TestAndReport(36, L"Refs", L"%S@0x%08x %s%ld", "XmlElement", address, L"-", 0L);
    // Category 37 was not switched on, so this line must reach neither the debugger nor the
    // recorder; the single collected line comes from category 36.
    TestAndReport(37, L"Refs", L"%s", L"dropped");
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(L"Refs: XmlElement@0x12345678 -0", lines[0]);
}

// Needs no fixture, since joining touches neither the levels nor the recorder.
TEST(JoinWithColonColon, JoinsWithoutDoublingTheSeparator) {
    EXPECT_EQ(CString(L"AdImporter::Import"),
              AdDiagnostic::Join_With_ColonColon(L"AdImporter", L"Import"));
    EXPECT_EQ(CString(L"AdXMLBucketParser::Parse"),
              AdDiagnostic::Join_With_ColonColon(L"AdXMLBucketParser::", L"Parse"));
    EXPECT_EQ(CString(L"A:::b"), AdDiagnostic::Join_With_ColonColon(L"A:", L"b"));
    EXPECT_EQ(CString(L"::b"), AdDiagnostic::Join_With_ColonColon(L"", L"b"));
}

} // namespace
