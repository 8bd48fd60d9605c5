// Everything lmcrdoc offers: the report format and report classes, and the functions that make,
// copy, store and read them. Every object these functions return belongs to the caller.
#pragma once

#include "CADORs.h"
#include "CCRDoc.h"
#include "CCRView.h"
#include "CCReport.h"
#include "CReportFormat.h"
#include "LMReportErrorInfo.h"

#include <ReportLayout.h>

#include <AdBucket.h>
#include <AdCharset.h>

class AdBucketMgr;

// A new, empty format for the record type (null: no record type yet). Every designer text
// gives a CCrystalReportFormat, the one designer the system knows.
CReportFormat *BuildReportFormat(AdEntityDef *entityDef, const wchar_t *designer);
// A deep copy of the same class, its texts passed through `charset` as when stored in a
// database of that charset (a text the charset cannot hold is kept whole); null for null.
CReportFormat *CopyReportFormat(CReportFormat *format, const AdCharset &charset);
// A copy of the report; a held run-time definition is shared, not copied. Null for null.
CCReport *CopyReport(CCReport *report);

// The format or report stored in a workspace item (type 512 or 256). Throws CException* when
// the item is null, of another type, empty or unreadable.
CReportFormat *GetReportFormat(AdBucketPtr &item);
CCReport *GetReport(AdBucketPtr &item);
// Replaces the item's data block; the caller writes the item (AdBucket::Update).
void PutReportFormat(CReportFormat *format, AdBucketPtr &item);
void PutReport(CCReport *report, AdBucketMgr *manager, AdBucketPtr &item);

// What a report of `format` prints: the designer's layout when the format holds a sound one,
// else every field of the format in order with its heading and width, the format's sort and
// grouping keys and its title.
lumarc::report::ReportLayout ReportLayoutOf(const CReportFormat &format);
