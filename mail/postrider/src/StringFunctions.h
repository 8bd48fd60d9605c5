// The small string functions the field parser and the request answers share: cutting a range
// out of a text and taking the last part of an item path. Positions are 1-based characters.
#pragma once

#include <string>

namespace postrider {

// Returns the `length` characters at `start` and removes them from `text`. A range outside
// the text raises 0x80040BBD and leaves `text` as it was.
std::wstring Extract(std::wstring &text, long start, long length);
void Remove(std::wstring &text, long start, long length);

// The part after the last "/" or "\" (empty when the path ends with one); the whole path
// when it holds neither.
std::wstring GetLeafName(const std::wstring &path);

} // namespace postrider
