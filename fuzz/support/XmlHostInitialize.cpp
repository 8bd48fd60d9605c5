// The start of every fuzz target over a bundlemove reader: a private home for the sample
// installation, and the XML libraries initialised as a host of bundlemove initialises them.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    lumarc::fuzz::UsePrivateHome();
    lumarc::fuzz::InitialiseXmlLibraries();
    return 0;
}
