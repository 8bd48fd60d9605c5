// Fuzz target: bundlemove's record reader over alice's session on the sample installation;
// every record the document holds is read into a map and freed.
#include "FuzzSupport.h"

#include <AdXMLRecordParser.h>

#include "lumarc/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    AdXMLRecordParser reader(lumarc::fuzz::SampleSession());
    lumarc::fuzz::Refusing([&] {
        reader.SetInputData(
            CString(lumarc::text::FromUtf8(lumarc::fuzz::Bytes(data, size)).c_str()));
        while (reader.NextRecord()) {
            CMapStringToOb map;
            lumarc::fuzz::Refusing([&] { reader.GetRecordMap(map); });
            AdXMLRecordParser::ReleaseRecordMap(map, reader.GetEntityDef());
        }
    });
    return 0;
}
