// How glyphaudit turns its string-table numbers into texts: console messages (type 3, written to
// the console stream) and description texts completed as core messages.
#pragma once

#include <afx.h>

#include <initializer_list>
#include <iosfwd>
#include <utility>

using RUParams = std::initializer_list<std::pair<const wchar_t *, CString>>;

// The full text of message `id` with its placeholders filled, built with type 3.
CString RUMessageText(int id, RUParams params = {});
// Writes that text to get_lmcout(); the texts carry their own line breaks.
void RUPrint(int id, RUParams params = {});
// A description text: an empty message given its number and parameters, completed with the
// source "repairutil", `line`, `type` and destination 1.
CString RUCoreMessageText(int id, RUParams params, int type, int line);

// The number of a check that failed, thrown as the platform's message exception.
#define RU_CHECK(cond)                                                                             \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L## #cond, L"repairutil", __LINE__);           \
    } while (0)
#define RU_CHECK_TEXT(cond, text)                                                                  \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), text, L"repairutil", __LINE__);                \
    } while (0)
#define RU_UNREACHED(text) AdThrowMsgExcept(AdGetHitUnreachedMsgID(), text, L"repairutil", __LINE__)
