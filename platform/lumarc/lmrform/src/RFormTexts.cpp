// lmrform's texts: they are platform messages, so they are found from whichever module shows a
// form sheet.
#include "RFormTexts.h"

#include <KeMessage.h>
#include <KeMsgException.h>
#include <lumarc/PlatformMessages.h>

LUMARC_PLATFORM_MESSAGES()

namespace lumarc::rform {

CString LoadText(Text id) {
    CString text;
    lumarc::msg::LoadMessageText(id, text);
    return text;
}

void Fail(Text id, std::initializer_list<Param> params) {
    KeMessage message(static_cast<int>(id));
    for (const Param &param : params)
        message.Param(param.first, param.second);
    message.Type(3);
    ThrowKeMsgException(message);
}

} // namespace lumarc::rform
