// deskpanes' start-up as a host sees it: the hooks that join the library to a host's own MFC
// module state, and the library-wide values that live from load to unload.
#pragma once

#include "DeskpanesApi.h"

#include <afx.h>

struct AFX_MODULE_STATE;

// Adds one more CDynLinkLibrary of deskpanes to the module state current at the call, so that a
// host that is itself a regular MFC library finds deskpanes' classes and resources.
DESKPANES_API void DeskpanesInit();
// Remembers the given state for DESKPANESStateFixup, then does what DeskpanesInit does (on the
// state current at the call, not the given one).
DESKPANES_API void DESKPANESStateInit(AFX_MODULE_STATE *state);
// Gives a state without a resource handle the remembered state's handles and application name.
DESKPANES_API void DESKPANESStateFixup(AFX_MODULE_STATE *state);

namespace deskpanes {

// The chart word lists: arrays of texts ending with an empty text, the word of enumeration value 1
// first. They exist from load to unload; outside that, every accessor answers null.
DESKPANES_API CString *SortWords();         // Ascending, Descending
DESKPANES_API CString *XAxisSortWords();    // Ascending, Descending
DESKPANES_API CString *AggregateWords();    // Count, Sum, Average, Minimum, Maximum
DESKPANES_API CString *IntervalUnitWords(); // Day, Week, Month, Year
// The default file name of a whole-result export.
DESKPANES_API CString *ExportFileName();

// Replaces each word by its text in the library's string table where that text loads (the chart
// property sheet does this when it opens); a word whose text does not load keeps its value.
DESKPANES_API void LoadChartWords();

// The library's own module handle (its string table, dialog templates and menus).
DESKPANES_API HINSTANCE LibraryModule();

} // namespace deskpanes
