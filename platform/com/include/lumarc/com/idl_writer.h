// IDL text of described interfaces and type libraries, in the layout the interface definition
// files of automation servers use.
#pragma once

#include "lumarc/com/type_description.h"

#include <string>

namespace lumarc::com {

// One interface: its attribute block and its members, one line each.
std::wstring WriteInterfaceIdl(const InterfaceDescription &interfaceDescription);
// The interfaces, then the library block with its imports, records and coclasses.
std::wstring WriteTypeLibraryIdl(const TypeLibraryDescription &library);

} // namespace lumarc::com
