// The XML namespaces of the system's documents: the workspace namespace (the transport's
// workspace format and the desktop's folder-permissions report) and the record namespace (the
// transport's record format). Plain constants with no dependency, so any component may use them
// through the interface target lmxmlns; the host part of the URIs is chosen once for the whole
// system.
#pragma once

namespace lumarc::xmlns {

inline constexpr wchar_t kWorkspaceNamespaceUri[] =
    L"http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Workspace/7.0";
inline constexpr wchar_t kWorkspacePrefix[] = L"lmw";
inline constexpr wchar_t kRecordNamespaceUri[] =
    L"http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Record/7.0";
inline constexpr wchar_t kRecordPrefix[] = L"lmr";

} // namespace lumarc::xmlns
