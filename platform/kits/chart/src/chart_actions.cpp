// Person actions on a chart window (lumarc/kits/chart_actions.h).
#include "lumarc/kits/chart_actions.h"

BOOL DoubleClickChartPoint(CChart2D *chart, int set, int point) {
    // PLACEHOLDER until the kit's pick lands.
    (void)chart;
    (void)set;
    (void)point;
    return FALSE;
}
