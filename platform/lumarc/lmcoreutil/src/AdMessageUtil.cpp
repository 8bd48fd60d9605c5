// The platform's message helpers, and the registration of lmcoreutil's own texts.
#include "AdMessageUtil.h"

#include "lumarc/PlatformMessages.h"

#include <string>

// Builds, completes and throws platform messages, and turns a caught message exception back into
// text. Both throwing forms record the caller's position and end in ThrowKeMsgException; the form
// that takes a number first fills in the parameters and the type itself. Texts are looked up by
// number, either to complete a message or to be returned as they are.
LUMARC_PLATFORM_MESSAGES()

namespace {

constexpr int kBadValueMessage = 12001;
constexpr int kHitUnreachedMessage = 12002;

const wchar_t *OrEmpty(const wchar_t *text) { return text ? text : L""; }

} // namespace

int AdGetBadValue0MsgID() { return kBadValueMessage; }

int AdGetHitUnreachedMsgID() { return kHitUnreachedMessage; }

void AdThrowMsgExcept(int number, const wchar_t *condition, const wchar_t *source, int line) {
    KeMessage message(number);
    // The text's placeholders take these values, while Source below records the position
    // separately.
    message.Param(L"_expr_", OrEmpty(condition))
        .Param(L"_file_", OrEmpty(source))
        .Param(L"_line_", std::to_wstring(line).c_str())
        .Source(source, condition, line)
        .Type(KE_MSG_TYPE_ERROR)
        .Dest(KE_MSG_DEST_USER);
    ThrowKeMsgException(message);
}

void AdThrowMsgExcept(const KeMessage &message, const wchar_t *condition, const wchar_t *source,
                      int line) {
    // The position goes into a copy, so the caller's message stays as it was.
    KeMessage copy(message);
    copy.Source(source, condition, line);
    ThrowKeMsgException(copy);
}

CString AdExtractFirstMsgAndDeleteException(KeMsgException *exception) {
    if (!exception)
        return CString();
    CString text;
    const ExcpMsg &messages = exception->GetExcpMsg();
    if (POSITION pos = messages.FirstPos())
        text = messages.GetAtPos(pos).FullMsg();
    // The caller gives up the exception here and must not use the pointer afterwards.
    exception->Delete();
    return text;
}

void AdFillCoreMessageInfo(KeMessage &message, const wchar_t *source, int line, KeMsgType type,
                           KeMsgDest dest) {
    // A text already set wins; the number is looked up only when there is none.
    if (message.Msg().IsEmpty()) {
        CString text;
        lumarc::msg::LoadMessageText(static_cast<UINT>(message.ID()), text);
        message.Msg(text);
    }
    message.Source(source, L"", line).Type(type).Dest(dest);
}

CString AdGetStringResource(UINT id) {
    CString text;
    lumarc::msg::FindPlatformMessage(id, text);
    return text;
}
