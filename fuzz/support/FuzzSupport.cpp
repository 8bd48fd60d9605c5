// The process set-up of the fuzz targets (see FuzzSupport.h).
#include "FuzzSupport.h"

#include "lumarc/store/Passwords.h"
#include "lumarc/store/SampleInstallation.h"
#include "testing/private_home.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdlib>
#include <fstream>

namespace lumarc::fuzz {

void UsePrivateHome() {
    // LUMARC_HOME alone is not enough: a home inherited from the user's environment would be used
    // for the run. The second variable, set below or by the replay's SetUp, marks the home as
    // private.
    if (std::getenv("LUMARC_HOME") && std::getenv("LUMARC_FUZZ_HOME_SET"))
        return;
    // Removed when the process ends.
    static const testing::PrivateHome home = testing::PrivateHome::Fresh("lumarc-fuzz");
    home.Use();
    setenv("LUMARC_FUZZ_HOME_SET", "1", 1);
}

AdSessionPtr SampleSession() {
    // The static runs the set-up once and later calls share the session; if the set-up throws, the
    // next call starts it again.
    static AdSessionPtr session = [] {
        store::SetPasswordHashStrength(store::PasswordHashStrength::Minimum);
        store::sample::BuildSampleInstallation();
        const store::sample::Account &alice = store::sample::kAlice;
        return AdSessionMgr::UserLogon(alice.login.c_str(), alice.password.c_str(),
                                       store::sample::kDatabase, 1, L"", 3, 0);
    }();
    return session;
}

void InitialiseXmlLibraries() {
    static const bool done = [] {
        // Xerces-C must be up before Xalan-C, which is built on it.
        xercesc::XMLPlatformUtils::Initialize();
        xalanc::XPathEvaluator::initialize();
        return true;
    }();
    (void)done;
}

std::string Bytes(const uint8_t *data, size_t size) {
    // The explicit size keeps zero bytes inside the input.
    return std::string(reinterpret_cast<const char *>(data), size);
}

void WriteInput(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes the buffer, so the test below also sees a late write failure, not only a
    // failed open.
    out.close();
    if (!out)
        std::abort();
}

} // namespace lumarc::fuzz
