// Raising lmquery's failures.
#include "QueryErrors.h"

#include <KeMessage.h>
#include <KeMsgException.h>
#include <lumarc/PlatformMessages.h>

// lmquery's texts are platform messages, found from every module.
LUMARC_PLATFORM_MESSAGES()

namespace lumarc::query {

void Fail(Message number, std::initializer_list<Param> params) {
    KeMessage message(static_cast<int>(number));
    for (const Param &param : params)
        message.Param(param.first, param.second);
    message.Type(3);
    ThrowKeMsgException(message);
}

} // namespace lumarc::query
