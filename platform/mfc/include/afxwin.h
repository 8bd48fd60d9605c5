// The framework as applications include it: the core (afx.h), module states and extension
// libraries, string resources, message boxes, the application object, and the headless user
// interface: windows and message maps, command updates, menus, drawing, documents, views and
// frames, dialogs, data exchange, property sheets and the standard controls.
#pragma once

#include "afx.h"
#include "afxres.h"
#include "afxtempl.h"
#include "lumarc/mfc/app_dll.h"
#include "lumarc/mfc/cmd_target.h"
#include "lumarc/mfc/cmd_ui.h"
#include "lumarc/mfc/controls.h"
#include "lumarc/mfc/data_exchange.h"
#include "lumarc/mfc/dc.h"
#include "lumarc/mfc/dialog.h"
#include "lumarc/mfc/dialog_template.h"
#include "lumarc/mfc/doc_template.h"
#include "lumarc/mfc/document.h"
#include "lumarc/mfc/extension_module.h"
#include "lumarc/mfc/frame.h"
#include "lumarc/mfc/gdi_objects.h"
#include "lumarc/mfc/geometry.h"
#include "lumarc/mfc/mdi.h"
#include "lumarc/mfc/menu.h"
#include "lumarc/mfc/message_box.h"
#include "lumarc/mfc/message_map.h"
#include "lumarc/mfc/module_state.h"
#include "lumarc/mfc/print_info.h"
#include "lumarc/mfc/property_sheet.h"
#include "lumarc/mfc/resource_strings.h"
#include "lumarc/mfc/view.h"
#include "lumarc/mfc/win_app.h"
#include "lumarc/mfc/window.h"
