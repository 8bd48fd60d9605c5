// The grammar of the fields part of a mail: "name: value" lines, braced multi-line blocks and
// free text for the record type's default field, read into an ordered list of field
// descriptions. The line reader is shared with the body conversion.
#pragma once

#include "FieldDescs.h"

#include <string>

namespace postrider {

// Reads the line that starts at `position` (1-based) and steps over exactly one break
// character, so a CR LF pair gives a line and then an empty one. False past the end.
bool ReadNextLine(long &position, const std::wstring &text, std::wstring &line);

// Raises 0x80040BBC from "Postrider.MessageHandler" with the line number in the description.
[[noreturn]] void RaiseFieldSyntaxError(const std::wstring &message, long line);

// The field assignments of `text`. `multiLine` tells whether the default field takes
// multi-line text. Raises the parser's error on a malformed text.
FieldDescs ParseFields(const std::wstring &text, bool multiLine, const std::wstring &defaultField);
void ParseFieldLines(const std::wstring &text, FieldDescs &fields, bool multiLine,
                     const std::wstring &defaultField);

} // namespace postrider
