// A grid's list of row or column numbers as a vector, which GoogleTest compares and prints.
#pragma once

#include <lumarc/grid/range.h>

#include <vector>

inline std::vector<ROWCOL> Rows(CRowColArray &array) {
    std::vector<ROWCOL> rows;
    for (INT_PTR i = 0; i < array.GetSize(); ++i)
        rows.push_back(array[i]);
    return rows;
}
