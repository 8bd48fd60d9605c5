// What the three chart parameter pages share: the field lists (the person's favourite fields of
// the record type, every field down to a bounded depth of references, or the columns of the
// grid query a chart is made from) and the word lists of sorts, functions and interval units.
#pragma once

#include <AdQueryDef.h>
#include <AdSession.h>
#include <afxtempl.h>
#include <afxwin.h>

class AdEntityDef;
class AdFieldPath;

namespace deskpanes {

// Fills `list` with the fields the person may chart: the favourites, all fields (when
// `showAll`, or when there are no favourites and no source) or the source's columns (when
// `useSource`). `showAllBox` is enabled, or disabled when there is nothing else to show. The
// selected text is kept where it can be.
void FillChartFieldList(AdSessionPtr session, CComboBox *list, AdQueryDefPtr query, int showAll,
                        CButton *showAllBox, int useSource, AdQueryDefPtr source);
// Empties combo box `id` of `page`, adds a blank entry first when `withBlank`, then the words up
// to the list's empty end; nothing is selected.
void FillWordList(CWnd *page, UINT id, const CString *words, int withBlank);
// Empties combo box `id` of `page` and adds the word of each aggregate, in order.
void FillAggregateList(CWnd *page, UINT id, const CArray<AdDbAggregate_t, AdDbAggregate_t> &values);

// The steps of FillChartFieldList; each way of filling returns the number of entries added.
void ReadFavoriteFieldNames(AdSessionPtr session, AdEntityDef *entityDef, CStringArray &names);
int AddFavoriteFields(CComboBox *list, AdEntityDef *entityDef, const CStringArray &names);
int AddAllChartFields(CComboBox *list, AdEntityDef *entityDef);
int AddQueryFieldPaths(CComboBox *list, AdQueryDefPtr source);

// The recursive step of AddAllChartFields: adds `path` at `depth` (a record type's own fields are
// at 1), then the paths continuing it while `depth` is at most `limit`. A multi-line text, a
// reference list, attachments and any path a query cannot use are walked through, not offered.
int AddFieldPathAndBelow(CComboBox *list, AdFieldPath *path, int depth, int limit);
// How many reference steps below a record type's own fields the full list goes: the core
// setting "MaxChartFieldPathLevel" (read once per process by AdRegistryCache), 2 when absent or
// 0, never more than kMaxChartFieldPathLevel.
constexpr int kMaxChartFieldPathLevel = 5;
int ChartFieldPathLevel();
// The position of the entry whose text is exactly `text` (case counting), or CB_ERR.
int FindListEntry(CComboBox *list, const wchar_t *text);
// Removes the entry whose text is exactly `text`, when there is one.
void RemoveListEntry(CComboBox *list, const wchar_t *text);
// Selects the entry `text`; when it is missing and `addWhenMissing`, adds it first. Returns 1
// when an entry was added.
int SelectListEntry(CComboBox *list, const wchar_t *text, BOOL addWhenMissing);

// Copies the source query's filter tree into the chart query and makes the copy its top. A trend
// filter the chart query has stays in the tree (beside the copy, under an AND top) and stays the
// query's trend filter. Nothing changes when the source has no filter. Platform failures pass on.
void CopySourceFilter(AdQueryDefPtr chart, AdQueryDefPtr source);

} // namespace deskpanes
