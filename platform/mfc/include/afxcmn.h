// The framework's common controls as applications include them: the tree control and image
// lists over the headless window manager's "SysTreeView32" procedure.
#pragma once

#include "afxwin.h"
#include "commctrl.h"
#include "lumarc/mfc/image_list.h"
#include "lumarc/mfc/tree_ctrl.h"
