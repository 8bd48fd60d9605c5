// The reporting helper of deskpanes (see DeskpanesReport.h).
#include "DeskpanesReport.h"

namespace deskpanes {

void ReportCaught(CException *caught, UINT fallback) {
    if (caught == nullptr)
        return;
    caught->ReportError(MB_OK, fallback);
    caught->Delete();
}

} // namespace deskpanes
