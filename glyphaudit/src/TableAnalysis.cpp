// glyphaudit's table analysis: the scan over the chosen tables, the filtering of its findings,
// the counts and the console summaries.
#include "RepairUtil.h"

#include "DottedNames.h"
#include "Messages.h"

#include <AdActionDef.h>
#include <AdCodePage.h>
#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMbcsString.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdNumberText.h>
#include <AdSchema.h>
#include <AdStringList.h>
#include <AdStringUtil.h>
#include <AdUserDataFunctions.h>
#include <PdScript.h>
#include <lmstreams.h>

#include <set>

namespace {

CString Count(long n) { return AdStr(n); }

// A key seen for the first time starts at zero, since the map's index operator creates the entry.
void AddCount(std::map<CString, long> &map, const CString &key, long n) { map[key] += n; }

// The map already has an order of its own, but the listings need one whose case handling the
// caller chooses, so the keys are copied out and sorted again. Earlier contents of keys are
// discarded.
void SortedKeys(const std::map<CString, long> &map, CStringArray &keys, int caseSensitive) {
    keys.RemoveAll();
    for (const auto &entry : map)
        keys.Add(entry.first);
    AdSortStrings(keys, caseSensitive, 1, 0);
}

} // namespace

const CString &RepairUtil::MastershipColumn() {
    // The string resource is read once, on the first call, and the returned reference stays valid
    // until the program ends.
    static const CString column = AdGetStringResource(AD_STRING_MASTERSHIP_COLUMN);
    return column;
}

const CString &RepairUtil::StateColumn() {
    static const CString column = AdGetStringResource(AD_STRING_STATE_COLUMN);
    return column;
}

// Returns 1 if the named site is unknown, before any table is scanned, and 0 otherwise, whether or
// not bad values were found.
int RepairUtil::AnalyzeTables(PdDatabase *&connection) {
    GetTableKeys(m_session, m_tableKeys);
    CStringArray extraColumns;
    // The mapping methods look for these four among the key columns of a finding: the first two
    // give the replica and state of a row, the last two the list and member that
    // DescribeListMember names.
    extraColumns.Add(MastershipColumn());
    extraColumns.Add(StateColumn());
    extraColumns.Add(L"listdef_id");
    extraColumns.Add(L"member");

    PdScript script(connection, get_lmcin(), get_lmcout(), 0, nullptr);
    CMapStringToString filterMap;
    if (!m_masterSite.IsEmpty()) {
        m_masterReplica = m_session->LookupReplicaByName(m_masterSite, 1, 0);
        if (!m_masterReplica) {
            RUPrint(28033, {{L"_SITE_", m_masterSite}});
            return 1;
        }
        // The scan gets the replica's id as a filter on the mastership column. Rows mastered
        // through another record, such as multiline texts and links, are judged later by
        // IsMasteredElsewhere, which needs m_masterReplica to be set.
        filterMap.SetAt(MastershipColumn(), AdStr(m_masterReplica->GetDbId()));
        RUPrint(28034, {{L"_SITE_", m_masterSite}});
    }
    PdValidationDesc result;
    script.ValidateCodePageX(m_codePage, m_tableNames.IsEmpty() ? 1 : 0, m_tableKeys, extraColumns,
                             m_tableNames, filterMap, result);
    ProcessInvalidRows(result.GetRowColumnDescs());
    // Reset only after the findings are processed, because IsMasteredElsewhere treats a null
    // replica as "no filter".
    m_masterReplica = nullptr;
    return 0;
}

