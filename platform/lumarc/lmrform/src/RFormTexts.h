// lmrform's texts (strings.tsv beside this file) and the one way it raises a failure.
#pragma once

#include <afxstr.h>

#include <initializer_list>
#include <utility>

namespace lumarc::rform {

enum Text : unsigned {
    kNotALayout = 12800,
    kLayoutVersion = 12801,
    kLayoutTooLarge = 12802,
    kLayoutLine = 12803,
    kLayoutTooMany = 12804,
    kLayoutNotUtf8 = 12805,
    kNoSuchForm = 12806,
    kSaveCaption = 12810,
    kApplyCaption = 12811,
    kRevertCaption = 12812,
    kCloseCaption = 12813,
    kOpenReferenceCaption = 12814,
    kAskSaveChanges = 12815,
    kNoModifyAction = 12816,
    kSavedStatus = 12817,
    kRevertedStatus = 12818,
};

// The text of `id` as every module finds it.
CString LoadText(Text id);

using Param = std::pair<const wchar_t *, CString>;
// Throws a KeMsgException (type 3) with the message `id` and its parameters ("_name_" fills
// "%_name_%").
[[noreturn]] void Fail(Text id, std::initializer_list<Param> params = {});

} // namespace lumarc::rform
