// Reads the tests' environment switches when a test preloads this library into a program:
//   LUMARC_STORE_FAIL="Commit:2,SaveWork:1"  the Nth call of each named store operation fails
//   LUMARC_MAIL_FAIL="text"                  every mail delivery fails with this text
// The product itself never reads them, so an installed store or mailer cannot be made to fail
// by an environment variable.
#include "lumarc/inet/outbox.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/text.h"

#include <cstdlib>
#include <string>

namespace {

void ArmStoreFaults(const std::string &list) {
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string item = list.substr(start, end - start);
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            int nth = std::atoi(item.c_str() + colon + 1);
            if (nth > 0)
                lumarc::store::FailOnCall(item.substr(0, colon), nth);
        }
        start = end + 1;
    }
}

[[gnu::constructor]] void ReadSwitches() {
    if (const char *faults = std::getenv("LUMARC_STORE_FAIL"))
        ArmStoreFaults(faults);
    if (const char *failure = std::getenv("LUMARC_MAIL_FAIL"); failure && *failure)
        lumarc::inet::SetForcedDeliveryFailure(lumarc::text::FromUtf8(failure));
}

} // namespace
