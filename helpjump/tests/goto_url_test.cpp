// GotoURL as client programs meet it: the library loaded with LoadLibraryW, GotoURL found with
// GetProcAddress, and a recording stand-in browser registered in the test's own registry. Each
// test has its own $LUMARC_HOME and loads and frees the library itself, so registry and library
// state start empty.
#include "helpjump/helpjump.h"

#include "testing/test_support.h"

#include <lumarc/text.h>
#include <winbase.h>
#include <winreg.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lumarc::testing::ReadFile;
using lumarc::text::FromUtf8;
using lumarc::text::ToUtf8;

using Record = std::vector<std::string>; // the arguments one start of the browser received

// The library loaded for the length of a scope, as a client program holds it.
class LoadedHelpJump {
public:
    LoadedHelpJump() : module_(LoadLibraryW(FromUtf8(HELPJUMP_LIBRARY_PATH).c_str())) {
        if (module_)
            gotoUrl_ = reinterpret_cast<GotoURLFunction>(GetProcAddress(module_, "GotoURL"));
    }
    ~LoadedHelpJump() {
        if (module_)
            FreeLibrary(module_);
    }
    LoadedHelpJump(const LoadedHelpJump &) = delete;
    LoadedHelpJump &operator=(const LoadedHelpJump &) = delete;

    bool Ready() const { return gotoUrl_ != nullptr; }
    void GotoURL(const std::wstring &url) const { gotoUrl_(url.c_str()); }
    void GotoNull() const { gotoUrl_(nullptr); }

private:
    HMODULE module_;
    GotoURLFunction gotoUrl_ = nullptr;
};

void SetDefaultValue(const std::wstring &key, const std::wstring &value) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS)
        << ToUtf8(key);
}

// The fixture's helpers are public: the cases of the tables below register through them.
class GotoUrlTest : public ::testing::Test {
public:
    void SetUp() override {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char &c : name)
            if (c == '/')
                c = '_';
        records_ = lumarc::testing::MakeScratchDir(name + "/records");
        debugLog_ = fs::path(records_).parent_path() / "debug.log";
        setenv("LUMARC_DEBUG_LOG", debugLog_.c_str(), 1);
        unsetenv("LUMARC_WINVER");
    }

    void TearDown() override { unsetenv("LUMARC_DEBUG_LOG"); }

    static void PlaySystemVersion(const char *version) {
        if (version)
            setenv("LUMARC_WINVER", version, 1);
        else
            unsetenv("LUMARC_WINVER");
    }

    // The open command of the stand-in browser; it records `marker` and then the rest.
    std::wstring RecorderCommand(const std::wstring &marker, const std::wstring &rest) const {
        return L"\"" + FromUtf8(HELPJUMP_RECORDER_PATH) + L"\" \"" + FromUtf8(records_) + L"\" " +
               marker + L" " + rest;
    }

    // HTML pages get class `htmlClass`, opened by `classCommand`; http addresses, which the
    // shell opens, get the recorder with the marker "shell".
    void RegisterBrowser(const std::wstring &htmlClass, const std::wstring &classCommand) {
        SetDefaultValue(L".htm", htmlClass);
        SetDefaultValue(htmlClass + L"\\shell\\open\\command", classCommand);
        RegisterShellOpener();
    }

    void RegisterShellOpener() {
        SetDefaultValue(L"http\\shell\\open\\command", RecorderCommand(L"shell", L"\"%1\""));
    }

    std::vector<Record> Records() const {
        std::vector<Record> records;
        for (const auto &entry : fs::directory_iterator(records_)) {
            if (entry.path().filename().string().rfind("record-", 0) != 0)
                continue;
            std::istringstream lines(ReadFile(entry.path().string()));
            Record record;
            for (std::string line; std::getline(lines, line);)
                record.push_back(line);
            records.push_back(record);
        }
        return records;
    }

    // The records of every browser started so far. A browser is a child of this process,
    // started before GotoURL returns; once no child is left running, every record is in (and a
    // start that should not have happened would show). Bounded: a browser that does not end
    // fails the test.
    std::vector<Record> RecordsOnceBrowsersEnded() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            pid_t ended = waitpid(-1, nullptr, WNOHANG);
            if (ended < 0 && errno == ECHILD)
                break;
            if (ended > 0 || (ended < 0 && errno == EINTR))
                continue;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "a started browser did not end within 20 s";
                break;
            }
            poll(nullptr, 0, 10);
        }
        return Records();
    }

    std::string DebugOutput() const {
        return fs::exists(debugLog_) ? ReadFile(debugLog_.string()) : std::string();
    }

