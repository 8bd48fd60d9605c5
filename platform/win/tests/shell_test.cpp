// ShellExecuteW: the registered open command gets the document as exactly one argument, and
// xdg-open takes over when nothing is registered. Nobody waits for the opener it starts: each case
// waits for the opener's end, not only for what it records, so none is left running as the case
// ends (an opener may well stay after it has handed the document on, or leave a program running).
#include "lumarc/cmdline.h"
#include "lumarc/text.h"
#include "testing/test_support.h"
#include "win_test_support.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

class ShellOpen : public ::testing::Test {
protected:
    ShellOpen()
        : dir_(lumarc::testing::MakeScratchDir(
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          record_(dir_ + "/record"), home_("LUMARC_HOME", dir_ + "/home"),
          recordSetting_("WINTEST_RECORD", record_) {
        // The opener inherits the write end (every descriptor not closed on exec is passed on)
        // and holds it until it ends: the read end then reads as ended.
        if (pipe2(openerAlive_, O_CLOEXEC) == 0)
            fcntl(openerAlive_[1], F_SETFD, 0);
    }

    ~ShellOpen() override {
        for (int &end : openerAlive_)
            if (end >= 0)
                close(end);
    }

    void Register(const std::wstring &key, const std::wstring &command) {
        ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, key.c_str(), REG_SZ, command.c_str(), 0),
                  ERROR_SUCCESS);
    }

    std::wstring Helper() const {
        return lumarc::win::QuoteArgument(wintest::Wide(wintest::HelperPath()));
    }

    static INT_PTR Open(const std::wstring &file, const wchar_t *parameters = nullptr,
                        const wchar_t *verb = nullptr) {
        return reinterpret_cast<INT_PTR>(
            ShellExecuteW(GetDesktopWindow(), verb, file.c_str(), parameters, nullptr, SW_SHOW));
    }

    // What the opener recorded, once it has ended (its record is written before it ends, but it
    // may take long to end on a busy machine).
    std::vector<std::string> Recorded() {
        if (!OpenerEnded()) {
            ADD_FAILURE() << "the opener did not end within " << wintest::kChildTimeLimitMs / 1000
                          << " s";
            return {};
        }
        std::error_code error;
        if (!std::filesystem::exists(record_, error)) {
            ADD_FAILURE() << "the opener ended without a record";
            return {};
        }
        return wintest::Fields(lumarc::testing::ReadFile(record_));
    }

    // Whether a process the case started (it carries the case's record setting) still runs.
    bool Running(long pid) const {
        const std::string process = "/proc/" + std::to_string(pid);
        std::ifstream stat(process + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const size_t closing = line.rfind(')');
        if (closing == std::string::npos || closing + 2 >= line.size() ||
            line[closing + 2] == 'Z' || line[closing + 2] == 'X')
            return false;
        std::ifstream environment(process + "/environ", std::ios::binary);
        const std::string variables(std::istreambuf_iterator<char>(environment), {});
        return variables.find(std::string("WINTEST_RECORD=") + record_ + '\0') != std::string::npos;
    }

    // Waits until every process started since the fixture was made has ended; false after the
    // children's time limit.
    bool OpenerEnded() {
        if (openerAlive_[1] >= 0) {
            close(openerAlive_[1]);
            openerAlive_[1] = -1;
        }
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(wintest::kChildTimeLimitMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd ended = {openerAlive_[0], POLLIN, 0};
            if (poll(&ended, 1, static_cast<int>(left.count())) <= 0)
                continue; // interrupted, or the time is up (told at the next turn)
            char byte;
            if (read(openerAlive_[0], &byte, 1) <= 0)
                return true;
        }
    }

    std::string dir_;
    std::string record_;
    wintest::ScopedEnv home_;
    wintest::ScopedEnv recordSetting_;
    int openerAlive_[2] = {-1, -1};
};

TEST_F(ShellOpen, AddressGoesToItsSchemesCommandAsOneArgument) {
    Register(L"wintest\\shell\\open\\command", Helper() + L" record \"%1\" tail");
    const std::wstring address = L"wintest://host/a b\"c\\ \u00e9?x=%1";
    EXPECT_GT(Open(address), 32);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{lumarc::text::ToUtf8(address), "tail"}));
}

