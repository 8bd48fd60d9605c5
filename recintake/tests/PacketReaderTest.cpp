// The two packet readers on their own: configuration items, flags and mappings; records found by
// their exact start tag; field values unescaped once, the same on the plain road as through the
// token reader; history, attachment and list splitting.
#include "AdImportConfigurationDataParser.h"
#include "AdImportRecordParser.h"
#include "RecordFields.h"

#include <AdMessageUtil.h>
#include <KeMsgException.h>

#include "lumarc/text.h"
#include "testing/colliding_names.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The fields of the one record in `packet` (name -> value), or the text of what reading threw.
std::map<std::wstring, std::wstring> FieldsOf(const std::string &packet, std::string &thrown) {
    std::map<std::wstring, std::wstring> fields;
    AdImportRecordParser reader;
    reader.SetInputData(packet.c_str());
    if (!reader.NextRecord()) {
        thrown = "no record";
        return fields;
    }
    CMapStringToString map;
    try {
        reader.GetRecordMap(map);
    } catch (KeMsgException *exception) {
        thrown = lumarc::text::ToUtf8(AdExtractFirstMsgAndDeleteException(exception).GetString());
    }
    POSITION pos = map.GetStartPosition();
    while (pos != nullptr) {
        CString name, value;
        map.GetNextAssoc(pos, name, value);
        fields[name.GetString()] = value.GetString();
    }
    return fields;
}

// Records of plain field elements are read without the token reader; a comment at the start of
// the record sends the same record through the token reader, which must give the same fields
// (and, for what it refuses, the same error and the same fields read before it).
TEST(RecordReader, PlainRecordsReadAsTheTokenReaderReadsThem) {
    std::vector<std::string> bodies = {
        "<f name=\"a\">1</f><f name=\"b\">two words</f>",
        "\n  <f name=\"a\">x</f>\r\n\t<f name=\"b\"></f>\n",
        "<f name=\"blank\">   </f><f name=\"crlf\">one\r\ntwo\rthree\n</f>",
        "<f name=\"esc\">&lt;&amp;lt;&#xA;&#x9;&quot;&bogus;a&gt;b</f><f name=\"gt\">a>b</f>",
        "<f name=\"u\">\xc3\xa9t\xc3\xa9 \xf0\x9f\x98\x80</f><f name=\"\xc3\xa9\">v</f>",
        "<f name=\"late\">a&amp;b&#xA;\xc3\xa9&lt;</f><f name=\"ref\">&\xc3\xa9;&amp;</f>",
        "<field id=\"7\" name='single'>v</field><f>no name</f><f name=\"d\" name=\"e\">first</f>",
        "<f name=\"dup\">one</f><f name=\"dup\">two</f><Record name=\"r\">case</Record>",
        "<f  name = \"spaced\"  >v</f><f name=\"amp&amp;\">ref</f>",
        "<f name=\"a\">1</f><f name=\"empty\"/><f name=\"b\">2</f>",
        "<f name=\"a\">1</f><f name=\"n\"><g name=\"inner\">x</g></f>",
        "<f name=\"a\">1</f><f name=\"bad\">x</g><f name=\"c\">3</f>",
        "<f name=\"a\">1</f><record><f name=\"nested\">x</f></record>",
        "<f name=\"a\">1</f><f name=\"lt\" x=\"a<b\">x</f>",
        "<f name=\"a\">1</f><f name=\"open\">no end",
        "<f name=\"a\">1</f>stray text<f name=\"b\">2</f>",
        "",
    };
    // Long texts are read several characters at a time: a reference or a character beyond ASCII
    // at every place of such a run, and runs of every length around it.
    for (size_t before = 0; before <= 17; ++before) {
        const std::string run(before, 'x');
        const std::string after(17 - before, 'y');
        bodies.push_back("<f name=\"r\">" + run + "&amp;" + after + "&#xA;" + run + "</f>");
        bodies.push_back("<f name=\"u\">" + run + "\xc3\xa9" + after + "</f><f name=\"v\">" + run +
                         "</f>");
        bodies.push_back("<f name=\"s\">" + run + "&lt" + after + "</f>");
    }
    for (const std::string &body : bodies) {
        SCOPED_TRACE(body);
        std::string plainError, tokenError;
        auto plain = FieldsOf("<records><record>" + body + "</record></records>", plainError);
        auto token =
            FieldsOf("<records><record><!-- -->" + body + "</record></records>", tokenError);
        EXPECT_EQ(plain, token);
        EXPECT_EQ(plainError, tokenError);
    }
    // The table reaches both roads: its first records are read whole, its last ones throw.
    std::string error;
    EXPECT_EQ(FieldsOf("<record><f name=\"a\">1</f><f name=\"b\">2</f></record>", error).size(),
              2u);
    EXPECT_EQ(error, "");
    FieldsOf("<record><f name=\"a\">1</f><f name=\"bad\">x</g></record>", error);
    EXPECT_NE(error, "");
}

