// The sorted made query the store benchmarks read (the defects' id, headline, description and
// severity) and the records they load for it, in one place: sorted_roads_bench reads the store
// mail_sort_store_bench keeps, and sorted_query_bench loads its scattered stores the same way, so
// the query, the headlines and the bound description field must not drift between them.
#pragma once

#include "lmmetadata.h"
#include "lmquery.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace lumarc::bench {

// Whether the made query shows the description (a multi-line text, kept in a side table) or only
// the record's own columns.
enum class Description { Shown, Left };

// The made query: id, headline, description, severity in that order, sorted ascending by
// `sortedBy` (nullptr: unsorted).
inline AdQueryDefPtr DefectsQuery(const AdSessionPtr &session, const wchar_t *sortedBy,
                                  Description description = Description::Shown) {
    AdEntityDef *defects = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defects, 0);
    for (const wchar_t *field : {L"id", L"headline", L"description", L"severity"}) {
        if (description == Description::Left && std::wstring(field) == L"description")
            continue;
        AdQueryFieldDef *made = query->BuildField(defects->GetFieldPath(field, 0), 0);
        if (sortedBy && std::wstring(field) == sortedBy)
            made->SetSortType(AD_SORT_ASC);
    }
    return query;
}

// The i-th loaded record's headline when headlines arrive in scattered order, as a team's do.
inline std::wstring ScatteredHeadline(long i) {
    return L"Made record " + std::to_wstring((i * 7919) % 1000003);
}

// The id of the description field (of the latest schema) in the store's file, the first value the
// made query binds; -1 when there is none.
inline long DescriptionFieldId(const std::filesystem::path &file) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    long id = -1;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT f.id FROM fielddef f JOIN entitydef e ON e.id = f.entitydef_id "
                           "WHERE e.name = 'Defect' AND f.name = 'description' ORDER BY "
                           "f.schema_rev DESC LIMIT 1",
                           -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        id = static_cast<long>(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return id;
}

} // namespace lumarc::bench
