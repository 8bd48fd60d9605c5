// The seams through which deskpanes reaches dialogs and item behaviour that later parts of the
// library provide: the record-type chooser, the chart property sheet, the report-format and report
// definition dialogs, the save dialog, the chart defaults of the chart document, the result
// windows' export page, and the factory of the items made for a query or report without a
// workspace tree entry.
//
// A seam with nothing installed refuses: the person is told that the part is not in this
// installation (string 1916) and the caller gets the cancel answer. The part that fills a seam
// installs its function once when the library loads; tests install doubles for one scope with
// ScopedSeam.
#pragma once

#include "DeskpanesApi.h"

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxwin.h>

#include <functional>
#include <utility>

class AdEntityDef;
class CCReport;
class CReportFormat;
class CPQueryList;
class CPTreeQuery;
class CPTreeReport;

namespace deskpanes {

// The record-type chooser: the chosen record type, null when cancelled.
using ChooseEntityDefSeam =
    std::function<AdEntityDef *(AdSessionPtr session, int submitOnly, int restrict)>;

// The chart property sheet over a working copy of a chart query (`source` the query the chart is
// made from, or null): IDOK or IDCANCEL, and on OK the sheet's run-query choice.
using ChartPropertiesSeam = std::function<INT_PTR(AdSessionPtr session, AdQueryDefPtr working,
                                                  AdQueryDefPtr source, int &runQuery)>;

// The report-format definition dialog: on IDOK `format` and `name` hold the dialog's result (the
// dialog may replace the format object; the old one is then the dialog's to free).
using ReportFormatDialogSeam =
    std::function<INT_PTR(AdSessionPtr session, CString &name, AdEntityDef *entityDef,
                          CReportFormat *&format, long id, int flag)>;

// The report definition dialog: on IDOK `report` holds the dialog's report.
using ReportDialogSeam = std::function<INT_PTR(AdSessionPtr session, AdEntityDef *entityDef,
                                               CCReport *&report, int flag)>;

// The save dialog over the open items, owned by `parent`: IDCANCEL when cancelled.
using SaveDialogSeam = std::function<INT_PTR(CPQueryList &items, CWnd *parent)>;

// Fills a new chart query's chart part from the chart document's defaults. With nothing
// installed the chart part keeps the defaults the query library gives it.
using ChartDefaultsSeam = std::function<void(AdChartDef *chart)>;

// The advanced export page of the result windows, shown alone over the whole result of a query:
// it answers kExportChosen with the file `path` and the field `delimiter` the person chose; any
// other answer exports nothing.
using ResultExportPageSeam =
    std::function<INT_PTR(AdSessionPtr session, CString &path, CString &delimiter)>;
inline constexpr INT_PTR kExportChosen = 5;

// Makes the item of a query or report that has no tree entry (the real classes by default).
using QueryItemFactorySeam = std::function<CPTreeQuery *(AdQueryDefPtr query, const wchar_t *name,
                                                         int temporary, unsigned long kind)>;
using ReportItemFactorySeam = std::function<CPTreeReport *(CCReport *report, const wchar_t *name,
                                                           int temporary, int runtime)>;

DESKPANES_API ChooseEntityDefSeam &ChooseEntityDefHook();
DESKPANES_API ChartPropertiesSeam &ChartPropertiesHook();
DESKPANES_API ReportFormatDialogSeam &ReportFormatDialogHook();
DESKPANES_API ReportDialogSeam &ReportDialogHook();
DESKPANES_API SaveDialogSeam &SaveDialogHook();
DESKPANES_API ChartDefaultsSeam &ChartDefaultsHook();
DESKPANES_API ResultExportPageSeam &ResultExportPageHook();
DESKPANES_API QueryItemFactorySeam &QueryItemFactoryHook();
DESKPANES_API ReportItemFactorySeam &ReportItemFactoryHook();

// Tells the person that the part named by string `what` is not part of this installation
// (string 1916, OK box).
DESKPANES_API void RefuseMissingPart(UINT what);

// Installs `value` in a seam for one scope and puts back what was there before.
template <class Seam> class ScopedSeam {
public:
    ScopedSeam(Seam &seam, Seam value) : m_seam(seam), m_previous(std::move(seam)) {
        m_seam = std::move(value);
    }
    ~ScopedSeam() { m_seam = std::move(m_previous); }
    ScopedSeam(const ScopedSeam &) = delete;
    ScopedSeam &operator=(const ScopedSeam &) = delete;

private:
    Seam &m_seam;
    Seam m_previous;
};

} // namespace deskpanes
