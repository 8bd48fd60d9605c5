// Reading a run of bytes whose count an archive itself states (a string's length, say): the
// count comes from the file, so it is trusted no further than the bytes that really follow.
#pragma once

#include "lumarc/mfc/archive.h"

#include <vector>

namespace lumarc::mfc {

// The next `count` bytes of a loading archive, taken in pieces, so a count that a damaged or
// hostile file states costs no more memory than the file holds. Throws
// CArchiveException*(endOfFile) when fewer follow.
std::vector<BYTE> ReadCounted(CArchive &archive, size_t count);

} // namespace lumarc::mfc
