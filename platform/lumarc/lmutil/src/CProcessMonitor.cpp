// Watching the programs this process started (see CProcessMonitor.h).
#include "CProcessMonitor.h"

// PLACEHOLDER: rpt-author replaces these bodies.
void CProcessMonitor::SetFileToMonitor(const CString &program) { m_program = program; }

void CProcessMonitor::MonitorProcess(int) { m_watching = true; }

BOOL CProcessMonitor::IsFinished() { return TRUE; }

void CProcessMonitor::RecordStarted(pid_t, const CString &) {}

BOOL CProcessMonitor::WaitFinished(unsigned) { return TRUE; }
