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

} // namespace deskpanes