// Works in two passes, since the second relies on the first: filtering fills the name maps and
// removes the columns for which DescribeObject would fail its check. Findings are removed from the
// caller's array itself. Both passes compare a finding only with the one before it, so the
// findings of a row must be adjacent.
void RepairUtil::ProcessInvalidRows(PdRowColumnDescArray &findings) {
    std::map<char16_t, long> rowsPerSymbol;
    std::map<char16_t, long> totalPerSymbol;
    std::set<char16_t> rowSymbols;

    // Step A: drop the findings of rows mastered elsewhere and of platform columns; count the
    // symbols of what stays.
    if (findings.GetSize() > 0) {
        long previousRow = findings[0].m_RowNumber;
        CString previousTable = findings[0].m_TableName;
        bool dropRow = false;
        for (INT_PTR i = 0; i < findings.GetSize();) {
            const PdRowColumnDesc &col = findings[i];
            // A row is the same row only within the same table.
            bool sameRow = col.m_RowNumber == previousRow && col.m_TableName == previousTable;
            if (!sameRow) {
                // The set holds each symbol once per row, while the totals add up occurrences. If
                // a symbol occurs twice in one column and once in another column of the same row,
                // its total rises by 3 but its row count by 1.
                for (char16_t unit : rowSymbols)
                    ++rowsPerSymbol[unit];
                rowSymbols.clear();
            }
            bool drop;
            // Mastership belongs to the whole row, so once it drops a row the other findings of
            // that row go without another lookup. A non-field column drops only its own finding,
            // which is why dropRow does not record that case.
            if (dropRow && sameRow) {
                drop = true;
            } else {
                dropRow = IsMasteredElsewhere(col);
                drop = dropRow || IsNonFieldColumn(col);
            }
            // These are copied before RemoveAt, because col refers into the array and no longer
            // denotes this finding after the removal.
            previousRow = col.m_RowNumber;
            previousTable = col.m_TableName;
            if (drop) {
                // The next finding moves into position i, so the index must not advance here.
                findings.RemoveAt(i);
                continue;
            }
            for (const auto &count : col.m_CharCounts) {
                totalPerSymbol[count.first] += count.second;
                rowSymbols.insert(count.first);
            }
            ++i;
        }
        // The loop adds a row's symbols only when the next row begins, so the last row has to be
        // added here.
        for (char16_t unit : rowSymbols)
            ++rowsPerSymbol[unit];
    }

    // Also reached when findings existed but all of them were filtered out.
    if (findings.GetSize() == 0) {
        RUPrint(28038, {{L"_CP_", AdStr(static_cast<unsigned long>(m_codePage))}});
        return;
    }

    // Step B: map, count and report what remains.
    std::map<CString, long> perColumn, perObject, rowsPerTable, perRecordState;
    CString currentTable;
    long previousRow = -1;
    for (INT_PTR i = 0; i < findings.GetSize(); ++i) {
        const PdRowColumnDesc &col = findings[i];
        CString table = RUGetLastDotName(col.m_TableName);
        // Row numbers can repeat between tables. Without the reset, row 4 of one table followed by
        // row 4 of the next would be counted as a single row.
        if (table != currentTable)
            previousRow = -1;
        currentTable = table;

        AdReplica *replica = GetRowMasteringReplica(col);
        long recordDbId = 0;
        AdStateDef *state = GetRowState(col, recordDbId);
        AdSchemaRev *schemaRev = GetRowSchemaRev(col);

        // Leaves out keys that the report receives in another form. The state column is hidden
        // only if it resolved to a state; otherwise its raw value stays visible among the keys.
        CStringArray hidden;
        hidden.Add(MastershipColumn());
        if (RUIsTableNamed(col, L"list_member")) {
            hidden.Add(L"listdef_id");
            hidden.Add(L"member");
        }
        if (state)
            hidden.Add(StateColumn());
        RUKeyMap keys;
        for (INT_PTR k = 0; k < col.m_KeyColumnNames.GetSize(); ++k) {
            if (AdIsStringInArrayNoCase(col.m_KeyColumnNames[k], hidden))
                continue;
            CString name = RUToUpper(col.m_KeyColumnNames[k]);
            CString value = k < col.m_KeyValues.GetSize() ? col.m_KeyValues[k] : CString();
            bool replaced = false;
            // A repeated column name, compared in upper case, keeps its first position but takes
            // the last value.
            for (auto &key : keys) {
                if (key.first == name) {
                    key.second = value;
                    replaced = true;
                }
            }
            if (!replaced)
                keys.emplace_back(name, value);
        }

        CString site = replica ? replica->GetName() : CString();
        CString objectKey = DescribeObject(col).GetText();
        CString stateName, recordId;
        if (state) {
            stateName = state->GetName();
            AdEntityPtr record = GetEntityById(m_session, state->GetEntityDef(), recordDbId);
            if (record != nullptr)
                recordId = record->GetName();
        }
        CString columnPath = RUCoreMessageText(
            28032, {{L"_ENTNAME_", table}, {L"_FIELDNAME_", col.m_ColumnName}}, 0, __LINE__);
        AddCount(perColumn, columnPath, 1);
        if (!objectKey.IsEmpty())
            AddCount(perObject, objectKey, 1);

        m_currentRowIdentity = RURowIdentity(col);
        AddToReportTree(RUToUpper(table), keys, site, schemaRev, stateName,
                        RUToUpper(col.m_ColumnName), objectKey, recordId, col.m_BadCharsText);

        // Only the first finding of a row gets here, so a row with three bad columns adds 3 to the
        // column counts but 1 to its table.
        if (col.m_RowNumber != previousRow) {
            previousRow = col.m_RowNumber;
            AddCount(rowsPerTable, table, 1);
            if (state)
                AddCount(perRecordState,
                         state->GetEntityDef()->GetName() + L"." + AdStr(recordDbId) + L"." +
                             state->GetName(),
                         1);
        }
    }
    WriteReport();
    PrintTableSummary(rowsPerTable);
    PrintSymbolSummary(rowsPerSymbol, totalPerSymbol);
    PrintColumnSummary(perColumn);
    PrintObjectSummary(perObject);
    PrintStateSummary(perRecordState);
}

