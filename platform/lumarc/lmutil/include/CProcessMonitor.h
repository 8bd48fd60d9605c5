// CProcessMonitor: whether a program started by this process (the report designer) still runs.
// Programs started for someone to watch are recorded with RecordStarted (LMReportAuthoring does
// it when it starts the designer); a monitor pointed at a program answers IsFinished TRUE when no
// process of that program started since MonitorProcess still runs. Finished processes are reaped.
#pragma once

#include <afxstr.h>
#include <windef.h>

#include <sys/types.h>

#include <vector>

class CProcessMonitor {
public:
    // The program to watch (its path as started). Processes of it recorded from now on are the
    // ones whose ending GetLastExitStatus reports.
    void SetFileToMonitor(const CString &program);
    // Starts watching: the processes of the program recorded from now on (and any still running
    // of those recorded before) count. The argument is not used.
    void MonitorProcess(int unused);
    // TRUE when none of them runs (also before anything was started).
    BOOL IsFinished();

    // Records a process started from `program`, for the monitors watching it. The monitors own
    // `process` (a handle from CreateProcessW) from now on and close it once the process ended.
    static void RecordStarted(HANDLE process, pid_t processId, const CString &program);
    // Waits up to `milliseconds` for the watched processes to end (tests and the demo use it as a
    // person waits for the designer to close); TRUE when they did.
    BOOL WaitFinished(unsigned milliseconds);
    // How the last watched process that ended ended: its exit code, 128 + the signal that ended
    // it, or -1 when none has ended yet.
    int GetLastExitStatus() const { return m_lastExit; }
    // The ids of the watched program's processes that still run (for a person's "end task").
    std::vector<pid_t> GetRunningProcesses();

private:
    CString m_program;
    bool m_watching = false;
    int m_lastExit = -1;
    // Recording order of the first process that counts for GetLastExitStatus.
    unsigned long long m_firstCounted = 0;
};
