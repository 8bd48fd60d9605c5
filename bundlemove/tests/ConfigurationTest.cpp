// The configuration packet: its kinds, the paging attributes, node values, validation against
// the packet grammar, and hostile packets (external entities, DTDs, entity bombs) that must be
// refused without any outside file being read.
#include "AdTransport.h"
#include "AdXMLConfigurationParser.h"
#include "Fixture.h"
#include "Hostile.h"

using namespace bundlemove::testing;

namespace {

// The third row shows that document order does not decide: record stands before workspace, yet the
// kind is WORKSPACE. The fourth shows that neither the root's name nor the depth matters, and the
// last that a packet with neither element gives NOTDEFINED instead of a failure.
TEST(ConfigurationPacket, KindComesFromTheFirstElementFound) {
    struct Case {
        const wchar_t *packet;
        AdXMLConfigType_t type;
    } cases[] = {
        {L"<configuration><workspace><path>a</path></workspace></configuration>", WORKSPACE},
        {L"<configuration><record><query record=\"Defect\"/></record></configuration>", RECORD},
        {L"<configuration><record/><workspace/></configuration>", WORKSPACE},
        {L"<x><y><record/></y></x>", RECORD},
        {L"<configuration><other/></configuration>", NOTDEFINED},
    };
    for (const Case &c : cases) {
        AdXMLConfigurationParser parser(c.packet);
        EXPECT_EQ(parser.GetDataType(), c.type) << Utf8(c.packet);
    }
}

// A missing or empty pagesize gives 500 and a missing splitxml gives 0, while true and false are
// taken in any of the spellings listed. Zero, negative and non-numeric sizes share message 29000;
// another word for splitxml gives 29004.
TEST(ConfigurationPacket, PagingAttributes) {
    struct Case {
        const char *attributes;
        long pageSize;
        int split;
        int message; // 0: accepted
    } cases[] = {
        {"", 500, 0, 0},
        {"pagesize=\"100\" splitxml=\"true\"", 100, 1, 0},
        {"pagesize=\"\" splitxml=\"False\"", 500, 0, 0},
        {"pagesize=\"1\" splitxml=\"TRUE\"", 1, 1, 0},
        {"pagesize=\"0\"", 0, 0, 29000},
        {"pagesize=\"-5\"", 0, 0, 29000},
        {"pagesize=\"ten\"", 0, 0, 29000},
        {"splitxml=\"yes\"", 0, 0, 29004},
    };
    for (const Case &c : cases) {
        std::string packet = std::string("<configuration><record ") + c.attributes +
                             "><query record=\"Defect\"/></record></configuration>";
        // The parser is built outside FailureOf, so the packet itself has to parse in every row; a
        // bad paging value may fail only when GetExportRecordPara reads it.
        AdXMLConfigurationParser parser(Wide(packet));
        // No accepted row expects -1, so a value the call leaves unset shows up as a mismatch.
        long pageSize = -1;
        int split = -1;
        Failure failure = FailureOf([&] { parser.GetExportRecordPara(pageSize, split); });
        // For a refused row only the message number counts; its pageSize and split entries are
        // fillers that are not compared.
        if (c.message) {
            EXPECT_TRUE(failure.thrown) << packet;
            EXPECT_EQ(failure.id, c.message) << packet;
            continue;
        }
        EXPECT_FALSE(failure.thrown) << failure.text;
        EXPECT_EQ(pageSize, c.pageSize) << packet;
        EXPECT_EQ(split, c.split) << packet;
    }
    // The table checks numbers only, so this case pins the wording too, with the refused value 0
    // quoted in the parentheses.
    Failure bad = FailureOf([] {
        AdXMLConfigurationParser parser(
            L"<configuration><record pagesize=\"0\"><query record=\"Defect\"/></record>"
            L"</configuration>");
        long size = 0;
        int split = 0;
        parser.GetExportRecordPara(size, split);
    });
    EXPECT_EQ(bad.text, "Error: The pagesize(0) for export record in the XML configuration "
                        "packet is invalid.");
}

TEST(ConfigurationPacket, NodeValues) {
    AdXMLConfigurationParser parser(
        L"<?xml version=\"1.0\"?><configuration><workspace><path/></workspace>"
        L"<record pagesize=\"7\"><query record=\"Defect\" name=\"a/b\"><field path=\"id\"/>"
        L"</query></record></configuration>");
    // The path element is empty and has no text node to select; that gives an empty string, not a
    // failure.
    EXPECT_EQ(Utf8(parser.GetNodeValue(L"configuration/workspace/path/text()")), "");
    // A path that ends in an attribute gives an empty string even though pagesize is 7 here; the
    // paging values come from GetExportRecordPara.
    EXPECT_EQ(Utf8(parser.GetNodeValue(L"configuration/record/@pagesize")), "");
    // The whole element, without a declaration (attribute order is the XML library's).
    std::string query = Utf8(parser.GetNodeValue(L"configuration/record/query"));
    // Searching backwards from position 0 can match only at the very start, so this is a
    // starts-with test.
    EXPECT_EQ(query.rfind("<query ", 0), 0u) << query;
    EXPECT_NE(query.find("record=\"Defect\""), std::string::npos) << query;
    EXPECT_NE(query.find("name=\"a/b\""), std::string::npos) << query;
    // The child must follow the start tag directly, so this also fails if the serializer adds line
    // breaks or indentation.
    EXPECT_NE(query.find("><field path=\"id\"/></query>"), std::string::npos) << query;
    EXPECT_EQ(query.find("<?xml"), std::string::npos) << query;
    AdXMLConfigurationParser named(
        L"<configuration><workspace><path>Public Queries/All</path></workspace></configuration>");
    EXPECT_EQ(Utf8(named.GetNodeValue(L"configuration/workspace/path/text()")),
              "Public Queries/All");
}

// The default constructor loads no document, and asking for the kind then fails a check whose
// message quotes the tested expression. Renaming that member changes the text expected here.
TEST(ConfigurationPacket, ParserWithoutInputFailsItsCheck) {
    AdXMLConfigurationParser parser;
    Failure failure = FailureOf([&] { parser.GetDataType(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.text.find("0 != m_pDocument"), std::string::npos) << failure.text;
}

TEST(ConfigurationPacket, MalformedTextGivesTheParseMessage) {
    Failure failure = FailureOf([] { AdXMLConfigurationParser parser(L"<configuration>"); });
    EXPECT_TRUE(failure.thrown);
    // Only the beginning is compared, because the parser's own reason may follow it.
    EXPECT_EQ(failure.text.rfind("Error: can not parse the input XML configuration packet", 0), 0u)
        << failure.text;
}

TEST(ConfigurationPacket, ValidatesAgainstTheNamedGrammarOnly) {
    const CString good = L"<configuration><record pagesize=\"3\" splitxml=\"TRUE\">"
                         L"<query record=\"Defect\"/></record></configuration>";
    // This packet is well formed and breaks only the grammar, through a pagesize that is no
    // number, so its outcome shows whether validation took place.
    const CString bad = L"<configuration><record pagesize=\"many\"><query record=\"Defect\"/>"
                        L"</record></configuration>";
    // One parser goes through all the steps, so their order matters: each SetInputData works under
    // the schema location set last, and each later parse must replace what the one before left.
    AdXMLConfigurationParser parser;
    parser.SetInputData(bad); // no schema location: not validated
    parser.SetSchemaLocation(Wide(SchemaFile("configuration.xsd")));
    EXPECT_FALSE(FailureOf([&] { parser.SetInputData(good); }).thrown);
    EXPECT_EQ(parser.GetDataType(), RECORD);
    EXPECT_TRUE(FailureOf([&] { parser.SetInputData(bad); }).thrown);
    // A failed parse leaves no document behind.
    EXPECT_TRUE(FailureOf([&] { parser.GetDataType(); }).thrown);
    // An empty location switches validation off again. The packet refused just above is now
    // accepted, which also shows that a failed parse does not spoil the parser for the next input.
    parser.SetSchemaLocation(L"");
    EXPECT_FALSE(FailureOf([&] { parser.SetInputData(bad); }).thrown);
}

// What every hostile packet must give: a refusal by the parse message, naming the reason.
void ExpectRefused(const Failure &failure) {
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.text,
              "Error: can not parse the input XML configuration packet\n\na configuration "
              "packet may not carry a document type declaration");
}

// Four packets are tried: an external entity naming an ordinary file, one naming the watched pipe,
// an external DTD at the pipe, and nested entities that multiply. Each goes through the parser and
// through the exporter's factory, and the first is then repeated as a file in several encodings.
TEST(ConfigurationPacket, HostilePacketsAreRefusedWithoutReadingAnyFile) {
    std::string secret = lumarc::testing::MakeScratchDir("secret") + "/secret.txt";
    lumarc::testing::WriteFile(secret, "Public Queries");
    // It has to live until the last line of the test, where Opened() answers for every attempt
    // made in between.
    WatchedFifo fifo;
    std::vector<std::string> packets;
    for (const std::string &target : {secret, fifo.Path()})
        packets.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE configuration [\n"
                          "<!ENTITY x SYSTEM \"file://" +
                          target +
                          "\">]>\n<configuration><workspace><path>&x;</path></workspace>"
                          "</configuration>");
    packets.push_back("<?xml version=\"1.0\"?>\n<!DOCTYPE configuration SYSTEM \"" + fifo.Path() +
                      "\">\n<configuration><workspace><path>p</path></workspace>"
                      "</configuration>");
    packets.push_back(
        BillionLaughs("configuration",
                      "<configuration><workspace><path>&l9;</path></workspace></configuration>"));
    // This is a plain TEST without the SampleTest fixture, so it sets up the store and logs alice
    // on itself, in the fixture's order.
    lumarc::store::testing::SampleStore();
    AdSessionPtr alice = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    for (const std::string &packet : packets) {
        ExpectRefused(FailureOf([&] { AdXMLConfigurationParser parser(Wide(packet)); }));
        ExpectRefused(FailureOf([&] { AdExporter::BuildAdExporter(Wide(packet), alice); }));
    }
    // A packet file is refused the same way, whatever its encoding: the parser, which reads
    // every encoding it knows, finds the declaration; Python's codecs write the files.
    const std::string dir = lumarc::testing::MakeScratchDir("packets");
    const std::string source = dir + "/packet.utf8";
    // The text is cut at the DOCTYPE because the script below puts its own XML declaration in
    // front, naming each encoding; a second declaration would make the packet malformed for
    // another reason.
    lumarc::testing::WriteFile(source, packets[0].substr(packets[0].find("<!DOCTYPE")));
    for (const char *encoding : {"UTF-16", "UTF-32-BE", "UTF-32-LE", "cp037", "UTF-8"}) {
        SCOPED_TRACE(encoding);
        const std::string file = dir + "/packet." + encoding;
        // The declaration names the encoding as the parser knows it; a UCS-4 file has no mark.
        lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
            {lumarc::testing::Python(), "-c",
             "import sys\n"
             "names = {'UTF-16': 'UTF-16', 'UTF-32-BE': 'UCS-4', 'UTF-32-LE': 'UCS-4',\n"
             "         'cp037': 'ebcdic-cp-us', 'UTF-8': 'UTF-8'}\n"
             "text = '<?xml version=\"1.0\" encoding=\"%s\"?>\\n' % names[sys.argv[2]]\n"
             "text += open(sys.argv[1], encoding='utf-8').read()\n"
             "open(sys.argv[3], 'wb').write(text.encode(sys.argv[2]))\n",
             source, encoding, file});
        // Without the file the checks below would report on a missing input, not on a refused
        // packet, so the test stops here.
        ASSERT_EQ(written.status, 0) << written.err;
        Failure fromFile = FailureOf([&] {
            AdXMLConfigurationParser parser;
            parser.SetInputFile(Wide(file));
        });
        // The number alone does not prove the refusal, since a missing file gives 29012 as well;
        // the reason in the text tells the two apart.
        EXPECT_EQ(fromFile.id, 29012);
        EXPECT_NE(fromFile.text.find("document type declaration"), std::string::npos)
            << fromFile.text;
    }
    EXPECT_FALSE(fifo.Opened());
}

// After path is closed two elements remain open, so 254 of the added ones reach level 256 and the
// 255th is one too deep. None of them is closed, so the packet is malformed as well; getting the
// depth message shows that the limit stops the parse before the end of the input is reached.
TEST(ConfigurationPacket, NestingBeyondTheDepthLimitIsRefused) {
    std::string packet = "<configuration><workspace><path>p</path>";
    for (int i = 0; i < 1000000; ++i)
        packet += "<x>";
    Failure failure = FailureOf([&] { AdXMLConfigurationParser parser(Wide(packet)); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.text, "Error: can not parse the input XML configuration packet\n\nError: "
                            "the document nests its elements deeper than 256 levels");
}

TEST(ConfigurationPacket, PacketFileIsReadLikeText) {
    std::string file = lumarc::testing::MakeScratchDir("packets") + "/packet.xml";
    lumarc::testing::WriteFile(file,
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<configuration><workspace><path>Public Queries/\xC3\xA9t\xC3\xA9"
                               "</path></workspace></configuration>\n");
    // The accented letters are two bytes each in the file and must come back unchanged, which
    // shows that the bytes are decoded by the declared encoding.
    AdXMLConfigurationParser parser;
    parser.SetInputFile(Wide(file));
    EXPECT_EQ(parser.GetDataType(), WORKSPACE);
    EXPECT_EQ(Utf8(parser.GetNodeValue(L"configuration/workspace/path/text()")),
              "Public Queries/\xC3\xA9t\xC3\xA9");
    // The same parser has just read a good file, and a missing one must still fail and not fall
    // back on the earlier document.
    Failure missing = FailureOf([&] { parser.SetInputFile(Wide(file + ".none")); });
    EXPECT_EQ(missing.id, 29012);
}

} // namespace
