// CProcessMonitor: a monitor sees only the processes of its own program, reports how the last of
// them ended, and leaves no zombie behind; the processes are started as the authoring calls start
// the designer (CreateProcessW, handle given to the monitors).
#include "CProcessMonitor.h"

#include <lumarc/cmdline.h>
#include <winbase.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <fstream>

namespace {

constexpr unsigned kWaitMs = 30000;

// Starts `program` with `argument` and records it for the monitors; its process id.
pid_t Start(const wchar_t *program, const wchar_t *argument = nullptr) {
    std::wstring line = lumarc::win::QuoteArgument(program);
    if (argument != nullptr)
        line += L" " + lumarc::win::QuoteArgument(argument);
    PROCESS_INFORMATION started{};
    EXPECT_TRUE(CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &started));
    CloseHandle(started.hThread);
    CProcessMonitor::RecordStarted(started.hProcess, static_cast<pid_t>(started.dwProcessId),
                                   program);
    return static_cast<pid_t>(started.dwProcessId);
}

// The process's state letter from /proc ('Z' for a zombie), or 0 when it is gone.
char State(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

TEST(ProcessMonitor, NothingStartedIsFinishedWithNoStatus) {
    CProcessMonitor monitor;
    EXPECT_TRUE(monitor.IsFinished());
    monitor.SetFileToMonitor(L"/bin/true");
    monitor.MonitorProcess(0);
    EXPECT_TRUE(monitor.IsFinished());
    EXPECT_TRUE(monitor.WaitFinished(0));
    EXPECT_EQ(monitor.GetLastExitStatus(), -1);
}

TEST(ProcessMonitor, OnlyTheWatchedProgramCountsAndEveryEndedProcessIsReaped) {
    CProcessMonitor sleeper;
    sleeper.SetFileToMonitor(L"/bin/sleep");
    CProcessMonitor failing;
    failing.SetFileToMonitor(L"/bin/false");

    pid_t sleeping = Start(L"/bin/sleep", L"60");
    pid_t failed = Start(L"/bin/false");
    sleeper.MonitorProcess(0);
    failing.MonitorProcess(0);

    // The sleeper still runs; the other program's monitor does not see it.
    ASSERT_TRUE(failing.WaitFinished(kWaitMs));
    EXPECT_EQ(failing.GetLastExitStatus(), 1);
    EXPECT_EQ(State(failed), 0) << "an ended process is reaped, not left a zombie";
    EXPECT_FALSE(sleeper.IsFinished());
    EXPECT_EQ(sleeper.GetLastExitStatus(), -1);
    EXPECT_EQ(sleeper.GetRunningProcesses(), std::vector<pid_t>{sleeping});

    ASSERT_EQ(kill(sleeping, SIGTERM), 0);
    ASSERT_TRUE(sleeper.WaitFinished(kWaitMs));
    EXPECT_EQ(sleeper.GetLastExitStatus(), 128 + SIGTERM);
    EXPECT_EQ(State(sleeping), 0);
    EXPECT_TRUE(sleeper.GetRunningProcesses().empty());
}

TEST(ProcessMonitor, AMonitorReportsOnlyProcessesStartedSinceItWasPointedAtTheProgram) {
    CProcessMonitor first;
    first.SetFileToMonitor(L"/bin/false");
    Start(L"/bin/false");
    first.MonitorProcess(0);
    ASSERT_TRUE(first.WaitFinished(kWaitMs));
    EXPECT_EQ(first.GetLastExitStatus(), 1);

    // A monitor made later knows nothing of the run before it.
    CProcessMonitor later;
    later.SetFileToMonitor(L"/bin/false");
    later.MonitorProcess(0);
    EXPECT_TRUE(later.IsFinished());
    EXPECT_EQ(later.GetLastExitStatus(), -1);
    CProcessMonitor other;
    other.SetFileToMonitor(L"/bin/true");
    Start(L"/bin/true");
    EXPECT_TRUE(later.WaitFinished(kWaitMs));
    EXPECT_EQ(later.GetLastExitStatus(), -1) << "/bin/true is another program";
    // Seen ended by its own monitor, it is not left running for a later test's monitor.
    other.MonitorProcess(0);
    ASSERT_TRUE(other.WaitFinished(kWaitMs));
    EXPECT_EQ(other.GetLastExitStatus(), 0);
}

} // namespace
