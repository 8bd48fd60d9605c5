// Every deliverable that carries the message forwarders must export all 26 under their C++
// names. The probe library is built the way a deliverable is, with hidden visibility even; its
// dynamic symbol table is read with nm and each name is resolved in it with dlsym.
#include "KeMessage.h"
#include "lumarc/MessageForwarderNames.h"

#include <testing/test_support.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

const auto &kForwarders = lumarc::msg::kMessageForwarderNames;

struct LibraryCloser {
    void operator()(void *library) const { dlclose(library); }
};

std::string Demangle(const std::string &mangled) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : mangled;
}

// Demangled name -> mangled name of every defined dynamic symbol of the library.
std::map<std::string, std::string> ExportedSymbols(const std::string &library) {
    const auto nm = lumarc::testing::RunProcess({"nm", "-D", "--defined-only", library});
    EXPECT_EQ(0, nm.status) << nm.err;
    std::map<std::string, std::string> symbols;
    std::istringstream lines(nm.out);
    std::string address, type, mangled;
    while (lines >> address >> type >> mangled)
        symbols[Demangle(mangled)] = mangled;
    return symbols;
}

TEST(MessageForwarders, ExportedByTheDeliverableUnderTheirCppNames) {
    const auto symbols = ExportedSymbols(LUMARC_FORWARDER_PROBE);
    ASSERT_EQ(26u, std::size(kForwarders));

    const std::unique_ptr<void, LibraryCloser> library(
        dlopen(LUMARC_FORWARDER_PROBE, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(nullptr, library) << dlerror();
    void *probe = library.get();
    for (const char *forwarder : kForwarders) {
        const auto found = symbols.find(forwarder);
        ASSERT_NE(symbols.end(), found) << forwarder << " is not exported";
        void *address = dlsym(probe, found->second.c_str());
        ASSERT_NE(nullptr, address) << forwarder;
        Dl_info info{};
        ASSERT_NE(0, dladdr(address, &info));
        EXPECT_EQ(std::string(LUMARC_FORWARDER_PROBE), info.dli_fname)
            << forwarder << " resolves outside the deliverable";
    }

    using ProbeFunction = int (*)(wchar_t *, int);
    auto fullMessage = reinterpret_cast<ProbeFunction>(dlsym(probe, "ProbeFullMessage"));
    ASSERT_NE(nullptr, fullMessage);
    wchar_t text[64] = {};
    EXPECT_EQ(3, fullMessage(text, 63));
    EXPECT_EQ(std::wstring(L"Row 3 of T"), text);
}

} // namespace