void RepairUtil::PrintTableSummary(const std::map<CString, long> &rowsPerTable) {
    RUPrint(28035);
    CStringArray tables;
    SortedKeys(rowsPerTable, tables, 0);
    for (INT_PTR i = 0; i < tables.GetSize(); ++i) {
        CString entName, entText;
        // A table without a record type is still listed, with the definition text left empty.
        if (m_EntityNameMap.GetDefExists(RUToUpper(tables[i]), entName) == RUDbToDefMap::defExists)
            entText = RUCoreMessageText(28037, {{L"_ENTDEF_", entName}}, 3, __LINE__);
        RUPrint(28036, {{L"_TABLE_", RUToUpper(tables[i])},
                        {L"_ENTDEF_", entText},
                        {L"_COUNT_", Count(rowsPerTable.at(tables[i]))}});
    }
}

void RepairUtil::PrintSymbolSummary(const std::map<char16_t, long> &rowsPerSymbol,
                                    const std::map<char16_t, long> &totalPerSymbol) {
    if (rowsPerSymbol.empty())
        return;
    RUPrint(28025);
    AdCodePage client = AdCodePage::ClientCodePage();
    for (const auto &entry : rowsPerSymbol) {
        char16_t unit = entry.first;
        // These two code units are counted like the others but not listed.
        if (unit == 0x0000 || unit == 0xFFFF)
            continue;
        // The unit goes to the client code page and back, so the console shows the symbol as that
        // code page can represent it. The hexadecimal code beside it still identifies the
        // original: U+00E9 is printed as 00e9.
        AdMbcsString bytes;
        client.UnicodeToCodePageSafe(&unit, 1, bytes, nullptr);
        CString symbol;
        bytes.cvtToTchar(symbol, 0);
        CString hex;
        hex.Format(L"%04x", static_cast<unsigned>(unit));
        auto total = totalPerSymbol.find(unit);
        RUPrint(28026, {{L"_ARG1_", hex},
                        {L"_ARG2_", symbol},
                        {L"_ARG3_", Count(total == totalPerSymbol.end() ? 0 : total->second)},
                        {L"_ARG4_", Count(entry.second)}});
    }
}

