// Child processes: arguments arrive exactly as split, programs that cannot start fail the call,
// waiting and exit codes, directories and environments, handles, and no zombies left behind.
#include "lumarc/cmdline.h"
#include "lumarc/text.h"
#include "testing/test_support.h"
#include "win_test_support.h"
#include "winbase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// Runs a helper program as a child through CreateProcessW and compares what the child saw with
// what the caller passed. A child reports back by its exit code and by a record file, whose path
// reaches it in the WINTEST_RECORD environment variable; tests read that file once the child has
// ended. The usual path is Start, then Finish, which waits, takes the exit code and closes both
// handles, so Finish comes last for a child. Where a child has to stay alive, it waits for a flag
// file that the test creates when it is done looking.
class Processes : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so dir_ must stay ahead of record_, and
    // record_ ahead of recordSetting_, which passes it to the environment.
    Processes()
        : dir_(lumarc::testing::MakeScratchDir(
              ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          record_(dir_ + "/record"), recordSetting_("WINTEST_RECORD", record_) {}

    // Starts the helper with the given arguments, each quoted for the command line.
    bool Start(const std::vector<std::wstring> &arguments, PROCESS_INFORMATION *info,
               const wchar_t *directory = nullptr, void *environment = nullptr, DWORD flags = 0) {
        // The helper's path is quoted too: with a null application name the program is taken from
        // the first word of the command line, and a blank in the path would split it.
        std::wstring command = lumarc::win::QuoteArgument(wintest::Wide(wintest::HelperPath()));
        for (const auto &argument : arguments)
            command += L" " + lumarc::win::QuoteArgument(argument);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        // CreateProcessW takes a writable command line, hence data() on a local string. A wide
        // environment block also needs CREATE_UNICODE_ENVIRONMENT in flags.
        return CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                              CREATE_DEFAULT_ERROR_MODE | flags, environment, directory, &startup,
                              info);
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failure
    // the remaining steps still run. Both handles are closed afterwards, though info keeps their
    // old values.
    static DWORD Finish(PROCESS_INFORMATION &info) {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, wintest::kChildTimeLimitMs), WAIT_OBJECT_0)
            << "the child did not end in time";
        // A start value no test expects, so a call that left it alone would show in the caller's
        // comparison.
        DWORD code = 12345;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        EXPECT_TRUE(CloseHandle(info.hThread));
        EXPECT_TRUE(CloseHandle(info.hProcess));
        return code;
    }

    std::string dir_;
    std::string record_;
    wintest::ScopedEnv recordSetting_;
};

TEST_F(Processes, ArgumentsArriveExactlyAsSplit) {
    // Blanks, an empty argument, quotes and backslashes are special to the command line rules;
    // $HOME, the semicolon, pipe, ampersand and star would be acted on by a shell, had one come in
    // between.
    const std::vector<std::wstring> arguments = {
        L"record", L"two words",           L"",   L"quote\"inside", L"back\\slash\\",
        L"\\\\\"", L"\u65e5\u672c \u00e9", L"%1", L"$HOME",         L"a;b|c&d",
        L"*",
    };
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start(arguments, &info)) << GetLastError();
    EXPECT_NE(info.hProcess, info.hThread);
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(Finish(info), 0u);
    std::vector<std::string> expected;
    // Index 0 is the helper's own command word, so eleven entries leave ten to compare.
    for (size_t i = 1; i < arguments.size(); ++i)
        expected.push_back(lumarc::text::ToUtf8(arguments[i]));
    EXPECT_EQ(wintest::Fields(lumarc::testing::ReadFile(record_)), expected);
}

TEST_F(Processes, ProgramsThatCannotStartFailTheCall) {
    std::string notExecutable = dir_ + "/plain.txt";
    lumarc::testing::WriteFile(notExecutable, "not a program");
    // A program that is missing and one that is found but cannot be run give different errors. The
    // text file and the directory both exist, so they are denied; the blank line names no program
    // at all.
    const std::pair<std::wstring, DWORD> cases[] = {
        {L"wintest-no-such-program arg", ERROR_FILE_NOT_FOUND},
        {L"/nonexistent/program", ERROR_FILE_NOT_FOUND},
        {wintest::Wide(notExecutable), ERROR_ACCESS_DENIED},
        {wintest::Wide(dir_), ERROR_ACCESS_DENIED},
        {L"   ", ERROR_INVALID_PARAMETER},
    };
    for (const auto &[command, error] : cases) {
        std::wstring line = command;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        // Cleared so that an error left by the previous case cannot pass for this one's.
        SetLastError(0);
        EXPECT_FALSE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &startup, &info));
        EXPECT_EQ(GetLastError(), error) << lumarc::text::ToUtf8(command);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    PROCESS_INFORMATION info = {};
    SetLastError(0);
    // The helper itself can be started, so the missing directory must be what fails the call, in
    // the parent and not later in the child.
    EXPECT_FALSE(Start({L"exit", L"0"}, &info, L"/nonexistent/dir"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
}

TEST_F(Processes, ExitCodesAndWaiting) {
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start({L"exit", L"7"}, &info));
    EXPECT_EQ(Finish(info), 7u);
    ASSERT_TRUE(Start({L"kill-self"}, &info));
    // A child ended by a signal reports 128 plus the signal number: SIGTERM is 15, giving 143.
    EXPECT_EQ(Finish(info), 128u + 15u);

    std::string flag = dir_ + "/go";
    ASSERT_TRUE(Start({L"wait-for", wintest::Wide(flag)}, &info));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 10), WAIT_TIMEOUT);
    DWORD code = 0;
    // Asking a running child for its exit code succeeds, so TRUE alone does not mean that the
    // child has ended.
    EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    lumarc::testing::WriteFile(flag, "");
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 120000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(info.hThread, 0), WAIT_OBJECT_0);
    // An ended process stays signalled, so the second wait inside Finish returns at once.
    EXPECT_EQ(Finish(info), 0u);
}

