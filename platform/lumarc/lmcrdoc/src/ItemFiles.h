// The item files of lmcrdoc (".rft" report formats, ".rpt" reports): a short header followed by
// the object in its stored form. Writing goes through a temporary file in the target's folder
// that is renamed into place, so a failed write never leaves a partial file; reading refuses a
// file that is too big, of another kind or version, or damaged, before any object is handed out.
#pragma once

#include <AdCharset.h>
#include <afx.h>

#include <cstddef>

namespace lumarc::crdoc {

// What tells one kind of item file from another.
struct ItemFileKind {
    const char *magic;   // 8 bytes
    size_t maxBodySize;  // the largest object form a file of this kind may carry
    CRuntimeClass *type; // the class (or base class) of the object it holds
};

extern const ItemFileKind kReportFormatFile;
extern const ItemFileKind kReportFile;

// Writes `object` with its strings in `charset`; throws CFileException* when the file cannot be
// written (the target is then as it was) and CArchiveException* when the object is too big.
void WriteItemFile(const wchar_t *path, const ItemFileKind &kind, const CObject &object,
                   const AdCharset &charset);
// A new object read from the file; throws CFileException* when it cannot be read and
// CArchiveException* (naming the file) when it is not a sound file of this kind.
CObject *ReadItemFile(const wchar_t *path, const ItemFileKind &kind);

} // namespace lumarc::crdoc
