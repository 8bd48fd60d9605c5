// The framework's common dialogs as applications include them.
#pragma once

#include "afxwin.h"
#include "lumarc/mfc/file_dialog.h"
