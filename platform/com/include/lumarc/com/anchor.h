// The anchor class: a creatable in-process class that has no members and only keeps its
// library loaded while someone holds it. A server that must not run without the COM runtime
// and its registrations in place creates one at start-up and holds it until it unloads.
// Its library is "comanchor" beside platcom; register it with
// lumarc::com::RegisterServerLibrary(lumarc::com::PlatformLibraryPath(L"comanchor")).
#pragma once

#include "objbase.h"

extern "C" {
// ProgIDs "Lumarc.ComAnchor.1" and "Lumarc.ComAnchor".
extern const CLSID CLSID_LumarcComAnchor;
}
