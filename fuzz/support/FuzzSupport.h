// What the fuzz targets share: a private home and temporary folder for the process (the replay
// tests already have one from their test main), the sample installation with alice's session
// for the readers that need a store, the XML libraries a host of bundlemove initialises, and
// the one way a target swallows the failures its reader is allowed to report.
#pragma once

#include <AdSession.h>
#include <KeMsgException.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumarc::fuzz {

// Gives the process its own $LUMARC_HOME, TMPDIR and TEMP unless it has them already.
void UsePrivateHome();

// Alice's session on the sample installation, built on first use.
AdSessionPtr SampleSession();

// Xerces-C and Xalan-C's XPath support, initialised once for the process.
void InitialiseXmlLibraries();

std::string Bytes(const uint8_t *data, size_t size);

// Writes `bytes` as the whole file `path` for a reader of files; a file that cannot be written
// ends the run, so an input is never passed over unread.
void WriteInput(const std::string &path, const std::string &bytes);

// Runs body; a KeMsgException is how every reader reports bad input, so it is freed and
// forgotten. Anything else escapes and fails the run.
template <typename Body> void Refusing(Body &&body) {
    try {
        body();
    } catch (KeMsgException *refused) {
        refused->Delete();
    }
}

} // namespace lumarc::fuzz
