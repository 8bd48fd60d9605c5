// How keyed collections compare their keys: the system's one definition of "without case".
#include "mail/keyed_collection.h"

#include "lumarc/text.h"

namespace lumarc::mail {

std::wstring CollectionKey(const std::wstring &key) { return lumarc::text::FoldCase(key); }

} // namespace lumarc::mail
