// The framework's common controls as applications include them: the tree and list controls, the
// up-down, animation and tooltip controls, and image lists, over the headless window manager's
// built-in control procedures.
#pragma once

#include "afxwin.h"
#include "commctrl.h"
#include "lumarc/mfc/common_controls.h"
#include "lumarc/mfc/image_list.h"
#include "lumarc/mfc/list_ctrl.h"
#include "lumarc/mfc/tree_ctrl.h"
