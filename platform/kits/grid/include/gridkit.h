// The grid kit as programs include it: ranges, styles, the styles map and properties, the
// parameter objects, cell controls, the grid engine, window grids and views, browser grids,
// long operations and the settings dialogs.
#pragma once

#include "lumarc/grid/browser_grid.h"
#include "lumarc/grid/control.h"
#include "lumarc/grid/dialogs.h"
#include "lumarc/grid/grid_core.h"
#include "lumarc/grid/grid_param.h"
#include "lumarc/grid/grid_wnd.h"
#include "lumarc/grid/long_operation.h"
#include "lumarc/grid/profile.h"
#include "lumarc/grid/properties.h"
#include "lumarc/grid/range.h"
#include "lumarc/grid/style.h"
#include "lumarc/grid/styles_map.h"
