// Person actions on a chart window, for tests and demos that drive the desktop as a person would.
#pragma once

#include "lumarc/kits/chart_window.h"

// Double-clicks the chart where it draws point `point` of set `set` (a pie: set 0 and the
// slice), as a person picks a bar to see what it counts. FALSE when the chart draws no such
// point at its present size.
BOOL DoubleClickChartPoint(CChart2D *chart, int set, int point);