TEST_F(Processes, ProgramIsFoundOnThePathOrTakenAsNamed) {
    std::string helperDir = std::filesystem::path(wintest::HelperPath()).parent_path().string();
    {
        // Held in a block so that the changed PATH is gone before the second half, which names the
        // program by its full path.
        wintest::ScopedEnv path("PATH", helperDir + ":/usr/bin:/bin");
        std::wstring line = L"wintest_helper exit 3";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info;
        ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                   nullptr, &startup, &info));
        EXPECT_EQ(Finish(info), 3u);
    }
    // With an application name, the command line's first word is only the name it sees.
    std::wstring line = L"shown-name record-argv0";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info;
    std::wstring program = wintest::Wide(wintest::HelperPath());
    ASSERT_TRUE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &info));
    EXPECT_EQ(Finish(info), 0u);
    EXPECT_EQ(lumarc::testing::ReadFile(record_), "shown-name");
}

TEST_F(Processes, DirectoryAndEnvironmentAreTheCallers) {
    PROCESS_INFORMATION info;
    std::wstring directory = wintest::Wide(dir_);
    ASSERT_TRUE(Start({L"record-cwd"}, &info, directory.c_str()));
    EXPECT_EQ(Finish(info), 0u);
    // Both sides are made canonical, since the child may report its directory with symbolic links
    // resolved.
    EXPECT_EQ(std::filesystem::canonical(lumarc::testing::ReadFile(record_)),
              std::filesystem::canonical(dir_));

    // The block replaces the whole environment, so it must carry WINTEST_RECORD or the child could
    // not tell where to write. One null ends an entry; the two at the end close the last entry and
    // the block.
    std::wstring wideBlock = L"WINTEST_RECORD=" + wintest::Wide(record_) + std::wstring(1, L'\0') +
                             L"WINTEST_VALUE=Gr\u00fc\u00dfe" + std::wstring(2, L'\0');
    ASSERT_TRUE(Start({L"record-env", L"WINTEST_VALUE"}, &info, nullptr, wideBlock.data(),
                      CREATE_UNICODE_ENVIRONMENT));
    EXPECT_EQ(Finish(info), 0u);
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // letter e is one.
    EXPECT_EQ(lumarc::testing::ReadFile(record_), "Gr\xc3\xbc\xc3\x9f"
                                                  "e");

    // Without the flag the block is ANSI text, and nothing else is inherited.
    std::string ansiBlock = "WINTEST_RECORD=" + record_ + std::string(1, '\0') +
                            "WINTEST_VALUE=caf\xe9" + std::string(2, '\0');
    ASSERT_TRUE(Start({L"record-env", L"HOME"}, &info, nullptr, ansiBlock.data()));
    EXPECT_EQ(Finish(info), 0u);
    EXPECT_EQ(lumarc::testing::ReadFile(record_), "(unset)");
    // Byte 0xe9 is U+00E9 in code page 1252 and reaches the child as the UTF-8 bytes C3 A9.
    ASSERT_TRUE(Start({L"record-env", L"WINTEST_VALUE"}, &info, nullptr, ansiBlock.data()));
    EXPECT_EQ(Finish(info), 0u);
    EXPECT_EQ(lumarc::testing::ReadFile(record_), "caf\xc3\xa9");
}

TEST_F(Processes, HandlesCloseOnceAndAreNeverReused) {
    PROCESS_INFORMATION info;
    ASSERT_TRUE(Start({L"exit", L"0"}, &info));
    // Copied to try the old value again after Finish has closed it.
    HANDLE process = info.hProcess;
    EXPECT_EQ(Finish(info), 0u);
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(process));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_FAILED);
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(process, &code));

    PROCESS_INFORMATION next;
    ASSERT_TRUE(Start({L"exit", L"0"}, &next));
    // A new child gets new handle values, so a stale copy cannot come to mean another process.
    EXPECT_NE(next.hProcess, process);
    EXPECT_NE(next.hThread, process);
    // The process stays known while its thread handle is open.
    EXPECT_TRUE(CloseHandle(next.hProcess));
    EXPECT_EQ(WaitForSingleObject(next.hThread, wintest::kChildTimeLimitMs), WAIT_OBJECT_0)
        << "the child did not end in time";
    EXPECT_TRUE(CloseHandle(next.hThread));
}

// An ended child keeps its /proc entry as a zombie until its parent collects it, so this turns
// false only after reaping.
bool ProcessExists(DWORD pid) {
    struct stat info;
    return stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0;
}

TEST_F(Processes, ChildrenNobodyWaitsForAreReaped) {
    PROCESS_INFORMATION info;
    std::string flag = dir_ + "/go";
    ASSERT_TRUE(Start({L"wait-for", wintest::Wide(flag)}, &info));
    // Closed while certainly still running, so only a later reaping can collect it.
    EXPECT_TRUE(CloseHandle(info.hThread));
    EXPECT_TRUE(CloseHandle(info.hProcess));
    lumarc::testing::WriteFile(flag, "");
    // Reaping happens at some later call, not at a fixed moment, so the test polls every 10 ms and
    // gives up after a minute.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (ProcessExists(info.dwProcessId) && std::chrono::steady_clock::now() < deadline) {
        CloseHandle(nullptr); // any later call reaps
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(ProcessExists(info.dwProcessId)) << "left a zombie";
}

} // namespace
