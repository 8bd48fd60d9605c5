// The aging grid's rows (see CAgingResultGrid.h).
#include "CAgingResultGrid.h"

// PLACEHOLDER (grid-rows): filled by the aging grid work.
CAgingResultGrid::CAgingResultGrid() = default;
CAgingResultGrid::~CAgingResultGrid() = default;
BOOL CAgingResultGrid::Init(AdChartDef *, AdResultSetPtr) { return FALSE; }
