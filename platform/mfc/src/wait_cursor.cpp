// The wait cursor's nesting, counted per thread as the real cursor belongs to the thread's
// windows.
#include "lumarc/mfc/wait_cursor.h"

namespace {
thread_local int g_depth = 0;
thread_local int g_restores = 0;
} // namespace

CWaitCursor::CWaitCursor() { ++g_depth; }

CWaitCursor::~CWaitCursor() { --g_depth; }

void CWaitCursor::Restore() { ++g_restores; }

namespace lumarc::mfc {

int WaitCursorDepth() { return g_depth; }

int WaitCursorRestores() { return g_restores; }

} // namespace lumarc::mfc
