// The seams to later parts of the library (see DeskpanesSeams.h).
#include "DeskpanesSeams.h"

#include "DeskpanesStrings.h"

namespace deskpanes {

ChooseEntityDefSeam &ChooseEntityDefHook() {
    static ChooseEntityDefSeam seam;
    return seam;
}
CloseItemDocumentsSeam &CloseItemDocumentsHook() {
    static CloseItemDocumentsSeam seam;
    return seam;
}
ChartPropertiesSeam &ChartPropertiesHook() {
    static ChartPropertiesSeam seam;
    return seam;
}
ReportFormatDialogSeam &ReportFormatDialogHook() {
    static ReportFormatDialogSeam seam;
    return seam;
}
ReportDialogSeam &ReportDialogHook() {
    static ReportDialogSeam seam;
    return seam;
}
SaveDialogSeam &SaveDialogHook() {
    static SaveDialogSeam seam;
    return seam;
}
ChartDefaultsSeam &ChartDefaultsHook() {
    static ChartDefaultsSeam seam;
    return seam;
}
QueryItemFactorySeam &QueryItemFactoryHook() {
    static QueryItemFactorySeam seam;
    return seam;
}
ReportItemFactorySeam &ReportItemFactoryHook() {
    static ReportItemFactorySeam seam;
    return seam;
}

void RefuseMissingPart(const wchar_t *what) {
    CString text;
    AfxFormatString1(text, IDS_PART_NOT_INSTALLED, what);
    AfxMessageBox(text, MB_OK | MB_ICONSTOP);
}

} // namespace deskpanes
