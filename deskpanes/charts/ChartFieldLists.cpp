// The chart parameter pages' field and word lists (ChartFieldLists.h).
#include "ChartFieldLists.h"

// PLACEHOLDER bodies until the distribution page lands.
namespace deskpanes {

void FillChartFieldList(AdSessionPtr, CComboBox *, AdQueryDefPtr, int, CButton *, int,
                        AdQueryDefPtr) {}
void FillWordList(CWnd *, UINT, const CString *, int) {}
void FillAggregateList(CWnd *, UINT, const CArray<AdDbAggregate_t, AdDbAggregate_t> &) {}
void ReadFavoriteFieldNames(AdSessionPtr, AdEntityDef *, CStringArray &) {}
int AddFavoriteFields(CComboBox *, AdEntityDef *, const CStringArray &) { return 0; }
int AddAllChartFields(CComboBox *, AdEntityDef *) { return 0; }
int AddQueryFieldPaths(CComboBox *, AdQueryDefPtr) { return 0; }

} // namespace deskpanes
