// How the query benchmarks read a result: as a grid shows it, every column's text of each row.
#pragma once

#include <AdResultSet.h>

namespace lumarc::bench {

// Reads an executed result set's rows as a grid shows them, every column's text, until `rows` were
// read (0: all); the number read.
inline long ReadRows(AdResultSetPtr &results, long rows) {
    long read = 0;
    int status = 0;
    CString text;
    for (results->MoveNext(status); status == 1; results->MoveNext(status)) {
        for (long column = 1; column <= results->GetColumnCount(); ++column)
            results->GetColumnText(column, text, 0);
        if (++read == rows)
            break;
    }
    return read;
}

} // namespace lumarc::bench
