// The readers' parse and its failures: the error text of the parse, validation against a named
// schema (and only that schema), hostile documents, the record reader's failures (thrown, never
// shown, the failed record freed), the conversion of library failures, and a write the
// serializer reports as failed.
#include "AdXMLBucketFormatter.h"
#include "AdXMLBucketParser.h"
#include "AdXMLRecordParser.h"
#include "Fixture.h"
#include "Hostile.h"
#include "TransportFailure.h"
#include "XmlText.h"
#include <LumarcXmlNamespaces.h>

#include "lumarc/store/Workspace.h"
#include "lumarc/ui_driver.h"

#include <AdDiagnostic.h>
#include <AdMessageUtil.h>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/impl/DOMErrorImpl.hpp>
#include <xercesc/dom/impl/DOMLocatorImpl.hpp>
#include <xercesc/util/PlatformUtils.hpp>

using namespace bundlemove::testing;

namespace {

// Both URIs are spelled out here rather than taken from LumarcXmlNamespaces.h, so the Namespaces
// test compares the header and the grammars with an independent copy. The documents the tests
// below validate are built from the same two strings.
const std::string kRecordNs = "http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Record/7.0";
const std::string kWorkspaceNs = "http://www.velmora.com/xmlns/prod/Velmora/Lumarc/Workspace/7.0";

TEST(Namespaces, HeaderAndGrammarsAgree) {
    EXPECT_EQ(Utf8(lumarc::xmlns::kRecordNamespaceUri), kRecordNs);
    EXPECT_EQ(Utf8(lumarc::xmlns::kWorkspaceNamespaceUri), kWorkspaceNs);
    // A plain search of the schema's text shows only that the URI occurs somewhere in it; that the
    // grammar applies it to the elements is left to the Lint calls further down.
    EXPECT_NE(lumarc::testing::ReadFile(SchemaFile("workspace.xsd")).find(kWorkspaceNs),
              std::string::npos);
    EXPECT_NE(lumarc::testing::ReadFile(SchemaFile("record.xsd")).find(kRecordNs),
              std::string::npos);
    // The grammars have teeth: records in the wrong namespace, or "fields" with attributes,
    // and workspace items without names are refused.
    const std::string root = "<lmr:records xmlns:lmr=\"" + kRecordNs + "\">";
    // An empty result from Lint means the document was accepted. This accepted document has to
    // come first: without it, a grammar that refuses everything would pass all the checks that
    // follow.
    EXPECT_EQ(
        Lint(root + "<Defect><fields><id>1</id></fields></Defect></lmr:records>", "record.xsd"),
        "");
    EXPECT_NE(Lint(root + "<lmr:Defect/></lmr:records>", "record.xsd"), "");
    EXPECT_NE(Lint(root + "<Defect><fields x=\"1\"/></Defect></lmr:records>", "record.xsd"), "");
    EXPECT_NE(Lint("<lmw:workspace xmlns:lmw=\"" + kWorkspaceNs + "\"><folder/></lmw:workspace>",
                   "workspace.xsd"),
              "");
    EXPECT_NE(Lint("<configuration><record pagesize=\"0\"><query record=\"Defect\"/></record>"
                   "</configuration>",
                   "configuration.xsd"),
              "");
}

// The tests that need alice_, the session the readers and writers are made with, use this fixture.
// The tests of the namespaces, the conversion and the DOM error handler need no session and are
// plain TESTs.
class Parsing : public SampleTest {};

TEST_F(Parsing, ErrorTextNamesTheBufferLineAndColumn) {
    AdXMLRecordParser reader(alice_);
    // The end tag of a closes b, so the text is not well-formed and fails although validation was
    // never switched on.
    Failure failure = FailureOf([&] { reader.SetInputData(L"<a><b></a>"); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_EQ(failure.type, 3);
    // rfind with position 0 can match only at the start, so this is a test of the prefix. The
    // column and the parser's own words after it are left open.
    EXPECT_EQ(failure.text.rfind("Error at file tmpsysbufid line: 1  column: ", 0), 0u)
        << failure.text;
    // After a failed parse the reader has no document.
    EXPECT_EQ(reader.NextRecord(), 0);
}

TEST_F(Parsing, OnlyTheLastValidationErrorIsReported) {
    AdXMLBucketParser reader(alice_);
    // SetInputData is the call that parses and throws, so validation and the schema location are
    // both set before it. The location is the namespace and the schema's path with a space
    // between, the same pairing that xsi:schemaLocation uses.
    reader.SetIsValidate(1);
    reader.SetSchemaLocation(Wide(kWorkspaceNs + " " + SchemaFile("workspace.xsd")));
    const std::string bad = "<lmw:workspace xmlns:lmw=\"" + kWorkspaceNs +
                            "\">\n<folder/>\n<folder/>\n</lmw:workspace>";
    Failure failure = FailureOf([&] { reader.SetInputData(Wide(bad)); });
    ASSERT_TRUE(failure.thrown);
    EXPECT_NE(failure.text.find(" line: 3 "), std::string::npos) << failure.text;
    EXPECT_EQ(failure.text.find(" line: 2 "), std::string::npos) << failure.text;
    // The same reader, with its settings untouched, then takes a valid document: the error of the
    // failed parse must not linger and spoil the next one.
    const std::string good =
        "<lmw:workspace xmlns:lmw=\"" + kWorkspaceNs + "\"><folder name=\"f\"/></lmw:workspace>";
    EXPECT_FALSE(FailureOf([&] { reader.SetInputData(Wide(good)); }).thrown);
    EXPECT_EQ(reader.NextBucket(), 1);
}

TEST_F(Parsing, OnlyTheSchemaTheHostNamedIsRead) {
    WatchedFifo fifo;
    // The document points at a schema of its own; the reader validates against the host's.
    const std::string document = "<lmw:workspace xmlns:lmw=\"" + kWorkspaceNs +
                                 "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                 "xsi:schemaLocation=\"" +
                                 kWorkspaceNs + " " + fifo.Path() +
                                 "\"><folder name=\"f\"/></lmw:workspace>";
    AdXMLBucketParser reader(alice_);
    reader.SetIsValidate(1);
    reader.SetSchemaLocation(Wide(kWorkspaceNs + " " + SchemaFile("workspace.xsd")));
    EXPECT_FALSE(FailureOf([&] { reader.SetInputData(Wide(document)); }).thrown);
    // Opened() also ends the watcher's loop, so it is asked only once the parse is over. A reader
    // that opened the FIFO after this call would go unrecorded and could wait for a writer that
    // never comes.
    EXPECT_FALSE(fifo.Opened());
}

// Two kinds of proof are used together. Entity x leads to a file with known text, which would show
// up in the headline if it were read; entity y and the later DTD lead to the FIFO, which records
// the mere opening.
TEST_F(Parsing, HostileDocumentsReadNoOutsideFile) {
    WatchedFifo fifo;
    std::string secret = lumarc::testing::MakeScratchDir("secret") + "/secret.txt";
    lumarc::testing::WriteFile(secret, "SECRET");
    const std::string entity = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY x SYSTEM \"" +
                               secret + "\">\n<!ENTITY y SYSTEM \"" + fifo.Path() +
                               "\">]>\n<r><Defect><fields><headline>&x;&y;</headline></fields>"
                               "</Defect></r>";
    AdXMLRecordParser reader(alice_);
    // The outside entities do not make the document fail. It parses, the record is found, and both
    // references come out as nothing, which is why the headline is present in the map but empty.
    ASSERT_FALSE(FailureOf([&] { reader.SetInputData(Wide(entity)); }).thrown);
    ASSERT_EQ(reader.NextRecord(), 1);
    CMapStringToOb map;
    reader.GetRecordMap(map);
    CObject *headline = nullptr;
    ASSERT_TRUE(map.Lookup(L"headline", headline));
    EXPECT_EQ(Utf8(*reinterpret_cast<CString *>(headline)), "");
    // CMapStringToOb holds bare pointers and does not delete what they point to, so a map that
    // GetRecordMap has filled is handed back here, together with the entity def of the record it
    // came from.
    AdXMLRecordParser::ReleaseRecordMap(map, reader.GetEntityDef());

    const std::string dtd =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"" + fifo.Path() + "\">\n<r/>";
    AdXMLBucketParser buckets(alice_);
    EXPECT_FALSE(FailureOf([&] { buckets.SetInputData(Wide(dtd)); }).thrown);
    EXPECT_EQ(buckets.NextBucket(), 0);
    EXPECT_FALSE(fifo.Opened());

    // Entity l0 is 2 characters and each level repeats the one below ten times, so l9 would expand
    // to 2 * 10^9 characters. Only the failure and its type are judged here; the next test checks
    // the exact message.
    Failure bomb = FailureOf(
        [&] { reader.SetInputData(Wide(BillionLaughs("r", "<r><Defect>&l9;</Defect></r>"))); });
    EXPECT_TRUE(bomb.thrown);
    EXPECT_EQ(bomb.type, 3);
}

// A document that declares `entity` and uses it through `body` (the text inside the root).
std::string WithEntities(const std::string &entities, const std::string &body) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n" + entities + "]>\n<r>" + body + "</r>";
}

// What each reader makes of a document: the failure, or none.
std::vector<std::pair<std::string, Failure>> ReadWithEveryReader(const AdSessionPtr &session,
                                                                 const std::string &document) {
    // The text is converted outside FailureOf, so a failure of the conversion itself is not taken
    // for a reader's. Each reader is made anew inside its own call, so the outcome of one cannot
    // affect the other.
    CString text = Wide(document);
    std::vector<std::pair<std::string, Failure>> outcomes;
    outcomes.emplace_back("record reader", FailureOf([&] {
                              AdXMLRecordParser reader(session);
                              reader.SetInputData(text);
                          }));
    outcomes.emplace_back("workspace reader", FailureOf([&] {
                              AdXMLBucketParser reader(session);
                              reader.SetInputData(text);
                          }));
    return outcomes;
}

TEST_F(Parsing, EntitiesThatWouldExpandBeyondTheLimitAreRefusedBeforeAnyExpansion) {
    // One entity of a megabyte used 990 times (fewer expansions than the count limit allows)
    // would build a text of a gigabyte; nested entities and attribute values alike.
    const std::string mega(1 << 20, 'a');
    std::string refs;
    for (int i = 0; i < 990; ++i)
        refs += "&big;";
    const std::string big = "<!ENTITY big \"" + mega + "\">\n";
    struct Case {
        std::string name;
        std::string document;
        std::string entity;
    };
    // The entity expected in the message is the first one past the limit, not the one the body
    // uses. In the nested case l0 to l3 are 2, 20, 200 and 2000 characters, and l4 with 20000 is
    // the first above 10000, although the body names l9. In the last case e is declared but never
    // used, and the document is still refused: the declaration alone is enough.
    const Case cases[] = {
        {"in text",
         WithEntities(big, "<Defect><fields><headline>" + refs +
                               "</headline>"
                               "</fields></Defect>"),
         "big"},
        {"in an attribute", WithEntities(big, "<Defect note=\"" + refs + "\"/>"), "big"},
        {"nested", BillionLaughs("r", "<r><Defect note=\"&l9;\"/></r>"), "l4"},
        {"just past the limit",
         WithEntities("<!ENTITY e \"" + std::string(AdXMLParser::kEntityTextLimit + 1, 'x') + "\">",
                      "<Defect/>"),
         "e"},
    };
    for (const Case &c : cases) {
        for (const auto &outcome : ReadWithEveryReader(alice_, c.document)) {
            SCOPED_TRACE(c.name + ", " + outcome.first);
            EXPECT_EQ(outcome.second.id, 29046);
            EXPECT_EQ(outcome.second.type, 3);
            // The 10000 is written out here while the last case takes its length from
            // kEntityTextLimit, so the two have to be kept in step when the limit changes.
            EXPECT_EQ(outcome.second.text, "Error: the entity \"" + c.entity +
                                               "\" of the document expands to more than 10000 "
                                               "characters");
        }
    }
    // Entities within the limit are expanded as before.
    const std::string ten(1000, 't');
    AdXMLRecordParser reader(alice_);
    ASSERT_FALSE(FailureOf([&] {
                     reader.SetInputData(Wide(WithEntities(
                         "<!ENTITY t \"" + ten + "\"><!ENTITY two \"&t;&t;\">",
                         "<Defect><fields><headline>&two;&two;&two;&two;&two;</headline></fields>"
                         "</Defect>")));
                 }).thrown);
    ASSERT_EQ(reader.NextRecord(), 1);
    CMapStringToOb map;
    reader.GetRecordMap(map);
    CObject *headline = nullptr;
    ASSERT_TRUE(map.Lookup(L"headline", headline));
    // Entity t is 1000 characters and two is t twice, 2000, so five uses of two make 10000.
    // Neither entity is past the limit, and the whole text must arrive uncut.
    EXPECT_EQ(reinterpret_cast<CString *>(headline)->GetLength(), 10000);
    AdXMLRecordParser::ReleaseRecordMap(map, reader.GetEntityDef());
}

TEST_F(Parsing, NestingBeyondTheDepthLimitIsRefused) {
    auto nested = [](size_t levels) {
        std::string document = "<r><Defect><fields>";
        for (size_t i = 0; i < levels; ++i)
            document += "<x>";
        for (size_t i = 0; i < levels; ++i)
            document += "</x>";
        return document + "</fields></Defect></r>";
    };
    // With the limit of 256 that the message names, limit - 3 gives 253 x elements and the three
    // around them, 256 levels in all, the deepest document accepted. limit - 2 gives 257, the
    // first one refused. None of these elements is a folder, so the workspace reader answers
    // exactly as the record reader does.
    const size_t limit = AdXMLParser::kElementDepthLimit;
    // r, Defect and fields are three levels of their own.
    for (const auto &outcome : ReadWithEveryReader(alice_, nested(limit - 3)))
        EXPECT_FALSE(outcome.second.thrown) << outcome.first << ": " << outcome.second.text;
    // A million levels are refused at the limit: what the parse costs is the limit's worth.
    for (size_t levels : {limit - 2, size_t(1000000)}) {
        for (const auto &outcome : ReadWithEveryReader(alice_, nested(levels))) {
            SCOPED_TRACE(outcome.first + ", " + std::to_string(levels));
            EXPECT_EQ(outcome.second.id, 29045);
            EXPECT_EQ(outcome.second.type, 3);
            EXPECT_EQ(outcome.second.text,
                      "Error: the document nests its elements deeper than 256 levels");
        }
    }
}

// A workspace document's folders nest apart from its other elements: as deep as the store holds
// folders, and an item's own elements below the deepest of them as deep as any document's
// elements; so the document's depth is bounded by the two limits together, and a document past
// either is refused at that limit.
TEST_F(Parsing, AWorkspaceDocumentsFoldersAndOtherElementsNestWithinLimitsOfTheirOwn) {
    // The folders are nested one in another, and the x elements are nested inside the innermost
    // folder, so the two depths can be set apart from each other.
    auto document = [](size_t folders, size_t inner) {
        std::string text = "<workspace>";
        for (size_t i = 0; i < folders; ++i)
            text += "<folder name=\"f\">";
        for (size_t i = 0; i < inner; ++i)
            text += "<x>";
        for (size_t i = 0; i < inner; ++i)
            text += "</x>";
        for (size_t i = 0; i < folders; ++i)
            text += "</folder>";
        return text + "</workspace>";
    };
    const size_t folders = lumarc::store::kMaxFolderDepth;
    const size_t limit = AdXMLParser::kElementDepthLimit;
    const std::string tooManyFolders =
        "Error: the document nests its folders deeper than 251 levels";
    const std::string tooManyElements =
        "Error: the document nests its elements deeper than 256 levels";
    struct Case {
        size_t folders;
        size_t inner; // elements below the deepest folder; the document element is one more
        int refusal;
        // A reference to one of the two messages above, which must therefore outlive the table.
        // The case that succeeds names one too, but it is not looked at there.
        const std::string &text;
    };
    // With limits of 251 folders and 256 other elements, the first case is the deepest document
    // accepted: 251 folders, 255 x elements and the workspace element, which counts with the x
    // elements, 507 levels in all. One more folder gives 29050, one more x gives 29045. The last
    // case shows that unused folder depth cannot be spent on other elements.
    const Case cases[] = {
        {folders, limit - 1, 0, tooManyFolders}, {folders + 1, 0, 29050, tooManyFolders},
        {100000, 0, 29050, tooManyFolders},      {folders, limit, 29045, tooManyElements},
        {1, 100000, 29045, tooManyElements},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.folders) + " folders, " + std::to_string(c.inner) +
                     " elements below");
        AdXMLBucketParser reader(alice_);
        Failure failure =
            FailureOf([&] { reader.SetInputData(Wide(document(c.folders, c.inner))); });
        if (c.refusal == 0) {
            EXPECT_FALSE(failure.thrown) << failure.text;
            int found = 0;
            // Nested folders are each found as a bucket of their own, so the walk must return
            // exactly as many as were written, and the deepest one is not lost.
            while (reader.NextBucket())
                ++found;
            EXPECT_EQ(found, static_cast<int>(c.folders));
            continue;
        }
        EXPECT_EQ(failure.id, c.refusal);
        EXPECT_EQ(failure.type, 3);
        EXPECT_EQ(failure.text, c.text);
    }
}

