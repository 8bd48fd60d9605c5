// Reads the tests' environment switches when a test preloads this library into a program:
//   LUMARC_STORE_FAIL="Commit:2,SaveWork:1"  the Nth call of each named store operation fails;
//                     "kill@Commit:2"           ends the process with SIGKILL there instead,
//                     "stop@Commit:2"           stops it there (SIGSTOP) until it is continued
//   LUMARC_MAIL_FAIL="text"                  every mail delivery fails with this text
// The product itself never reads them, so an installed store or mailer cannot be made to fail
// by an environment variable.
#include "lumarc/inet/outbox.h"
#include "lumarc/store/FaultInjection.h"
#include "lumarc/text.h"
#include "testing/counted_names.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace {

// Arms one entry of $LUMARC_STORE_FAIL: "operation", or "kill@operation" / "stop@operation".
void Arm(const std::string &entry, int nth) {
    using lumarc::store::FaultAction;
    const std::pair<const char *, FaultAction> prefixes[] = {{"kill@", FaultAction::Kill},
                                                             {"stop@", FaultAction::Stop}};
    for (const auto &[prefix, action] : prefixes) {
        const std::string mark = prefix;
        if (entry.compare(0, mark.size(), mark) == 0) {
            lumarc::store::FailOnCall(entry.substr(mark.size()), nth, action);
            return;
        }
    }
    lumarc::store::FailOnCall(entry, nth);
}

[[gnu::constructor]] void ReadSwitches() {
    if (const char *faults = std::getenv("LUMARC_STORE_FAIL"))
        for (const auto &[operation, nth] : lumarc::testing::CountedNames(faults, ':'))
            if (nth > 0)
                Arm(operation, nth);
    if (const char *failure = std::getenv("LUMARC_MAIL_FAIL"); failure && *failure)
        lumarc::inet::SetForcedDeliveryFailure(lumarc::text::FromUtf8(failure));
}

} // namespace
