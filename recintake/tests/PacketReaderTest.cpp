// The two packet readers on their own: configuration items, flags and mappings; records found by
// their exact start tag; field values unescaped once; history, attachment and list splitting.
#include "AdImportConfigurationDataParser.h"
#include "AdImportRecordParser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

const char kConfig[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><configuration>"
    "<Record_Type name=\"Wrong\"/><record_type name=\"Defect\"/><record_type name=\"Later\"/>"
    "<importstate name=\"true\"/><updaterecord name=\"True\"/><replacereflist name=\"yes\"/>"
    "<updateinsert name=\"\"/>"
    "<record_reference_mapping_list><e target_field=\"owner\" reference_field=\"login\"/>"
    "<e target_field=\"owner\" reference_field=\"email\"/><e target_field=\"customer\"/>"
    "</record_reference_mapping_list></configuration>";

TEST(ConfigurationReader, ItemsFlagsAndMappings) {
    AdImportConfigurationDataParser reader;
    EXPECT_FALSE(reader.IsConfigurationData()); // nothing given yet
    reader.SetInputData(kConfig);
    reader.SetInputData(nullptr); // leaves the text in place
    EXPECT_TRUE(reader.IsConfigurationData());
    EXPECT_EQ(reader.GetRecordType(), CString(L"Defect")); // first exact match
    EXPECT_EQ(reader.GetOriginalID(), CString());
    EXPECT_TRUE(reader.GetImportState());
    EXPECT_TRUE(reader.GetUpdateRecord());
    EXPECT_FALSE(reader.GetReplaceRefList());
    EXPECT_FALSE(reader.GetUpdateInsert());

    CMapStringToString map;
    map.SetAt(L"kept", L"before");
    EXPECT_EQ(reader.GetRecordReferenceMapping(map), 2);
    EXPECT_EQ(reader.GetRecordReferenceMapping(map), 2);
    CString value;
    ASSERT_TRUE(map.Lookup(L"owner", value));
    EXPECT_EQ(value, CString(L"email"));
    EXPECT_FALSE(map.Lookup(L"customer", value));
    EXPECT_EQ(reader.GetHistoryReferenceMapping(map), 2); // a missing list adds nothing
}

TEST(ConfigurationReader, DataPacketsAndTextBetweenElements) {
    AdImportConfigurationDataParser reader;
    reader.SetInputData("<records><record><f name=\"a\">1</f></record></records>");
    EXPECT_FALSE(reader.IsConfigurationData());
    // Text after an end tag ends the item walk there.
    reader.SetInputData("<configuration><a name=\"x\"/>stray<record_type name=\"T\"/>"
                        "</configuration>");
    EXPECT_TRUE(reader.IsConfigurationData());
    EXPECT_EQ(reader.GetRecordType(), CString());
}

class RecordReader : public AdImportRecordParser {
public:
    using AdImportRecordParser::UnEscape;
};

TEST(RecordReader, FindsRecordsByTheirExactStartTag) {
    const char text[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>"
                        "<record id=\"1\"><f name=\"n\">attr</f></record>"
                        "<record ><f name=\"n\">blank</f></record>"
                        "<record><f name=\"n\">one</f><f name=\"n\">two</f><f name=\"e\"/></record>"
                        "<record><f name=\"n\">&amp;lt;&amp;amp;a&#xA;b</f></record></r>";
    RecordReader reader;
    reader.SetInputData(text);
    ASSERT_TRUE(reader.NextRecord());
    CMapStringToString first;
    EXPECT_EQ(reader.GetRecordMap(first), 2);
    CString value;
    first.Lookup(L"n", value);
    EXPECT_EQ(value, CString(L"two"));
    first.Lookup(L"e", value);
    EXPECT_EQ(value, CString());
    ASSERT_TRUE(reader.NextRecord());
    CMapStringToString second;
    reader.GetRecordMap(second);
    second.Lookup(L"n", value);
    // Unescaped once: an escaped reference stays a reference.
    EXPECT_EQ(value, CString(L"&lt;&amp;a\nb"));
    EXPECT_FALSE(reader.NextRecord());
    EXPECT_EQ(reader.UnEscape(L"&amp;#xA;&quot;&apos;&#x9;&#xD;&gt;&bogus;"),
              CString(L"&#xA;\"'\t\r>&bogus;"));
}

TEST(RecordReader, SplitsHistoryAttachmentsAndLists) {
    AdImportRecordParser reader;
    auto history = reader.ExtractHistoryData(L"1\t2020-01-01 00:00:00\tbob\tOpen\tA\tB\tc\n"
                                             L"2\t2020-01-02 00:00:00\tbob\n"
                                             L"3\t\t\t\t\t\t\t\textra");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history.front()->GetCount(), 7);
    CString value;
    history.front()->Lookup(L"comments", value);
    EXPECT_EQ(value, CString(L"c"));
    EXPECT_EQ(history.back()->GetCount(), 3);
    EXPECT_TRUE(history.back()->Lookup(L"user_name", value));
    for (auto *map : history)
        delete map;

    CString nine;
    for (int i = 1; i <= 9; ++i)
        nine.AppendFormat(L"line%d\n", i);
    auto attachments = reader.ExtractAttachmentData(nine);
    ASSERT_EQ(attachments.size(), 2u);
    attachments.back()->Lookup(L"description", value);
    EXPECT_EQ(value, CString(L"line8"));
    for (auto *map : attachments)
        delete map;

    CStringArray values;
    EXPECT_EQ(reader.SplitReferenceListValue(L"a,,b,", values), 3);
    EXPECT_EQ(values[1], CString());
    EXPECT_EQ(reader.SplitReferenceListValue(L"", values), 0);
    EXPECT_EQ(reader.SplitReferenceListValue(L" a , b", values), 2);
    EXPECT_EQ(values[0], CString(L" a "));
}

} // namespace