TEST_F(Parsing, RecordMapFailureIsThrownNeverShownAndLeavesNoPartialRecord) {
    // The driver records message boxes instead of showing them and has to be installed before the
    // reader is used. It is declared ahead of the guard that installs it, so it is destroyed after
    // that guard.
    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    AdXMLRecordParser reader(alice_);
    // The element beside fields is what spoils the record. It stands after a good headline, so a
    // value may already have been read when the failure comes; the map must still be empty
    // afterwards, as the caller would otherwise hold half a record.
    reader.SetInputData(L"<r><Defect note=\"n\"><fields><headline>h</headline></fields>"
                        L"<other/></Defect></r>");
    ASSERT_EQ(reader.NextRecord(), 1);
    CMapStringToOb map;
    Failure failure = FailureOf([&] { reader.GetRecordMap(map); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.type, 3);
    EXPECT_EQ(failure.text, "Exception: the format of import file is invalid");
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_TRUE(driver.messageBoxes.empty());
}

TEST_F(Parsing, LaterEntryOfAKeyReplacesAndFreesTheEarlier) {
    AdXMLRecordParser reader(alice_);
    // The headline is given three times, as an attribute, as "one" and as "two", and the last in
    // the document stays. The comment and the loose text around the record check that NextRecord
    // passes over nodes that are not elements.
    reader.SetInputData(L"<r>\n<!-- first -->\n<Defect headline=\"attribute\" extra=\"e\">"
                        L"<fields><headline>one</headline><severity><value>2-Major</value>"
                        L"</severity><headline>two</headline><related/><nofield>x</nofield>"
                        L"</fields></Defect>\n text \n</r>");
    ASSERT_EQ(reader.NextRecord(), 1);
    CMapStringToOb map;
    EXPECT_EQ(reader.GetRecordMap(map), 4);
    CObject *value = nullptr;
    ASSERT_TRUE(map.Lookup(L"headline", value));
    EXPECT_EQ(Utf8(*reinterpret_cast<CString *>(value)), "two");
    ASSERT_TRUE(map.Lookup(L"severity", value));
    EXPECT_EQ(Utf8(*reinterpret_cast<CString *>(value)), "2-Major");
    ASSERT_TRUE(map.Lookup(L"related", value));
    // An empty related element gives an empty list, not a missing entry. The cast has to follow
    // the kind of field, a CPtrList here and a CString for the others, because the map knows only
    // CObject pointers and nothing checks a reinterpret_cast.
    EXPECT_EQ(reinterpret_cast<CPtrList *>(value)->GetCount(), 0);
    // A name that is no field of the record type is left out of the map without failing the
    // record.
    EXPECT_FALSE(map.Lookup(L"nofield", value));
    AdXMLRecordParser::ReleaseRecordMap(map, reader.GetEntityDef());
    EXPECT_EQ(reader.NextRecord(), 0);
    EXPECT_EQ(reader.NextRecord(), 0);
}

TEST_F(Parsing, ANewInputKeepsTheCurrentRecordAndThePosition) {
    // Builds the map afresh on each call, so it shows what the reader holds as its current record
    // at that moment. The text is copied out before the release, after which the pointer must not
    // be used.
    auto headlineOf = [&](AdXMLRecordParser &reader) {
        CMapStringToOb map;
        reader.GetRecordMap(map);
        CObject *value = nullptr;
        std::string text =
            map.Lookup(L"headline", value) ? Utf8(*reinterpret_cast<CString *>(value)) : "";
        AdXMLRecordParser::ReleaseRecordMap(map, reader.GetEntityDef());
        return text;
    };
    // The position counts the root's child elements, not its records. Two have been passed when
    // this file is set, so reading goes on at the third child: "five" and x are skipped and "six"
    // is found. Were only records counted, there would be none left.
    std::string file = lumarc::testing::MakeScratchDir("records") + "/third.xml";
    lumarc::testing::WriteFile(file, "<r><Defect><fields><headline>five</headline></fields>"
                                     "</Defect><x/><Defect><fields><headline>six</headline>"
                                     "</fields></Defect></r>");
    AdXMLRecordParser reader(alice_);
    reader.SetInputData(L"<r><Defect><fields><headline>one</headline></fields></Defect></r>");
    ASSERT_EQ(reader.NextRecord(), 1);
    reader.SetInputData(L"<r><Defect><fields><headline>two</headline></fields></Defect>"
                        L"<Defect><fields><headline>three</headline></fields></Defect></r>");
    // The record found in the first input is still the current one, its document gone.
    ASSERT_TRUE(reader.GetEntityDef() != nullptr);
    EXPECT_EQ(headlineOf(reader), "one");
    // The position goes on from where the first input left it.
    ASSERT_EQ(reader.NextRecord(), 1);
    EXPECT_EQ(headlineOf(reader), "three");
    reader.SetInputFile(Wide(file));
    EXPECT_EQ(headlineOf(reader), "three");
    ASSERT_EQ(reader.NextRecord(), 1);
    EXPECT_EQ(headlineOf(reader), "six");
    EXPECT_EQ(reader.NextRecord(), 0);
    EXPECT_EQ(headlineOf(reader), "six") << "the last record found stays current";
}

TEST_F(Parsing, ReadersTraceUnderSixtyOneAndWritersUnderSixtyTwo) {
    std::vector<std::string> lines;
    AdDiagnostic::SetRecorder([&](const CString &line) { lines.push_back(Utf8(line)); });
    // The variable has no effect until LoadFlags reads it, hence the call after setting it and
    // again after unsetting it.
    setenv("LUMARC_DIAG", "61=4,62=1", 1);
    AdDiagnostic::LoadFlags();
    std::string missing = lumarc::testing::MakeScratchDir("trace") + "/none.xml";
    AdXMLRecordParser reader(alice_);
    EXPECT_TRUE(FailureOf([&] { reader.SetInputFile(Wide(missing)); }).thrown);
    AdXMLBucketFormatter writer(alice_);
    EXPECT_TRUE(FailureOf([&] {
                    // The character U+0002 is not allowed in XML 1.0, so this name cannot be
                    // written as a document. That gives the writer a failure to trace.
                    writer.FormatBucket(CString(L"bad\x02"), 4, nullptr, 0);
                    writer.WriteToString();
                }).thrown);
    unsetenv("LUMARC_DIAG");
    AdDiagnostic::LoadFlags();
    // The recorder refers to the local vector of lines, so it is taken out before the test ends.
    // The checks before this point are EXPECTs, not ASSERTs, so a failed one does not skip the
    // clean-up.
    AdDiagnostic::SetRecorder({});
    auto has = [&](const std::string &part) {
        for (const std::string &line : lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("AdXMLRecordParser::SetInputFile: input file is: " + missing));
    EXPECT_TRUE(has("AdXMLParser::SetInputFile:  ends with exception: "));
    EXPECT_TRUE(has("AdXMLFormatter::WriteToString:  ends with exception: "));
}

TEST(Conversion, EveryFailureBecomesOneTypeThreeMessage) {
    using namespace lumarc::transport;
    // The category picks the general message, 29039 for reading and 29041 for writing, and keep
    // decides which messages survive in its place. The same framework message "x != 0" becomes the
    // general text under LibraryOnly but keeps its own words, with id 0, under
    // LibraryAndFramework. A thrown int has no text to keep, so it gets the general message. A
    // null text means that only a non-empty message is required.
    struct Case {
        int category;
        KeepText keep;
        std::function<void()> fail;
        int id;
        const char *text;
    } cases[] = {
        {kReadCategory, KeepText::LibraryOnly,
         [] { throw xercesc::DOMException(xercesc::DOMException::INVALID_CHARACTER_ERR); }, 0,
         nullptr},
        {kWriteCategory, KeepText::LibraryOnly,
         [] { AdThrowMsgExcept(AdGetBadValue0MsgID(), L"x != 0", L"test", 1); }, 29041,
         "An error occurs during formatting"},
        {kReadCategory, KeepText::LibraryOnly,
         [] { AdThrowMsgExcept(AdGetBadValue0MsgID(), L"x != 0", L"test", 1); }, 29039,
         "An error occurs during the parsing"},
        {kReadCategory, KeepText::LibraryAndFramework,
         [] { AdThrowMsgExcept(AdGetBadValue0MsgID(), L"x != 0", L"test", 1); }, 0, "x != 0"},
        {kReadCategory, KeepText::LibraryOnly, [] { throw 42; }, 29039, nullptr},
    };
    for (Case &c : cases) {
        Failure failure = FailureOf(
            [&] { Converting(c.category, L"Test", L"Case", L"test", 1, c.keep, c.fail); });
        ASSERT_TRUE(failure.thrown);
        EXPECT_EQ(failure.type, 3);
        EXPECT_EQ(failure.id, c.id) << failure.text;
        EXPECT_FALSE(failure.text.empty());
        if (c.text) {
            EXPECT_NE(failure.text.find(c.text), std::string::npos) << failure.text;
        }
    }
}

TEST_F(Parsing, AWriteTheSerializerReportsAsFailedIsATypeThreeMessage) {
    AdXMLBucketFormatter writer(alice_);
    // Formatting the bucket stands outside FailureOf: it must accept the bad name, and the failure
    // has to come from WriteToString.
    writer.FormatBucket(CString(L"Personal Queries/bad\x01name"), 4, nullptr, 0);
    CString text;
    Failure failure = FailureOf([&] { text = writer.WriteToString(); });
    EXPECT_TRUE(failure.thrown);
    EXPECT_EQ(failure.type, 3);
    EXPECT_FALSE(failure.text.empty());
    // The exception leaves before the assignment is made, so the caller's string stays as it was
    // and no part of a document reaches it.
    EXPECT_TRUE(text.IsEmpty());
}

TEST(DomErrorHandler, EveryReportCountsAndTheLastTextStays) {
    TRANSPORTERNS::AdDOMErrorHandler handler;
    EXPECT_FALSE(handler.hasErrors());
    EXPECT_TRUE(handler.getErrors().IsEmpty());
    lumarc::transport::XStr uri(L"out.xml");
    lumarc::transport::XStr first(L"first");
    lumarc::transport::XStr second(L"second");
    xercesc::DOMLocatorImpl where(4, 7, nullptr, uri);
    xercesc::DOMErrorImpl warning(xercesc::DOMError::DOM_SEVERITY_WARNING, first, &where);
    // Returning true tells the DOM library to carry on after the error, and the handler does so
    // even for the fatal one below. A warning alone is already enough for hasErrors.
    EXPECT_TRUE(handler.handleError(warning));
    EXPECT_TRUE(handler.hasErrors());
    EXPECT_EQ(handler.GetWorstSeverity(), 1);
    EXPECT_EQ(Utf8(handler.getErrors()), "Warning at file out.xml line: 4  column: 7 first");
    // This error has no locator, so its text carries no file name, line or column and the message
    // follows "at file" directly. The worst severity rises from 1, a warning, to 3, a fatal error,
    // while the text of the warning is replaced, not added to.
    xercesc::DOMErrorImpl fatal(xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR, second, nullptr);
    EXPECT_TRUE(handler.handleError(fatal));
    EXPECT_EQ(handler.GetWorstSeverity(), 3);
    EXPECT_EQ(Utf8(handler.getErrors()), "Fatal Error at file second");
}

} // namespace
