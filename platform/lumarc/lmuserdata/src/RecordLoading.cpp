// Loading records into AdEntity objects.
#include "RecordLoading.h"

#include <AdSession.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/store/Record.h"

namespace lumarc::userdata {

// Loads one record by type id and dbid and hands it to a new AdEntity, which takes it over. An
// unknown type id is a failure, while a missing record gives null. For a family, the record's
// actual type is found first and must be among the family's members, since that member type is
// what Load is given.
AdEntityPtr LoadRecord(AdSessionPtr session, long typeId, long dbid) {
    store::Session &engine = metadata::EngineOf(session.get());
    const store::RecordTypeDef *type = engine.Model().FindTypeById(typeId);
    if (!type)
        store::Fail(store::msg::kUnknownRecordType, {{L"name", std::to_wstring(typeId)}});
    if (type->family) {
        const store::RecordTypeDef *member = store::FindTypeOfRecord(engine, dbid);
        bool inFamily = member && std::find(type->familyMembers.begin(), type->familyMembers.end(),
                                            member->id) != type->familyMembers.end();
        if (!inFamily)
            return AdEntityPtr();
        type = member;
    }
    std::unique_ptr<store::Record> record = store::Record::Load(engine, *type, dbid);
    if (!record)
        return AdEntityPtr();
    return AdEntityPtr(new AdEntity(session, std::move(record)));
}

} // namespace lumarc::userdata
