// lmquery's failures: a KeMsgException with one of the messages of strings.tsv.
#pragma once

#include <afx.h>

#include <initializer_list>
#include <utility>

namespace lumarc::query {

enum Message : int {
    kUnknownText = 12600,
    kUnknownFieldPath = 12601,
    kDamagedData = 12602,
    kNotAQueryFile = 12603,
    kNotADate = 12604,
    kNoRecordType = 12605,
    kQueryFailed = 12606,
    kWrongValueCount = 12607,
    kCannotWrite = 12608,
    kNoSuchColumn = 12609,
    kOtherSession = 12610,
    kQueryStopped = 12611,
    kNotANumber = 12612,
    kNotADateFor = 12613,
    kNotPrompted = 12614,
    // What a stored definition cannot hold.
    kFilterTooDeep = 12615,
    kTooManyToStore = 12616,
    kQueryFileTooLarge = 12617,
    // Trend and aging queries.
    kTrendNeedsStates = 12625,
    kTrendNeedsStart = 12626,
    kTooManyPeriods = 12627,
    kNotAChart = 12628,
};

using Param = std::pair<const wchar_t *, CString>;

[[noreturn]] void Fail(Message number, std::initializer_list<Param> params = {});

} // namespace lumarc::query
