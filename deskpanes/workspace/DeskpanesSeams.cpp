// The seams to later parts of the library (see DeskpanesSeams.h).
#include "DeskpanesSeams.h"

#include "DeskpanesStrings.h"

namespace deskpanes {

// Each seam is one function object for the whole process.
#define DESKPANES_SEAM(Type, Hook)                                                                 \
    Type &Hook() {                                                                                 \
        static Type seam;                                                                          \
        return seam;                                                                               \
    }

// Hands out each hook by reference, so what is installed in one is what later callers find. The
// object is a function-local static, built on the first call, so use during start-up does not
// depend on the order in which file-level objects are built.
DESKPANES_SEAM(ChooseEntityDefSeam, ChooseEntityDefHook)
DESKPANES_SEAM(ChartPropertiesSeam, ChartPropertiesHook)
DESKPANES_SEAM(ReportFormatDialogSeam, ReportFormatDialogHook)
DESKPANES_SEAM(ReportDialogSeam, ReportDialogHook)
DESKPANES_SEAM(SaveDialogSeam, SaveDialogHook)
DESKPANES_SEAM(ChartDefaultsSeam, ChartDefaultsHook)
DESKPANES_SEAM(ResultExportPageSeam, ResultExportPageHook)
DESKPANES_SEAM(QueryItemFactorySeam, QueryItemFactoryHook)
DESKPANES_SEAM(ReportItemFactorySeam, ReportItemFactoryHook)

void RefuseMissingPart(UINT what) {
    // `what` is the string id of the part's name, which replaces %1 in the message text.
    CString part;
    part.LoadString(what);
    CString text;
    AfxFormatString1(text, IDS_PART_NOT_INSTALLED, part);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

} // namespace deskpanes
