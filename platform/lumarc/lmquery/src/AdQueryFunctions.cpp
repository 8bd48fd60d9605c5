// lmquery's free functions and its per-session manager.
#include "AdQueryFunctions.h"

#include "QueryErrors.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/RowLimits.h"
#include "lumarc/store/Session.h"

namespace {

// The manager hangs on the session, so that Get gives the same object for the session's life.
struct QueryMgrExtension : lumarc::metadata::SessionExtension {
    explicit QueryMgrExtension(AdSession *session) : manager(session) {}
    AdQueryMgr manager;
};
const char kQueryMgrKey = 0;

void CheckSession(const AdSessionPtr &session, const AdQueryDefPtr &queryDef) {
    if (queryDef && queryDef->GetSession() != session)
        lumarc::query::Fail(lumarc::query::kOtherSession);
}

} // namespace

AdQueryDefPtr BuildQueryDef(AdSessionPtr session, AdEntityDef *primary, int chart) {
    if (!primary)
        lumarc::query::Fail(lumarc::query::kNoRecordType);
    return AdQueryDefPtr(new AdQueryDef(session, primary, chart));
}

AdQueryDefPtr CopyQueryDef(AdSessionPtr session, AdQueryDefPtr source) {
    if (!source)
        return nullptr;
    CheckSession(session, source);
    AdQueryDefPtr copy(new AdQueryDef(session, source->LookupPrimaryEntity(), 0));
    copy->CopyFrom(*source);
    return copy;
}

void CopyExistingQueryDef(AdSessionPtr session, AdQueryDefPtr dest, AdQueryDefPtr source) {
    if (!dest || !source)
        return;
    CheckSession(session, dest);
    CheckSession(session, source);
    dest->CopyFrom(*source);
}

void UnbuildQueryDef(AdSessionPtr session, AdQueryDefPtr queryDef) {
    CheckSession(session, queryDef);
}

AdResultSetPtr BuildResultSet(AdSessionPtr session, AdQueryDefPtr queryDef) {
    if (!queryDef)
        lumarc::query::Fail(lumarc::query::kNoRecordType);
    CheckSession(session, queryDef);
    AdResultSetPtr results(new AdResultSet(session, queryDef));
    // Every result set starts with the limits configured for its database. A session that has
    // logged off has none to give; its result set fails when it is run, as it always has.
    if (!session || !session->IsLoggedOn())
        return results;
    lumarc::store::RowLimits limits = AdStoreCall([&] {
        lumarc::store::Session &engine = lumarc::metadata::EngineOf(session.get());
        return engine.OnRepository() ? lumarc::store::RowLimits{}
                                     : lumarc::store::ConfiguredRowLimits(engine);
    });
    results->SetQueryLimit(AD_LIMIT_HARD, limits.hard);
    results->SetQueryLimit(AD_LIMIT_SOFT, limits.soft);
    return results;
}

void UnbuildResultSet(AdSessionPtr, AdResultSetPtr) {}

AdQueryMgr *AdQueryMgr::Get(AdSessionPtr session) {
    // The session's state lives behind the engine accessor; extensions are kept there.
    return &session->State()
                 .ExtensionOf<QueryMgrExtension>(
                     &kQueryMgrKey, [&] { return std::make_unique<QueryMgrExtension>(session.get()); })
                 .manager;
}

AdQueryDefPtr AdQueryMgr::BuildQueryDef(AdEntityDef *primary, int chart) {
    return ::BuildQueryDef(AdSessionPtr(m_session), primary, chart);
}
