// Reads the tests' environment switches when a test preloads this library into a program:
//   LUMARC_STORE_FAIL="Commit:2,SaveWork:1"  the Nth call of each named store operation fails
//   LUMARC_MAIL_FAIL="text"                  every mail delivery fails with this text
// The product itself never reads them, so an installed store or mailer cannot be made to fail
// by an environment variable.
#include "lumarc/inet/outbox.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/text.h"
#include "testing/counted_names.h"

#include <cstdlib>

namespace {

[[gnu::constructor]] void ReadSwitches() {
    if (const char *faults = std::getenv("LUMARC_STORE_FAIL"))
        for (const auto &[operation, nth] : lumarc::testing::CountedNames(faults, ':'))
            if (nth > 0)
                lumarc::store::FailOnCall(operation, nth);
    if (const char *failure = std::getenv("LUMARC_MAIL_FAIL"); failure && *failure)
        lumarc::inet::SetForcedDeliveryFailure(lumarc::text::FromUtf8(failure));
}

} // namespace
