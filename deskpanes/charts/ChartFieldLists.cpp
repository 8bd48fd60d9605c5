// The chart parameter pages' field and word lists (ChartFieldLists.h).
#include "ChartFieldLists.h"

#include "DeskpanesReport.h"
#include "DeskpanesState.h"

#include <AdArchive.h>
#include <AdBucket.h>
#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdEnumText.h>
#include <AdFieldDef.h>
#include <AdRegistryCache.h>

#include <algorithm>
#include <vector>

namespace deskpanes {
namespace {

// The text of the selected entry ("" when none), noted before a list is refilled.
CString SelectedText(CComboBox *list) {
    CString text;
    const int selected = list->GetCurSel();
    // CB_ERR is not a position GetLBText can read, so with nothing selected the text stays empty.
    if (selected != CB_ERR)
        list->GetLBText(selected, text);
    return text;
}

// The cast checks nothing, so `id` must name a combo box. A null page or an absent control gives
// null, and both fill functions below then return without doing anything.
CComboBox *ComboOf(CWnd *page, UINT id) {
    return page != nullptr ? static_cast<CComboBox *>(page->GetDlgItem(static_cast<int>(id)))
                           : nullptr;
}

// Field kinds a chart cannot group or count by: long texts, reference lists and attachments.
bool IsOfferedFieldType(AdFieldType_t type) {
    return type != AD_FIELD_MULTILINE_TEXT && type != AD_FIELD_REFERENCE_LIST &&
           type != AD_FIELD_ATTACHMENTS;
}

// Makes the drop-down wide enough for the widest entry in the list's own font.
void FitDroppedWidth(CComboBox *list) {
    CClientDC dc(list);
    // A fresh client DC carries the system font, so the list's own font has to be selected before
    // measuring. WM_GETFONT answers null when the control uses the system font, and the DC is then
    // left as it is.
    HFONT font = reinterpret_cast<HFONT>(list->SendMessage(WM_GETFONT));
    HGDIOBJ previous = font != nullptr ? ::SelectObject(dc.GetSafeHdc(), font) : nullptr;
    int widest = 0;
    CString text;
    for (int index = 0; index < list->GetCount(); ++index) {
        list->GetLBText(index, text);
        widest = std::max(widest, static_cast<int>(dc.GetTextExtent(text).cx));
    }
    // The average character width is read while the list's font is still selected; after the
    // restore below it would describe another font.
    TEXTMETRIC metrics{};
    dc.GetTextMetrics(&metrics);
    if (previous != nullptr)
        ::SelectObject(dc.GetSafeHdc(), previous);
    // Room for one spare character, the scroll bar and both edges. With a widest text of 180, an
    // average character of 6, a scroll bar of 17 and edges of 2, the width is 180 + 6 + 17 + 2 * 2
    // = 207.
    widest += metrics.tmAveCharWidth + ::GetSystemMetrics(SM_CXVSCROLL) +
              2 * ::GetSystemMetrics(SM_CXEDGE);
    list->SetDroppedWidth(static_cast<UINT>(widest));
}

} // namespace

// Compares entry by entry because the combo box's own exact search ignores case. The first match
// wins when a text occurs twice, and an empty list gives CB_ERR.
int FindListEntry(CComboBox *list, const wchar_t *text) {
    CString entry;
    for (int index = 0; index < list->GetCount(); ++index) {
        list->GetLBText(index, entry);
        if (entry == text)
            return index;
    }
    return CB_ERR;
}

void RemoveListEntry(CComboBox *list, const wchar_t *text) {
    const int index = FindListEntry(list, text);
    if (index != CB_ERR)
        list->DeleteString(static_cast<UINT>(index));
}

int SelectListEntry(CComboBox *list, const wchar_t *text, BOOL addWhenMissing) {
    int index = FindListEntry(list, text);
    int added = 0;
    if (index == CB_ERR && addWhenMissing) {
        // AddString answers the position the entry really got, which in a sorted list need not be
        // the end, so that position is the one selected. Its failures are negative, hence the
        // tests for `index >= 0`.
        index = list->AddString(text);
        added = index >= 0 ? 1 : 0;
    }
    if (index >= 0)
        list->SetCurSel(index);
    return added;
}

int ChartFieldPathLevel() {
    // AdRegistryCache keeps the first read for the rest of the process, so the setting read at
    // the first full fill stays in force.
    constexpr int kDefaultLevel = 2;
    DWORD level = 0;
    if (!AdRegistryCache::GetValue(AdRegistry::Key_Core, L"MaxChartFieldPathLevel", level) ||
        level == 0)
        return kDefaultLevel;
    // The bound is applied while the value is still unsigned: 9 becomes 5, and 0xFFFFFFFF becomes
    // 5 too instead of turning negative in the cast.
    return static_cast<int>(std::min<DWORD>(level, kMaxChartFieldPathLevel));
}

void FillWordList(CWnd *page, UINT id, const CString *words, int withBlank) {
    CComboBox *list = ComboOf(page, id);
    if (list == nullptr)
        return;
    list->ResetContent();
    if (withBlank)
        list->AddString(L"");
    // The word array must end with an empty string, since nothing else stops this loop. A null
    // array adds no words.
    for (const CString *word = words; word != nullptr && !word->IsEmpty(); ++word)
        list->AddString(*word);
    list->SetCurSel(-1);
}

void FillAggregateList(CWnd *page, UINT id,
                       const CArray<AdDbAggregate_t, AdDbAggregate_t> &values) {
    CComboBox *list = ComboOf(page, id);
    if (list == nullptr)
        return;
    list->ResetContent();
    for (INT_PTR index = 0; index < values.GetSize(); ++index) {
        // A value that has no word comes back as an empty text and is skipped, so the list can
        // hold fewer entries than `values`.
        const CString word =
            AdEnumToString(AggregateWords(), values[index], AD_AGGREGATE_COUNT, AD_AGGREGATE_MAX);
        if (!word.IsEmpty())
            list->AddString(word);
    }
    list->SetCurSel(-1);
}

// `names` is left as it was when there is no session, record type, favourites item or data, so the
// caller should pass an empty array.
void ReadFavoriteFieldNames(AdSessionPtr session, AdEntityDef *entityDef, CStringArray &names) {
    if (!session || entityDef == nullptr)
        return;
    // The person's chart fields of a record type: the record-type setting item of subtype 2.
    constexpr int kChartFieldFavorites = 2;
    DeskpanesSilent<int>([&] {
        AdBucketPtr item = AdBucketMgr(session).GetFavoritesBucket(
            entityDef, session->GetSessionUserId(), kChartFieldFavorites);
        if (!item)
            return 0;
        const long size = item->GetDataSize();
        if (size <= 0 || item->GetData() == nullptr)
            return 0;
        // A zeroed copy a little longer than the block, so a reader running past a damaged
        // block's end meets zeros rather than foreign memory.
        std::vector<BYTE> copy(static_cast<size_t>(size) + 4, 0);
        std::copy_n(static_cast<const BYTE *>(item->GetData()), size, copy.begin());
        // The memory file reads straight from `copy` and does not own it, so the vector is
        // declared first and outlives both the file and the archive.
        CMemFile memory(copy.data(), static_cast<UINT>(size));
        CMbcsArchive archive(&memory, CArchive::load, 4096, session->GetDataCharset());
        names.Serialize(archive);
        archive.Close();
        return 1;
    });
}

int AddFavoriteFields(CComboBox *list, AdEntityDef *entityDef, const CStringArray &names) {
    const CString selected = SelectedText(list);
    list->ResetContent();
    int added = 0;
    // Each name is looked up in a DeskpanesReported call of its own and contributes 0 or 1. A name
    // that no longer leads to a field path, or to one a query cannot use, is left out.
    for (INT_PTR index = 0; entityDef != nullptr && index < names.GetSize(); ++index) {
        added += DeskpanesReported<int>([&] {
            AdFieldPath *path = entityDef->GetFieldPath(names[index], 0);
            if (path == nullptr || !AdIsFieldPathLegalForQuery(path))
                return 0;
            return list->AddString(path->GetName()) >= 0 ? 1 : 0;
        });
    }
    // The earlier selection is put back even when it is not a favourite, and the returned count
    // includes it if it had to be added.
    if (!selected.IsEmpty())
        added += SelectListEntry(list, selected, TRUE);
    return added;
}

int AddFieldPathAndBelow(CComboBox *list, AdFieldPath *path, int depth, int limit) {
    if (path == nullptr)
        return 0;
    int added = 0;
    // A path below a reference is offered only when a query can use it too (a query joins
    // through single references only); the walk goes on below it either way.
    AdFieldDef *field = path->GetFieldDef();
    if (field != nullptr && IsOfferedFieldType(field->GetFieldType()) &&
        AdIsFieldPathLegalForQuery(path))
        added += list->AddString(path->GetName()) >= 0 ? 1 : 0;
    // The test comes after the path itself was added, so the deepest entries lie at `limit` + 1.
    // With a limit of 2, an own field is at depth 1, its sub-paths at 2 and theirs at 3, where 3 >
    // 2 ends the walk: two reference steps below the record type.
    if (depth > limit)
        return added;
    AdFieldPathSetPtr below = path->GetSubPaths(1);
    for (int index = 0; below && index < below->GetLength(); ++index)
        added += AddFieldPathAndBelow(list, below->GetItem(index), depth + 1, limit);
    return added;
}

int AddAllChartFields(CComboBox *list, AdEntityDef *entityDef) {
    if (entityDef == nullptr)
        return 0;
    // Noted before the reset, which would lose it. When called from FillChartFieldList, this is
    // the selection AddFavoriteFields has just put back.
    const CString selected = SelectedText(list);
    list->ResetContent();
    const int limit = ChartFieldPathLevel();
    int added = 0;
    AdFieldPathSetPtr own = entityDef->GetLocalFieldPaths(1, 0);
    for (int index = 0; own && index < own->GetLength(); ++index) {
        AdFieldPath *path = own->GetItem(index);
        // An own field that a query cannot use is dropped with everything below it, unlike the
        // deeper paths, which are still walked through when they are not offered themselves.
        if (path != nullptr && AdIsFieldPathLegalForQuery(path))
            added += AddFieldPathAndBelow(list, path, 1, limit);
    }
    // Record types that are not state-based are offered the record id as well, unless the walk
    // already added it.
    if (entityDef->GetType() != AD_STATE_BASED_TYPE && FindListEntry(list, L"dbid") == CB_ERR)
        added += list->AddString(L"dbid") >= 0 ? 1 : 0;
    FitDroppedWidth(list);
    // Unlike the favourites, the full list does not take in a missing text: a selection that is
    // not among the entries is lost.
    if (!selected.IsEmpty())
        SelectListEntry(list, selected, FALSE);
    return added;
}

int AddQueryFieldPaths(CComboBox *list, AdQueryDefPtr source) {
    const CString selected = SelectedText(list);
    list->ResetContent();
    if (!source)
        return 0;
    int added = 0;
    // Query columns are counted from 1, so the last position equals the field count.
    for (int position = 1; position <= source->GetFieldCount(); ++position) {
        AdQueryFieldDef *column = source->GetField(position);
        if (column != nullptr && column->GetFieldPath() != nullptr)
            added += list->AddString(column->GetFieldPath()->GetName()) >= 0 ? 1 : 0;
    }
    AdEntityDef *entityDef = source->LookupPrimaryEntity();
    // The reverse of the rule in AddAllChartFields: a state-based record type does not offer the
    // record id, even when the source query has it as a column. The count is lowered to match.
    if (entityDef != nullptr && entityDef->GetType() == AD_STATE_BASED_TYPE &&
        FindListEntry(list, L"dbid") != CB_ERR) {
        RemoveListEntry(list, L"dbid");
        --added;
    }
    if (!selected.IsEmpty())
        SelectListEntry(list, selected, FALSE);
    return added;
}

void CopySourceFilter(AdQueryDefPtr chart, AdQueryDefPtr source) {
    if (!chart || !source || source->GetTopFilterNode() == nullptr)
        return;
    AdFilterNode *copy = chart->CopyFilter(source->GetTopFilterNode(), 0);
    AdFieldFilter *trend = chart->GetTrendFilter();
    if (trend != nullptr) {
        // The trend filter is detached before the top is replaced, because the tree holding it is
        // about to give way to the copy. If it was the whole tree, the top is cleared as well.
        trend->SetParent(nullptr);
        if (chart->GetTopFilterNode() == trend)
            chart->SetTopFilterNode(nullptr);
    }
    chart->SetTopFilterNode(copy);
    if (trend == nullptr)
        return;
    // The copy replaced the tree that held the trend filter: hang it back in.
    AdFilterNode *top = copy;
    // Only an AND node can take the trend filter directly. For a source filter "A or B" and trend
    // T, hanging T under the OR would widen the result to "A or B or T"; a new AND above both
    // means "(A or B) and T". A single field filter has no operator to join by, so it gets the AND
    // too.
    if (top->IsKindOf(RUNTIME_CLASS(AdFieldFilter)) || top->GetBoolOp() != AD_BOOL_OP_AND) {
        top = chart->BuildFilter(nullptr, AD_BOOL_OP_AND, 0);
        copy->SetParent(top);
    }
    trend->SetParent(top);
    chart->SetTrendFilter(trend);
}

void FillChartFieldList(AdSessionPtr session, CComboBox *list, AdQueryDefPtr query, int showAll,
                        CButton *showAllBox, int useSource, AdQueryDefPtr source) {
    if (list == nullptr || !query)
        return;
    if (showAllBox != nullptr)
        showAllBox->EnableWindow(TRUE);
    AdEntityDef *entityDef = query->LookupPrimaryEntity();
    CStringArray favorites;
    ReadFavoriteFieldNames(session, entityDef, favorites);
    // The favourites are filled in even when another list follows, because their count decides
    // whether the box is of use and the refill carries the selection on. The later fills empty the
    // list again.
    const int favoriteCount = AddFavoriteFields(list, entityDef, favorites);
    const bool withSource = useSource && source;
    const bool noFavorites = favoriteCount == 0 && !withSource;
    if (noFavorites && showAllBox != nullptr)
        showAllBox->EnableWindow(FALSE);
    // Showing all wins over the source. With no favourites and no source the full list appears
    // whatever `showAll` says, which is why the box is disabled then; with a source but no
    // favourites the box stays enabled and the source's columns are listed.
    if (showAll || noFavorites)
        AddAllChartFields(list, entityDef);
    else if (withSource)
        AddQueryFieldPaths(list, source);
    // Otherwise the list holds the favourites already, with the selection kept.
}

} // namespace deskpanes
