// Where the grid kit keeps its defaults in the settings store: values of the registry store
// under HKEY_CURRENT_USER\<root>\<section>. The root defaults to
// "Software\Velmora Software\Lumarc\Grid Kit"; a host may choose its own.
#pragma once

#include <afxwin.h>

#include <map>

void AFXAPI GXSetProfileRoot(LPCTSTR root);
// The grid kit's own module, where its resources (dialog templates) live; a program makes it
// the current resource handle to load them.
HINSTANCE AFXAPI GXGetResourceHandle();
CString AFXAPI GXGetProfileRoot();

namespace lumarc::grid {

// Every value of the section (REG_SZ only); empty when the section does not exist.
std::map<CString, CString> ReadProfileSection(LPCTSTR section);
// Replaces the section's values by `values`, in one go per value.
void WriteProfileSection(LPCTSTR section, const std::map<CString, CString> &values);

} // namespace lumarc::grid
