// What an extension library includes: the framework, AFX_EXTENSION_MODULE, CDynLinkLibrary and
// the init/term calls.
#pragma once

#include "afxwin.h"
#include "lumarc/mfc/extension_module.h"
