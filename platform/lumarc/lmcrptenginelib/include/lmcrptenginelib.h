// Everything lmcrptenginelib offers: the report layout and its plain form, the report engine,
// the record source's automation face and the designer's authoring calls.
#pragma once

#include "LMReportAuthoring.h"
#include "ReportEngine.h"
#include "ReportLayout.h"
#include "ReportRecordSource.h"
