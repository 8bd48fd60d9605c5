// Loading records into AdEntity objects, shared by lmuserdata's entries.
#pragma once

#include "AdEntity.h"

namespace lumarc::userdata {

// The record of that dbid in the record type (or, for a family, in the member that holds it);
// null when there is none.
AdEntityPtr LoadRecord(AdSessionPtr session, long typeId, long dbid);

} // namespace lumarc::userdata
