// Names of deskpanes' own message texts (strings.tsv) that its code shows or loads.
#pragma once

#include <windows.h>

enum : UINT {
    IDS_QUERY_INVALID = 1520,
    IDS_NEW_CHART = 1576,
    IDS_NEW_QUERY = 1578,
    IDS_NEW_REPORT = 1579,
    IDS_NO_RECENT_SUBMISSIONS = 1587,
    IDS_RECENT_SUBMISSIONS = 1612,
    IDS_REPORT_INVALID = 1564,
    IDS_DEFAULTS_NOT_MASTERED = 1749,
    // deskpanes' own texts beyond those of the workspace and result windows.
    IDS_PART_NOT_INSTALLED = 1916,
};
