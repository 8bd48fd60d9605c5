// The process set-up of the fuzz targets (see FuzzSupport.h).
#include "FuzzSupport.h"

#include "lumarc/store/Passwords.h"
#include "lumarc/store/SampleInstallation.h"

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace lumarc::fuzz {

void UsePrivateHome() {
    if (std::getenv("LUMARC_HOME") && std::getenv("LUMARC_FUZZ_HOME_SET"))
        return;
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "lumarc-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    fs::create_directories(folder + "/home");
    fs::create_directories(folder + "/tmp");
    setenv("LUMARC_HOME", (folder + "/home").c_str(), 1);
    setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
    setenv("TEMP", (folder + "/tmp").c_str(), 1);
    setenv("LUMARC_FUZZ_HOME_SET", "1", 1);
    static std::string made = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
}

AdSessionPtr SampleSession() {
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
        xercesc::XMLPlatformUtils::Initialize();
        xalanc::XPathEvaluator::initialize();
        return true;
    }();
    (void)done;
}

std::string Bytes(const uint8_t *data, size_t size) {
    return std::string(reinterpret_cast<const char *>(data), size);
}

void WriteInput(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    if (!out)
        std::abort();
}

} // namespace lumarc::fuzz
