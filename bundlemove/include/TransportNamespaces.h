// The XML namespaces of the transport formats: the workspace namespace (shared with the desktop
// client's folder-permissions report, which must use these constants unchanged) and the record
// namespace. Plain constants with no dependency, so any component may include this header.
#pragma once

namespace lumarc::transport {

// The host part is chosen once for the whole system.
inline constexpr wchar_t kWorkspaceNamespaceUri[] =
    L"http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Workspace/7.0";
inline constexpr wchar_t kWorkspacePrefix[] = L"lmw";
inline constexpr wchar_t kRecordNamespaceUri[] =
    L"http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Record/7.0";
inline constexpr wchar_t kRecordPrefix[] = L"lmr";

} // namespace lumarc::transport
