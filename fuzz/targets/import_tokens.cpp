// Fuzz target: recintake's packet readers over the platform's XML token reader. The input is a
// packet as a host hands it to the importer (UTF-8 text); both the configuration reader and the
// record reader walk it, and every field value is split the way the importer splits it.
#include "FuzzSupport.h"

#include <AdImportConfigurationDataParser.h>
#include <AdImportRecordParser.h>
#include <IXmlStream.h>

#include <sstream>

namespace {

void WalkTokens(const std::string &text) {
    std::istringstream in(text);
    IXmlStream reader(in);
    while (reader.GetNextTokenType() != XmlToken_EOF) {
        switch (reader.GetNextTokenType()) {
        case XmlToken_STag: {
            XmlSTag tag;
            reader >> tag;
            tag.GetAttributeByName(L"name");
            break;
        }
        case XmlToken_ETag: {
            XmlETag tag;
            reader >> tag;
            break;
        }
        default: {
            XmlCharData data;
            reader >> data;
            data.GetImage();
        }
        }
    }
}

void ReadConfiguration(const std::string &text) {
    AdImportConfigurationDataParser parser;
    parser.SetInputData(text.c_str());
    if (!parser.IsConfigurationData())
        return;
    parser.GetRecordType();
    parser.GetOriginalID();
    parser.GetImportDataType();
    parser.GetImportState();
    CMapStringToString map;
    parser.GetRecordReferenceMapping(map);
    parser.GetHistoryReferenceMapping(map);
    parser.GetAttachmentReferenceMapping(map);
}

void ReadRecords(const std::string &text) {
    AdImportRecordParser parser;
    parser.SetInputData(text.c_str());
    while (parser.NextRecord()) {
        CMapStringToString map;
        parser.GetRecordMap(map);
        for (POSITION at = map.GetStartPosition(); at;) {
            CString name;
            CString value;
            map.GetNextAssoc(at, name, value);
            for (CMapStringToString *line : parser.ExtractHistoryData(value))
                delete line;
            for (CMapStringToString *group : parser.ExtractAttachmentData(value))
                delete group;
            CStringArray values;
            parser.SplitReferenceListValue(value, values);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = lumarc::fuzz::Bytes(data, size);
    lumarc::fuzz::Refusing([&] { WalkTokens(text); });
    lumarc::fuzz::Refusing([&] { ReadConfiguration(text); });
    lumarc::fuzz::Refusing([&] { ReadRecords(text); });
    return 0;
}
