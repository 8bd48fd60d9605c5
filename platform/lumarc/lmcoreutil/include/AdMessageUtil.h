// The platform's message helpers: failed consistency checks thrown as KeMsgException, completing
// and unwrapping messages, and the platform's own string resources.
#pragma once

#include "KeMessage.h"
#include "KeMsgException.h"

#include <afx.h>

// Numbers of the platform texts for a failed check and for a branch that must not be reached.
// Both texts take the placeholders %_expr_%, %_file_% and %_line_%.
int AdGetBadValue0MsgID();
int AdGetHitUnreachedMsgID();

// Throws message `number` with the parameters "_expr_" = condition, "_file_" = source and
// "_line_" = line, the source position set, type 3 (error) and destination 1.
[[noreturn]] void AdThrowMsgExcept(int number, const wchar_t *condition, const wchar_t *source,
                                   int line);
// Throws a copy of `message` with its source position set; its text, parameters, type and
// destination stay as the caller made them.
[[noreturn]] void AdThrowMsgExcept(const KeMessage &message, const wchar_t *condition,
                                   const wchar_t *source, int line);

// The full text of the exception's first message ("" when it has none); the exception is freed
// in every case.
CString AdExtractFirstMsgAndDeleteException(KeMsgException *exception);

// Completes a message built from Init, SetID and SetParam: loads the text of its number when it
// has none yet, and sets the source position (no expression), type and destination.
void AdFillCoreMessageInfo(KeMessage &message, const wchar_t *source, int line, KeMsgType type,
                           KeMsgDest dest);

// Numbers of the platform's string resources that name store columns.
constexpr UINT AD_STRING_STATE_COLUMN = 13002;
constexpr UINT AD_STRING_MASTERSHIP_COLUMN = 13508;

// A string of the platform libraries' own tables ("" when there is none). Deliverables' tables
// and localized libraries are not asked: these texts name store columns and must not change.
CString AdGetStringResource(UINT id);
