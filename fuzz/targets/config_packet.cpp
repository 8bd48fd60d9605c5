// Fuzz target: bundlemove's configuration packet reader, from a host's text and from a packet
// file (whose bytes may be in any encoding the parser recognises), then the questions an
// exporter asks of a packet.
#include "FuzzSupport.h"

#include <AdXMLConfigurationParser.h>

#include "lumarc/text.h"

#include <cstdlib>

namespace {

void Ask(AdXMLConfigurationParser &parser) {
    if (parser.GetDataType() == RECORD) {
        long pageSize = 0;
        int split = 0;
        parser.GetExportRecordPara(pageSize, split);
    }
    parser.GetNodeValue(L"configuration/workspace/path/text()");
    parser.GetNodeValue(L"configuration/record/query");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes = lumarc::fuzz::Bytes(data, size);
    lumarc::fuzz::Refusing([&] {
        AdXMLConfigurationParser parser(CString(lumarc::text::FromUtf8(bytes).c_str()));
        Ask(parser);
    });
    // Each replay test has a temporary folder of its own: the name is made for every input.
    const std::string file = std::string(std::getenv("TMPDIR")) + "/packet.xml";
    lumarc::fuzz::WriteInput(file, bytes);
    lumarc::fuzz::Refusing([&] {
        AdXMLConfigurationParser parser;
        parser.SetInputFile(CString(lumarc::text::FromUtf8(file).c_str()));
        Ask(parser);
    });
    return 0;
}
