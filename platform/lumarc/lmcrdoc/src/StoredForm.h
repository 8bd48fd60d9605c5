// The pieces of lmcrdoc's stored forms shared by its classes: the header check, bounded byte
// reads, and an object written to or read from a data block in a character set.
#pragma once

#include <AdCharset.h>
#include <afx.h>

#include <vector>

namespace lumarc::crdoc {

// Reads the magic and version; a form of another kind or of a later version is unreadable.
void ReadHeader(CArchive &archive, DWORD magic, WORD newestVersion);
[[noreturn]] void ThrowUnreadable(CArchive &archive);
// `size` bytes, read in pieces so that a damaged size meets the end of the data before it
// costs memory.
std::vector<BYTE> ReadBytes(CArchive &archive, DWORD size);

// The object in the framework's object form (class tag, then its Serialize), strings in the
// charset.
std::vector<BYTE> StoreObject(const CObject &object, const AdCharset &charset);
// A new object of `expected` (or a class derived from it) from such a block; throws
// CArchiveException* when the block holds anything else.
CObject *LoadObject(const void *data, size_t size, const AdCharset &charset,
                    CRuntimeClass *expected);

} // namespace lumarc::crdoc
