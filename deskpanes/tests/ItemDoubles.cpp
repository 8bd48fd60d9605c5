// The recording item doubles (see ItemDoubles.h).
#include "ItemDoubles.h"

#include <string>

namespace deskpanes_test {

// One list serves the query and report doubles alike, so calls on different items keep their
// relative order.
std::vector<std::string> &ItemCalls() {
    static std::vector<std::string> calls;
    return calls;
}

namespace {
// The inner parentheses build a std::string first, because two character pointers cannot be added;
// Record("run", 1) stores "run 1".
void Record(const char *what, long a) { ItemCalls().push_back(what + (" " + std::to_string(a))); }
} // namespace

BOOL RecordingQueryItem::Run(long temporary, int, HWND) {
    Record("run", temporary);
    return TRUE;
}

// The new flag is cleared even when editAnswer is FALSE, so a refused edit also leaves the item no
// longer new.
BOOL RecordingQueryItem::Edit(unsigned value) {
    Record("edit", value);
    SetNew(0);
    return editAnswer;
}

BOOL RecordingQueryItem::Save(int saveAs) {
    Record("save", saveAs);
    return saveAnswer;
}

int RecordingQueryItem::Requery(int refresh, int refreshOnly) {
    ItemCalls().push_back("requery " + std::to_string(refresh) + " " + std::to_string(refreshOnly));
    return TRUE;
}

// Records the quiet argument, whereas the query double's Run records temporary.
BOOL RecordingReportItem::Run(long, int quiet, HWND) {
    Record("report run", quiet);
    return TRUE;
}

BOOL RecordingReportItem::Edit(unsigned value) {
    Record("report edit", value);
    return TRUE;
}

// Clearing the list here makes each scope start without the calls of an earlier one.
RecordingItemFactories::RecordingItemFactories()
    : m_queries(deskpanes::QueryItemFactoryHook(),
                [](AdQueryDefPtr query, const wchar_t *name, int temporary, unsigned long kind) {
                    return new RecordingQueryItem(query, name, temporary, kind);
                }),
      m_reports(deskpanes::ReportItemFactoryHook(),
                [](CCReport *report, const wchar_t *name, int temporary, int runtime) {
                    return new RecordingReportItem(report, name, temporary, runtime);
                }) {
    ItemCalls().clear();
}

} // namespace deskpanes_test
