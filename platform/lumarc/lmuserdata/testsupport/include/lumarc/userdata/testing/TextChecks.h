// Text helpers of the record-store tests: a CString as a trace label, and "does it contain".
#pragma once

#include "lumarc/metadata/testing/PlatformTestSupport.h"

#include <afxstr.h>

#include <string>

namespace lumarc::userdata::testing {

// ASCII text as a narrow string for SCOPED_TRACE and failure messages.
inline std::string Narrow(const CString &text) {
    std::wstring wide(text.GetString());
    return std::string(wide.begin(), wide.end());
}

using lumarc::metadata::testing::Contains;

} // namespace lumarc::userdata::testing
