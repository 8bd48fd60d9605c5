// Watching the programs this process started (see CProcessMonitor.h). One record for the whole
// process keeps every started process's handle until someone sees it ended; seeing it ended
// (WaitForSingleObject on the handle) reaps the child, so none is left a zombie.
#include "CProcessMonitor.h"

#include <winbase.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct StartedProcess {
    HANDLE handle;
    pid_t id;
    CString program;
    unsigned long long order; // recording order, from 1
};

struct Ending {
    int status;
    unsigned long long order; // of the process that ended
};

class StartedProcesses {
public:
    ~StartedProcesses() {
        // Still running at exit: the platform reaps them once their handles are closed.
        for (const StartedProcess &process : m_running)
            CloseHandle(process.handle);
    }

    static StartedProcesses &Instance() {
        static StartedProcesses instance;
        return instance;
    }

    unsigned long long Record(HANDLE handle, pid_t id, const CString &program) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running.push_back({handle, id, program, ++m_recorded});
        return m_recorded;
    }

    unsigned long long LastRecorded() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded;
    }

    // Reaps the program's processes that ended; TRUE when none of them runs any more.
    bool Reap(const CString &program, std::vector<pid_t> *running) {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool finished = true;
        for (auto it = m_running.begin(); it != m_running.end();) {
            if (it->program != program) {
                ++it;
                continue;
            }
            if (WaitForSingleObject(it->handle, 0) != WAIT_OBJECT_0) {
                finished = false;
                if (running != nullptr)
                    running->push_back(it->id);
                ++it;
                continue;
            }
            DWORD code = 0;
            GetExitCodeProcess(it->handle, &code);
            Ending &last = m_lastEnding[program];
            // Of two seen ending at once, the later started one counts as the last.
            if (it->order >= last.order)
                last = {code == 0xFFFFFFFFu ? -1 : static_cast<int>(code), it->order};
            CloseHandle(it->handle);
            it = m_running.erase(it);
        }
        return finished;
    }

    // The exit status of the program's last ended process recorded at `from` or later.
    int LastExit(const CString &program, unsigned long long from) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_lastEnding.find(program);
        if (found == m_lastEnding.end() || found->second.order < from)
            return -1;
        return found->second.status;
    }

private:
    std::mutex m_mutex;
    std::vector<StartedProcess> m_running;
    std::map<CString, Ending> m_lastEnding;
    unsigned long long m_recorded = 0;
};

} // namespace

void CProcessMonitor::SetFileToMonitor(const CString &program) {
    m_program = program;
    m_lastExit = -1;
    m_firstCounted = StartedProcesses::Instance().LastRecorded() + 1;
}

void CProcessMonitor::MonitorProcess(int) { m_watching = true; }

BOOL CProcessMonitor::IsFinished() {
    if (!m_watching)
        return TRUE;
    StartedProcesses &processes = StartedProcesses::Instance();
    bool finished = processes.Reap(m_program, nullptr);
    int status = processes.LastExit(m_program, m_firstCounted);
    if (status != -1)
        m_lastExit = status;
    return finished ? TRUE : FALSE;
}

void CProcessMonitor::RecordStarted(HANDLE process, pid_t processId, const CString &program) {
    StartedProcesses::Instance().Record(process, processId, program);
}

BOOL CProcessMonitor::WaitFinished(unsigned milliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (IsFinished())
            return TRUE;
        if (Clock::now() >= deadline)
            return FALSE;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<pid_t> CProcessMonitor::GetRunningProcesses() {
    std::vector<pid_t> running;
    StartedProcesses::Instance().Reap(m_program, &running);
    return running;
}
