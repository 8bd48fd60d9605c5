// An IEnumVARIANT over copies of a list of values, as a collection's _NewEnum returns it.
#pragma once

#include "oleauto.h"

#include <vector>

namespace lumarc::com {

// The enumerator holds its own copies; clones share them and start at the clone's position.
HRESULT CreateVariantEnumerator(const std::vector<const VARIANT *> &items,
                                IEnumVARIANT **enumerator);

} // namespace lumarc::com
