// Fuzz target: lmquery's ".qry" file reader, the definition it reads opened over alice's
// session on the sample installation.
#include "FuzzSupport.h"

#include <AdQueryFunctions.h>

#include "lumarc/text.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    lumarc::fuzz::UsePrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Each replay test has a temporary folder of its own: the name is made for every input.
    const std::string file = std::string(std::getenv("TMPDIR")) + "/item.qry";
    lumarc::fuzz::WriteInput(file, lumarc::fuzz::Bytes(data, size));
    lumarc::fuzz::Refusing([&] {
        AdQueryDefPtr query =
            OpenQueryDef(lumarc::fuzz::SampleSession(), lumarc::text::FromUtf8(file).c_str());
        (void)query;
    });
    return 0;
}
