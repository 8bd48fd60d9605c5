// Reading the class registrations under HKCR.
#pragma once

#include "objbase.h"

#include <optional>
#include <string>

namespace lumarc::com::detail {

// The default value of HKCR\CLSID\{clsid}\InprocServer32: the server library's path.
std::optional<std::wstring> InprocServerPath(REFCLSID clsid);

} // namespace lumarc::com::detail
