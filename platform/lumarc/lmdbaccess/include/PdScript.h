// The code-page scan engine: walks the text values of chosen tables of a database and reports
// every value that holds characters a code page cannot represent, one PdRowColumnDesc each.
#pragma once

#include "PdRowColumnDesc.h"

#include <afx.h>

#include <iosfwd>

class PdDatabase;

class PdScript {
public:
    // `in` and `out` are the console streams of the caller. The scan reads nothing; with
    // `verbosity` > 0 it writes one progress line per table to `out`, with 0 nothing.
    // `reserved` must be null.
    PdScript(PdDatabase *database, std::wistream &in, std::wostream &out, int verbosity,
             void *reserved);
    ~PdScript();

    PdScript(const PdScript &) = delete;
    PdScript &operator=(const PdScript &) = delete;

    // Scans every table of the database (`allTables` nonzero) or the tables of `tableNames`
    // (names compare without case; a missing one throws PdException*), in that order, each
    // table's rows ordered by its key. Every TEXT value of every column is checked against the
    // valid set of code page `codePage` (AdCodePage; an unknown number throws KeMsgException*).
    //
    // `tableKeys` names each table's key columns, one entry per table, "table.col1,col2" (the
    // table is the part before the last dot); a table without an entry is keyed by its primary
    // key, else by "rowid". `extraColumns` are reported after the key columns of every table
    // that has them (compared without case; a column already among the keys is not repeated).
    // `filterMap` maps a column to a value: a table that has that column is scanned only in
    // rows where it equals the value (an integer text compares as a number).
    //
    // `result` is emptied and filled in scan order: within a row, in column order.
    // m_RowNumber counts the rows read by this scan from 1 across all tables, so it tells the
    // rows apart in the whole result. Gives the number of findings.
    int ValidateCodePageX(UINT codePage, int allTables, const CStringArray &tableKeys,
                          const CStringArray &extraColumns, const CStringArray &tableNames,
                          const CMapStringToString &filterMap, PdValidationDesc &result);

    // The entry of one table in the `tableKeys` form, and back; ParseTableKeys is false for a
    // text without a dot or without key columns.
    static CString FormatTableKeys(const CString &table, const CStringArray &keyColumns);
    static bool ParseTableKeys(const CString &entry, CString &table, CStringArray &keyColumns);

private:
    PdDatabase *m_database;
    std::wistream &m_in;
    std::wostream &m_out;
    int m_verbosity;
};
