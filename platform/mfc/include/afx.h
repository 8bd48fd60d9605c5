// The core of the framework: CString, CObject and run-time classes, exceptions, files,
// archives, the dump context and the collections.
#pragma once

#include <windows.h>

#include "afxstr.h"
#include "lumarc/mfc/afx_defs.h"
#include "lumarc/mfc/archive.h"
#include "lumarc/mfc/dump_context.h"
#include "lumarc/mfc/exceptions.h"
#include "lumarc/mfc/file.h"
#include "lumarc/mfc/mem_file.h"
#include "lumarc/mfc/runtime_class.h"
#include "oleauto_bstr.h"
#include "winuser.h"

#include "afxcoll.h"
