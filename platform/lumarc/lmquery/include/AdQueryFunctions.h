// The free functions of lmquery and AdQueryMgr: making, copying and reading query definitions,
// and building result sets.
#pragma once

#include "AdResultSet.h"

#include <AdArchive.h>

// A new empty definition of a record type or family; `chart` 1 gives it a chart part.
AdQueryDefPtr BuildQueryDef(AdSessionPtr session, AdEntityDef *primary, int chart = 0);
// An independent deep copy.
AdQueryDefPtr CopyQueryDef(AdSessionPtr session, AdQueryDefPtr source);
// Overwrites dest's content with src's; dest keeps its identity.
void CopyExistingQueryDef(AdSessionPtr session, AdQueryDefPtr dest, AdQueryDefPtr source);
// The session keeps no hold of its definitions: each lives while a pointer to it does, so this
// only checks that the definition belongs to the session.
void UnbuildQueryDef(AdSessionPtr session, AdQueryDefPtr queryDef);
// A definition read from a ".qry" file (null when the file holds none); a file that is not one
// throws a KeMsgException.
AdQueryDefPtr OpenQueryDef(AdSessionPtr session, const wchar_t *path, int reserved1 = 0,
                           void *reserved2 = nullptr, int reserved3 = 1, void *reserved4 = nullptr);
// A definition read from a loading archive (null when the archive is empty).
AdQueryDefPtr OpenQueryDef(AdSessionPtr session, AdArchive &archive);

AdResultSetPtr BuildResultSet(AdSessionPtr session, AdQueryDefPtr queryDef);
void UnbuildResultSet(AdSessionPtr session, AdResultSetPtr resultSet);

class AdQueryMgr {
public:
    static AdQueryMgr *Get(AdSessionPtr session);
    explicit AdQueryMgr(AdSession *session) : m_session(session) {}

    AdQueryDefPtr BuildQueryDef(AdEntityDef *primary, int chart = 0);

private:
    AdSession *m_session;
};
