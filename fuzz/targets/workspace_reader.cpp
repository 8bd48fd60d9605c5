// Fuzz target: bundlemove's workspace reader over alice's session on the sample installation;
// every folder, query and chart is handed out in the serialised form the workspace library
// creates items from.
#include "FuzzSupport.h"

#include <AdXMLBucketParser.h>

#include "lumarc/text.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AdXMLBucketParser reader(lumarc::fuzz::SampleSession());
    lumarc::fuzz::Refusing([&] {
        reader.SetInputData(
            CString(lumarc::text::FromUtf8(lumarc::fuzz::Bytes(data, size)).c_str()));
        while (reader.NextBucket()) {
            CString path;
            CString recordType;
            unsigned long type = 0;
            unsigned char *block = nullptr;
            long blockSize = 0;
            lumarc::fuzz::Refusing(
                [&] { reader.GetSerializedBucket(path, &type, recordType, &block, &blockSize); });
            delete[] block;
        }
    });
    return 0;
}
