// The calling thread's last error, as GetLastError reports it.
#include "winbase.h"

namespace {
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError() { return t_lastError; }

extern "C" void WINAPI SetLastError(DWORD error) { t_lastError = error; }