protected:
    std::string records_;
    fs::path debugLog_;
};

const std::wstring kAddress = L"http://example.com/help/index.htm";

// A class name of `length` characters. It is a path of nested keys, since one key name holds at
// most 255 characters.
std::wstring ClassNameOfLength(size_t length) {
    std::wstring name(length, L'c');
    for (size_t i = 200; i < length; i += 201)
        name[i] = L'\\';
    return name;
}

// ---- which way the browser is started ----

struct VersionCase {
    const char *name;
    const char *version; // $LUMARC_WINVER, null for the system's own
    const char *marker;  // who started the browser: "shell" or the class's "command"
};

void PrintTo(const VersionCase &c, std::ostream *out) { *out << c.name; }

class StartPathTest : public GotoUrlTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(StartPathTest, FromVersionFourTheShellOpensTheAddressBelowItTheClassCommand) {
    PlaySystemVersion(GetParam().version);
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"\"%1\""));
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());

    library.GotoURL(kAddress);
    EXPECT_EQ(RecordsOnceBrowsersEnded(),
              (std::vector<Record>{{GetParam().marker, ToUtf8(kAddress)}}));
    EXPECT_EQ(DebugOutput(), "");
}

// Both ways of starting would hand the address to a program that reads "-..." as its own option.
TEST_P(StartPathTest, AnAddressThatReadsAsAnOptionStartsNothingAndIsReported) {
    PlaySystemVersion(GetParam().version);
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"\"%1\""));
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());

    for (const wchar_t *hostile : {L"-remote", L"--new-window=file:///etc/passwd", L"-"})
        library.GotoURL(hostile);
    // The plain address after them is the one start there is; a start for one of the hostile
    // addresses would have been made before it.
    library.GotoURL(kAddress);
    EXPECT_EQ(RecordsOnceBrowsersEnded(), (std::vector<Record>{{GetParam().marker, ToUtf8(kAddress)}}));
    std::string reported = DebugOutput();
    size_t reports = 0;
    for (size_t at = reported.find("begins with \"-\""); at != std::string::npos;
         at = reported.find("begins with \"-\"", at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << reported;
}

INSTANTIATE_TEST_SUITE_P(Versions, StartPathTest,
                         ::testing::Values(VersionCase{"SystemsOwn", nullptr, "shell"},
                                           VersionCase{"Four", "4.0", "shell"},
                                           VersionCase{"ThreeFiftyOne", "3.51", "command"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the command path keeps the address one argument ----

struct AddressCase {
    const char *name;
    std::wstring address;
};

void PrintTo(const AddressCase &c, std::ostream *out) { *out << c.name; }

class CommandLineTest : public GotoUrlTest, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(CommandLineTest, TheAddressArrivesAsExactlyOneArgumentInEveryTemplateForm) {
    PlaySystemVersion("3.51");
    const std::wstring &address = GetParam().address;
    struct TemplateForm {
        std::wstring insert;
        std::string expected;
    };
    const TemplateForm forms[] = {
        {L"\"%1\"", ToUtf8(address)},
        {L"%1", ToUtf8(address)},
        {L"--url=%1", "--url=" + ToUtf8(address)},
        {L"\"--url=%1\"", "--url=" + ToUtf8(address)},
    };
    for (const TemplateForm &form : forms) {
        SCOPED_TRACE(ToUtf8(form.insert));
        RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", form.insert + L" tail"));
        {
            LoadedHelpJump library;
            ASSERT_TRUE(library.Ready());
            library.GotoURL(address);
            EXPECT_EQ(RecordsOnceBrowsersEnded(),
                      (std::vector<Record>{{"command", form.expected, "tail"}}));
        }
        fs::remove_all(records_);
        fs::create_directories(records_);
    }
    EXPECT_EQ(DebugOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CommandLineTest,
    ::testing::Values(AddressCase{"Plain", L"http://example.com/help/index.htm"},
                      AddressCase{"QuotesAndBlanks", L"http://x/a b\" --evil \"c"},
                      AddressCase{"TrailingBackslash", L"C:\\Help Files\\"},
                      AddressCase{"BackslashesBeforeAQuote", L"a\\\\\"b\\"},
                      AddressCase{"Empty", L""},
                      AddressCase{"InsertsInTheAddressStayText", L"http://x/100%25?a=%1&b=%2"},
                      AddressCase{"NonAscii", L"http://x/\u00fcber/\u9875\U0001F600"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GotoUrlTest, TemplateWithoutInsertStartsTheBrowserWithoutTheAddress) {
    PlaySystemVersion("3.51");
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"--home"));
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(kAddress);
    EXPECT_EQ(RecordsOnceBrowsersEnded(), (std::vector<Record>{{"command", "--home"}}));
}

TEST_F(GotoUrlTest, EveryCallStartsTheBrowserWithItsOwnAddress) {
    PlaySystemVersion("3.51");
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"%1"));
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(L"first");
    ASSERT_EQ(RecordsOnceBrowsersEnded().size(), 1u);
    library.GotoURL(L"second");
    std::vector<Record> records = RecordsOnceBrowsersEnded();
    EXPECT_EQ(std::multiset<Record>(records.begin(), records.end()),
              (std::multiset<Record>{{"command", "first"}, {"command", "second"}}));
}

// ---- failures ----

TEST_F(GotoUrlTest, AFailedStartIsWrittenToTheDebuggerOutputOnly) {
    PlaySystemVersion("3.51");
    RegisterBrowser(L"helpjump.page", L"/nonexistent/helpjump-browser \"%1\"");
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(kAddress);
    EXPECT_EQ(DebugOutput(), "Rats");
    library.GotoURL(kAddress);
    EXPECT_EQ(DebugOutput(), "RatsRats");
}

TEST_F(GotoUrlTest, AFailedShellOpenIsNotReported) {
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"%1"));
    SetDefaultValue(L"http\\shell\\open\\command", L"/nonexistent/helpjump-browser \"%1\"");
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(kAddress);
    EXPECT_EQ(DebugOutput(), "");
    EXPECT_TRUE(RecordsOnceBrowsersEnded().empty());
}

TEST_F(GotoUrlTest, ANullAddressShowsNothing) {
    PlaySystemVersion("3.51");
    RegisterBrowser(L"helpjump.page", RecorderCommand(L"command", L"%1"));
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoNull();
    library.GotoURL(L"after");
    EXPECT_EQ(RecordsOnceBrowsersEnded(), (std::vector<Record>{{"command", "after"}}));
}

// ---- lookups that find no browser, and the next load that does ----

struct NoBrowserCase {
    const char *name;
    const char *version;
    // Registers what this case's lookup meets; `command` is a working open command.
    std::function<void(GotoUrlTest &test, const std::wstring &command)> registerBroken;
};

void PrintTo(const NoBrowserCase &c, std::ostream *out) {
    *out << c.name << (c.version ? " (command)" : " (shell)");
}

class NoBrowserTest : public GotoUrlTest, public ::testing::WithParamInterface<NoBrowserCase> {};

TEST_P(NoBrowserTest, NothingHappensUntilTheLibraryIsLoadedAgain) {
    PlaySystemVersion(GetParam().version);
    const std::wstring command = RecorderCommand(L"command", L"\"%1\"");
    GetParam().registerBroken(*this, command);
    {
        LoadedHelpJump library;
        ASSERT_TRUE(library.Ready());
        library.GotoURL(L"http://example.com/first");
        library.GotoURL(L"http://example.com/second");
        // A browser registered now is not found by this load.
        RegisterBrowser(L"helpjump.page", command);
        library.GotoURL(L"http://example.com/third");
    }
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(L"http://example.com/after-reload");
    const char *marker = GetParam().version ? "command" : "shell";
    EXPECT_EQ(RecordsOnceBrowsersEnded(),
              (std::vector<Record>{{marker, "http://example.com/after-reload"}}));
    EXPECT_EQ(DebugOutput(), "");
}

std::vector<NoBrowserCase> NoBrowserCases() {
    struct Broken {
        const char *name;
        std::function<void(GotoUrlTest &, const std::wstring &)> setup;
    };
    const Broken broken[] = {
        {"NoHtmKey", [](GotoUrlTest &test, const std::wstring &) { test.RegisterShellOpener(); }},
        {"NoOpenCommand",
         [](GotoUrlTest &test, const std::wstring &) {
             SetDefaultValue(L".htm", L"helpjump.page");
             SetDefaultValue(L"helpjump.page\\shell\\edit\\command", L"/bin/false");
             test.RegisterShellOpener();
         }},
        {"ClassNameWithoutRoomForThePath",
         [](GotoUrlTest &test, const std::wstring &command) {
             // 481 units, "\shell\open\command" (19) and the terminator exceed 500 units.
             std::wstring longClass = ClassNameOfLength(481);
             SetDefaultValue(L".htm", longClass);
             SetDefaultValue(longClass + L"\\shell\\open\\command", command);
             test.RegisterShellOpener();
         }},
        {"OpenCommandTooLong",
         [](GotoUrlTest &test, const std::wstring &command) {
             // 500 units and the terminator: one more than the buffer holds.
             SetDefaultValue(L".htm", L"helpjump.page");
             SetDefaultValue(L"helpjump.page\\shell\\open\\command",
                             command + L" " + std::wstring(500 - command.size() - 1, L'x'));
             test.RegisterShellOpener();
         }},
    };
    std::vector<NoBrowserCase> cases;
    for (const Broken &b : broken) {
        cases.push_back({b.name, nullptr, b.setup});
        cases.push_back({b.name, "3.51", b.setup});
    }
    // Only the command path formats the template, so only there can it be refused.
    cases.push_back(
        {"InsertBeyondTheAddress", "3.51", [](GotoUrlTest &, const std::wstring &command) {
             SetDefaultValue(L".htm", L"helpjump.page");
             SetDefaultValue(L"helpjump.page\\shell\\open\\command", command + L" %2");
         }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lookups, NoBrowserTest, ::testing::ValuesIn(NoBrowserCases()),
                         [](const auto &info) {
                             return std::string(info.param.name) +
                                    (info.param.version ? "_Command" : "_Shell");
                         });

// The largest names that still fit their 1000-byte buffers.
TEST_F(GotoUrlTest, NamesThatJustFitTheirBuffersAreFound) {
    PlaySystemVersion("3.51");
    std::wstring longClass = ClassNameOfLength(480);
    std::wstring command = RecorderCommand(L"command", L"\"%1\"");
    std::wstring padding(499 - command.size() - 1, L'x');
    SetDefaultValue(L".htm", longClass);
    SetDefaultValue(longClass + L"\\shell\\open\\command", command + L" " + padding);
    LoadedHelpJump library;
    ASSERT_TRUE(library.Ready());
    library.GotoURL(kAddress);
    EXPECT_EQ(RecordsOnceBrowsersEnded(),
              (std::vector<Record>{{"command", ToUtf8(kAddress), ToUtf8(padding)}}));
}

} // namespace