void RepairUtil::PrintColumnSummary(const std::map<CString, long> &perColumn) {
    if (perColumn.empty())
        return;
    CStringArray paths;
    SortedKeys(perColumn, paths, 0);
    RUPrint(28039);
    for (INT_PTR i = 0; i < paths.GetSize(); ++i) {
        const CString &path = paths[i];
        // The path is split from the right, so index 0 is the column and index 1 the table. This
        // relies on message 28032 joining the two names with a dot.
        CString tablePart = RUGetIndexedDotNameReverse(path, 1);
        CString columnPart = RUGetIndexedDotNameReverse(path, 0);
        CString entName, fieldDefName, fieldPath;
        if (m_EntityNameMap.GetDefExists(RUToUpper(tablePart), entName) ==
            RUDbToDefMap::defExists) {
            // Holds because columns without a field were removed from mapped tables before
            // anything was counted.
            RU_CHECK_TEXT(
                m_FieldNameMap.GetDefExists(RUDbToDefMap::ColumnKey(tablePart, columnPart),
                                            fieldDefName) == RUDbToDefMap::defExists,
                L"m_FieldNameMap. GetDefExists(RUGetIndexedDotNameReverse(fieldPath,0), "
                L"fieldDefName) == RUDbToDefMap::defExists");
            fieldPath = RUCoreMessageText(
                28032, {{L"_ENTNAME_", entName}, {L"_FIELDNAME_", fieldDefName}}, 0, __LINE__);
        }
        if (fieldPath.IsEmpty())
            RUPrint(28050,
                    {{L"_COLPATH_", RUToUpper(path)}, {L"_COUNT_", Count(perColumn.at(path))}});
        else
            RUPrint(28040, {{L"_COLPATH_", RUToUpper(path)},
                            {L"_FIELDPATH_", fieldPath},
                            {L"_COUNT_", Count(perColumn.at(path))}});
    }
}

void RepairUtil::PrintObjectSummary(const std::map<CString, long> &perObject) {
    if (perObject.empty())
        return;
    CStringArray keys;
    SortedKeys(perObject, keys, 0);
    RUPrint(28101);
    for (INT_PTR i = 0; i < keys.GetSize(); ++i) {
        // The map key is the text form of a description, and building an RUObjectDesc from it
        // gives back the separate name and type.
        RUObjectDesc desc(keys[i]);
        RUPrint(28040, {{L"_COLPATH_", desc.GetObjectName()},
                        {L"_FIELDPATH_", desc.GetObjectType()},
                        {L"_COUNT_", Count(perObject.at(keys[i]))}});
    }
}

void RepairUtil::PrintStateSummary(const std::map<CString, long> &perRecordState) {
    if (perRecordState.empty())
        return;
    std::map<CString, long> perTypeState;
    // Adds 1 per map entry and ignores the stored row count, so the summary counts records and not
    // rows. "Defect.7.Open" with 3 rows and "Defect.9.Open" with 1 row give "Defect.Open" a count
    // of 2.
    for (const auto &entry : perRecordState)
        AddCount(perTypeState,
                 RUGetIndexedDotName(entry.first, 0) + L"." + RUGetIndexedDotName(entry.first, 2),
                 1);
    CStringArray keys;
    SortedKeys(perTypeState, keys, 1);
    RUPrint(28041);
    for (INT_PTR i = 0; i < keys.GetSize(); ++i)
        RUPrint(28042, {{L"_COUNT_", Count(perTypeState.at(keys[i]))},
                        {L"_ENTDEF_", RUGetIndexedDotNameReverse(keys[i], 1)},
                        {L"_STATE_", RUGetIndexedDotNameReverse(keys[i], 0)}});
}