TEST_F(ShellOpen, DocumentGoesToItsClassesCommand) {
    Register(L".wtx", L"WinTest.Document");
    Register(L"WinTest.Document\\shell\\open\\command", Helper() + L" record --file=%1 \"%L\" %*");
    std::string document = dir_ + "/my file.wtx";
    EXPECT_GT(Open(wintest::Wide(document), L"\"p one\" p2"), 32);
    EXPECT_EQ(Recorded(),
              (std::vector<std::string>{"--file=" + document, document, "p one", "p2"}));
}

TEST_F(ShellOpen, CommandWithoutPlaceholderGetsTheFileLast) {
    Register(L".wty\\shell\\open\\command", Helper() + L" record first");
    EXPECT_GT(Open(L"/tmp/x.wty"), 32);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"first", "/tmp/x.wty"}));
}

// The opener records and then stays a while, and a program it started in the background stays
// longer still: what it recorded is read once both have ended, so neither runs on past the case.
TEST_F(ShellOpen, AnOpenerThatStaysAfterItsRecordHasEndedWhenTheRecordIsRead) {
    const std::string opener = dir_ + "/staying-opener";
    const std::string started = dir_ + "/started";
    // Both ids are noted before the record is written.
    lumarc::testing::WriteFile(opener, "#!/bin/sh\nsleep 2 &\necho $$ $! > '" + started + "'\n'" +
                                           wintest::HelperPath() + "' record \"$@\"\nsleep 1\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    Register(L".wts\\shell\\open\\command",
             lumarc::win::QuoteArgument(wintest::Wide(opener)) + L" \"%1\"");
    EXPECT_GT(Open(L"/tmp/x.wts"), 32);
    EXPECT_EQ(Recorded(), (std::vector<std::string>{"/tmp/x.wts"}));
    std::istringstream ids(lumarc::testing::ReadFile(started));
    long shell = 0;
    long background = 0;
    ASSERT_TRUE(ids >> shell >> background) << ids.str();
    EXPECT_FALSE(Running(shell)) << "the opener, " << shell;
    EXPECT_FALSE(Running(background)) << "the program it left in the background, " << background;
}

TEST_F(ShellOpen, UnregisteredTypesGoToXdgOpen) {
    std::string bin = dir_ + "/bin";
    std::filesystem::create_directories(bin);
    lumarc::testing::WriteFile(bin + "/xdg-open",
                               "#!/bin/sh\nexec '" + wintest::HelperPath() + "' record \"$@\"\n");
    chmod((bin + "/xdg-open").c_str(), 0755);
    {
        wintest::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
        EXPECT_GT(Open(L"https://example.org/a b"), 32);
        EXPECT_EQ(Recorded(), (std::vector<std::string>{"https://example.org/a b"}));
    }
    wintest::ScopedEnv path("PATH", dir_ + "/empty");
    EXPECT_EQ(Open(L"https://example.org/"), SE_ERR_NOASSOC);
}

TEST_F(ShellOpen, FailuresAreReportedAsWindowsDoes) {
    Register(L"broken\\shell\\open\\command", L"/nonexistent/opener \"%1\"");
    EXPECT_EQ(Open(L"broken:thing"), SE_ERR_FNF);
    EXPECT_EQ(Open(L"x.wtx", nullptr, L"print"), SE_ERR_NOASSOC);
    EXPECT_EQ(Open(L""), SE_ERR_FNF);
    EXPECT_NE(GetDesktopWindow(), nullptr);
    EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
}

} // namespace