// The importer sets a record's fields, and reports its first refused field, in the order the map
// it keeps them in visits them: its reused fields must visit them as a CMapStringToString given the
// same additions and removals does, across growths of the table, and again after being cleared
// (one object serves every case, as one serves every record of an import).
TEST(RecordFields, VisitFieldsAsTheMapTheyStandForDoes) {
    auto names = [](const wchar_t *stem, int count) {
        std::vector<std::wstring> out;
        for (int i = 0; i < count; ++i)
            out.push_back(stem + std::to_wstring(i));
        return out;
    };
    struct Case {
        const char *what;
        std::vector<std::wstring> added; // in order; a name again sets its value again
        std::vector<std::wstring> removed;
    };
    const std::vector<std::wstring> record = {L"headline", L"description", L"problem_description",
                                              L"severity", L"priority",    L"resolution",
                                              L"platform", L"due_date",    L"owner",
                                              L"customer", L"history"};
    const std::vector<std::wstring> sharingOneHash = lumarc::testing::NamesWithOneHash(100);
    std::vector<std::wstring> again = record;
    again.insert(again.end(), {L"severity", L"Severity", L"headline"});
    const Case cases[] = {
        {"no field", {}, {}},
        {"a record's fields", record, {}},
        {"names given twice, names differing in case", again, {}},
        {"removed from chains' heads, middles and ends",
         record,
         {L"history", L"headline", L"owner", L"due_date", L"customer"}},
        {"one growth of the table (34 names and more)", names(L"f", 40), {L"f3", L"f39"}},
        {"two growths", names(L"field_", 120), names(L"field_1", 10)},
        {"a record again after the large ones", record, {L"severity"}},
        {"names sharing one hash, across growths, some removed",
         sharingOneHash,
         {sharingOneHash[0], sharingOneHash[57], sharingOneHash[99]}},
    };
    recintake::RecordFields fields;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fields.Clear();
        CMapStringToString map;
        int n = 0;
        for (const std::wstring &name : c.added) {
            const CString value = CString(L"v") + std::to_wstring(n++).c_str();
            fields[name.c_str()] = value;
            map.SetAt(name.c_str(), value);
        }
        for (const std::wstring &name : c.removed) {
            for (int at = fields.First(); at != recintake::RecordFields::kNone;
                 at = fields.Next(at)) {
                if (fields.At(at).key == name.c_str()) {
                    fields.Remove(at);
                    break;
                }
            }
            map.RemoveKey(name.c_str());
        }
        std::vector<std::pair<std::wstring, std::wstring>> expected, visited;
        for (const auto *pair = map.PGetFirstAssoc(); pair != nullptr;
             pair = map.PGetNextAssoc(pair))
            expected.emplace_back(pair->key.GetString(), pair->value.GetString());
        for (int at = fields.First(); at != recintake::RecordFields::kNone; at = fields.Next(at))
            visited.emplace_back(fields.At(at).key.GetString(), fields.At(at).value.GetString());
        EXPECT_EQ(visited, expected);
        EXPECT_EQ(fields.Count(), map.GetCount());
        // Of names differing only in case, the one visited first gives the value.
        CString severity;
        for (const auto &field : expected) {
            if (CString(field.first.c_str()).CompareNoCase(L"SEVERITY") == 0) {
                severity = field.second.c_str();
                break;
            }
        }
        EXPECT_EQ(fields.ValueNoCase(L"SEVERITY"), severity);
    }
}

// A packet's field names can be made to share the hash that orders them: a record of such names
// must cost what a record of others costs, not the square of their number. A name is compared
// with a field's name only when it is (almost surely) that field's.
TEST(RecordFields, NamesSharingOneHashAreFoundWithoutComparingEachOther) {
    const std::vector<std::wstring> names = lumarc::testing::NamesWithOneHash(2048);
    ASSERT_EQ(lumarc::testing::Fnv1a(names.front()), lumarc::testing::Fnv1a(names.back()));
    recintake::RecordFields fields;
    for (int record = 0; record < 2; ++record) {
        SCOPED_TRACE(record == 0 ? "a first record" : "the next record, in reused storage");
        fields.Clear();
        for (const std::wstring &name : names)
            fields[name.c_str()] = name.c_str();
        for (const std::wstring &name : names)
            fields[name.c_str()] += L"!"; // found again
        // The importer drops the empty and state fields of a record the same way.
        std::vector<int> removed;
        bool drop = true;
        for (int at = fields.First(); at != recintake::RecordFields::kNone; at = fields.Next(at)) {
            if (drop)
                removed.push_back(at);
            drop = !drop;
        }
        for (int at : removed)
            fields.Remove(at);
        EXPECT_EQ(fields.Count(), static_cast<int>(names.size() - removed.size()));
        size_t wrong = 0, visited = 0;
        for (int at = fields.First(); at != recintake::RecordFields::kNone; at = fields.Next(at)) {
            ++visited;
            wrong += fields.At(at).value != fields.At(at).key + L"!";
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(visited, names.size() - removed.size());
        EXPECT_LE(fields.NameComparisons(), static_cast<long>(2 * names.size()));
    }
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
