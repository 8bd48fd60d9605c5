// The framework as applications include it: the core (afx.h), module states and extension
// libraries, string resources, message boxes and the application object. The headless window
// classes join here.
#pragma once

#include "afx.h"
#include "afxres.h"
#include "afxtempl.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/resource_strings.h"
#include "lumarc/mfc/win_app.h"
