// glyphaudit's message texts from its string table.
#include "Messages.h"

#include <AdMessageUtil.h>
#include <KeMessage.h>
#include <lmstreams.h>

// Builds message texts from a number and named parameters. RUMessageText makes the console form,
// which RUPrint writes out as it is; RUCoreMessageText fills a message step by step and adds
// source, line and type before taking the text.
CString RUMessageText(int id, RUParams params) {
    KeMessage message(id);
    for (const auto &param : params)
        message.SetParam(param.first, param.second);
    message.SetType(3);
    return message.GetFullMsg();
}

void RUPrint(int id, RUParams params) { get_lmcout() << RUMessageText(id, params); }

CString RUCoreMessageText(int id, RUParams params, int type, int line) {
    KeMessage message;
    message.Init();
    message.SetID(id);
    for (const auto &param : params)
        message.SetParam(param.first, param.second);
    AdFillCoreMessageInfo(message, L"repairutil", line, type, 1);
    return message.GetFullMsg();
}
