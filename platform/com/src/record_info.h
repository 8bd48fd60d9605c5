// Record types of described type libraries, as IRecordInfo objects.
#pragma once

#include "lumarc/com/type_description.h"

namespace lumarc::com::detail {

// A record type laid out like a C++ struct of its fields in order. `owner` (AddRef'd for the
// object's lifetime) keeps the description alive.
HRESULT CreateRecordInfo(const RecordDescription &description, IUnknown *owner,
                         IRecordInfo **recordInfo);

} // namespace lumarc::com::detail
