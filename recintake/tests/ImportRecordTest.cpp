// The engine's entry and the record and update roads: configuration packets, new records of a
// stateful and a stateless type with every field kind, references through the mapping, updates
// by original id, and the error texts each road gives.
#include "ImportFixture.h"

#include <AdDiagnostic.h>

#include <cstdlib>

namespace recintake::testing {
namespace {

// The fixture's SetUp sends no configuration, so these tests start with an importer that has none.
class Entry : public ImportTest {};

TEST_F(Entry, ConfigurationPacketsDecideWhatDataPacketsDo) {
    std::string data = DataPacket({{{"headline", "entry-1"}}});
    EXPECT_EQ(Import(data), "Configuration is not set for import operation. You must set "
                            "configuration before an import operation.");
    // A configuration naming an unknown record type is refused as a whole: the data packet after
    // it still gets the answer for an importer that was never configured.
    Config missing;
    missing.recordType = "Nonesuch";
    EXPECT_EQ(Import(ConfigPacket(missing)),
              "RecordType 'Nonesuch' does not exist in the user database that you are importing!");
    EXPECT_NE(Import(data).find("Configuration is not set"), std::string::npos);

    EXPECT_EQ(Import(ConfigPacket(Config{})), "");
    // The misspelling is deliberate. This packet is refused while an accepted Defect configuration
    // is in force, and the data import that follows shows that the earlier one still applies.
    Config unknown;
    unknown.importData = "recrods";
    EXPECT_NE(Import(ConfigPacket(unknown)).find("Unknown import_data 'recrods'"),
              std::string::npos);
    // Both refused packets left the accepted configuration in force.
    EXPECT_EQ(Import(data), "");
    // The packet gave only a headline, so this severity is a default filled in for the new record.
    EXPECT_EQ(DefectColumn("entry-1", "severity"), "3-Average\n");
    // A null packet is no error: the answer is empty.
    EXPECT_EQ(importer_.Import(nullptr).IsEmpty() ? "" : "x", "");
}

TEST_F(Entry, TracesCategory58OnlyWhileItIsOn) {
    std::vector<std::string> lines;
    // The recorder holds a reference to the local vector, so it must be taken out again before the
    // test returns; SetRecorder({}) below does that.
    AdDiagnostic::SetRecorder(
        [&](const CString &line) { lines.push_back(lumarc::text::ToUtf8(line.GetString())); });
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    EXPECT_TRUE(lines.empty());
    setenv("LUMARC_DIAG", "58=1", 1);
    // Changing the environment variable alone has no effect here: the flags are read from it by
    // LoadFlags(), which is why it is called again after unsetenv, so that tracing does not stay
    // on for later tests.
    AdDiagnostic::LoadFlags();
    // There is no headline, so validation fails and the error trace expected below is written. The
    // answer itself is not looked at.
    Import(DataPacket({{{"priority", "5"}}}));
    unsetenv("LUMARC_DIAG");
    AdDiagnostic::LoadFlags();
    AdDiagnostic::SetRecorder({});
    auto has = [&](const std::string &text) {
        for (const std::string &line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("AdImporter: Import begins, xml_packet length = "));
    EXPECT_TRUE(has("AdImporter: Import is record data"));
    EXPECT_TRUE(has("AdImportRecordParser: GetRecordMap, fields number = 1"));
    EXPECT_TRUE(has("AdImporter: ImportRecord ends with error: Record validation failed!"));
    // The data packet is the one import made while the category was on, so this line shows that a
    // data packet too is first tested for being a configuration.
    EXPECT_TRUE(has("AdImportConfigurationDataParser: IsConfigurationData"));
}

class RecordRoad : public ImportTest {};

TEST_F(RecordRoad, NewStatefulRecordsWithEveryFieldKind) {
    // The file lies in a scratch folder, inside the attachment folder the fixture gave the
    // importer; elsewhere it would be refused.
    std::string file = lumarc::testing::MakeScratchDir("files") + "/notes.txt";
    lumarc::testing::WriteFile(file, "attached text");
    Config config;
    // With importstate on, the packet's State is taken over. The same State is sent again at the
    // end of the test without the flag and is passed over.
    config.flags = {{"importstate", "TRUE"}};
    // The mapping names the field of the referenced type by which a value is looked up: customer
    // by phone, related by headline. owner has no entry and is found by login.
    config.mapping = {{"customer", "phone"}, {"related", "headline"}};
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    // Order matters: kinds-2 refers to the two records before it, which must exist by then. The
    // odd values are cases of their own: blanks around owner, customer and platform, a dbid that
    // must not be taken over, and the word blank in mixed case.
    std::string packet = DataPacket({
        {{"headline", "kinds-0"}},
        {{"headline", "kinds-1"},
         {"State", "Opened"},
         {"description", "first & <second>\nline"},
         {"severity", "2-Major"},
         {"priority", "2"},
         {"owner", "  bob  "},
         {"customer", " +1 555 0100 "},
         {"due_date", "2024-05-06 07:08:09"},
         {"platform", "  Linux "},
         {"dbid", "999"},
         {"history", "7\t2020-01-02 03:04:05\tolduser\tSubmit\tno_value\tSubmitted\tmoved"},
         {"attachments", "11\n" + file + "\n13\nthe notes"}},
        {{"headline", "kinds-2"}, {"related", "kinds-1 ,  kinds-0"}, {"owner", "BlAnK"}},
    });
    ASSERT_EQ(Import(packet), "");

    // platform keeps its outer blanks, since a text value is stored as sent; the blanks around
    // owner and customer are dropped before the lookup, as the reference checks below show.
    EXPECT_EQ(DefectColumn("kinds-1", "severity || '|' || priority || '|' || platform || '|' || "
                                      "due_date"),
              "2-Major|2|  Linux |2024-05-06 07:08:09\n");
    EXPECT_EQ(Sql("SELECT s.name FROM Defect d JOIN statedef s ON s.id = d.state WHERE "
                  "d.headline = 'kinds-1';"),
              "Opened\n");
    std::string dbid = DefectDbId("kinds-1");
    EXPECT_NE(dbid, "999");
    // The value travelled with its markup characters and line feed escaped by Esc(), so this shows
    // they are unescaped once. The last line feed is the shell's.
    EXPECT_EQ(Sql("SELECT text FROM multiline_text WHERE entity_dbid = " + dbid + ";"),
              "first & <second>\nline\n");
    // References: the user by login, the customer found by its phone, the list by headline.
    EXPECT_EQ(Sql("SELECT u.login FROM Defect d JOIN users u ON u.dbid = d.owner WHERE "
                  "d.dbid = " +
                  dbid + ";"),
              "bob\n");
    EXPECT_EQ(Sql("SELECT c.name FROM Defect d JOIN Customer c ON c.dbid = d.customer WHERE "
                  "d.dbid = " +
                  dbid + ";"),
              "Acme Corp\n");
    // The list was sent as "kinds-1 ,  kinds-0", so two rows mean that it was split at the comma
    // and the blanks around each headline were dropped.
    EXPECT_EQ(Sql("SELECT count(*) FROM ref_list WHERE entity_dbid = " + DefectDbId("kinds-2") +
                  " AND target_dbid IN (" + dbid + ", " + DefectDbId("kinds-0") + ");"),
              "2\n");
    // An owner given as the word blank, in whatever mix of cases, leaves the field null instead of
    // looking for a user of that name.
    EXPECT_EQ(DefectColumn("kinds-2", "coalesce(owner, 'none')"), "none\n");
    EXPECT_EQ(Sql("SELECT user_name || '|' || action_timestamp || '|' || comments FROM history "
                  "WHERE entity_dbid = " +
                  dbid + " AND user_name = 'olduser';"),
              "olduser|2020-01-02 03:04:05|moved\n");
    // The packet gave the whole path; only its last part, notes.txt, is stored as the file name.
    EXPECT_EQ(Sql("SELECT filename || '|' || description || '|' || CAST(content AS TEXT) FROM "
                  "attachments WHERE entity_dbid = " +
                  dbid + ";"),
              "notes.txt|the notes|attached text\n");

    // Without importstate the record type chooses the state.
    Config plain;
    ASSERT_EQ(Import(ConfigPacket(plain)), "");
    ASSERT_EQ(Import(DataPacket({{{"headline", "kinds-3"}, {"State", "Opened"}}})), "");
    EXPECT_EQ(Sql("SELECT s.name FROM Defect d JOIN statedef s ON s.id = d.state WHERE "
                  "d.headline = 'kinds-3';"),
              "Submitted\n");
}

TEST_F(RecordRoad, StatelessRecordsAndPrettyPrintedPackets) {
    Config config;
    config.recordType = "Customer";
    config.originalId = "name";
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    // The tab is sent as a character reference in both forms. In the pretty one, line breaks and
    // indentation stand between the elements and must not end up in a value.
    std::vector<Fields> records = {{{"name", "Pretty Ltd"}, {"notes", "a\tb"}}};
    ASSERT_EQ(Import(DataPacket(records, true)), "");
    records = {{{"name", "Compact Ltd"}, {"notes", "a\tb"}}};
    ASSERT_EQ(Import(DataPacket(records, false)), "");
    EXPECT_EQ(Sql("SELECT c.name || '|' || m.text FROM Customer c JOIN multiline_text m ON "
                  "m.entity_dbid = c.dbid WHERE c.name LIKE '%Ltd' ORDER BY c.name;"),
              "Compact Ltd|a\tb\nPretty Ltd|a\tb\n");
}

TEST_F(RecordRoad, UtfSixteenInputBeyondTheBasicPlane) {
    // A database whose data code page is UTF-8 can hold the character; the session reads the
    // code page at log-on.
    auto set = lumarc::testing::RunProcess(
        {"sqlite3", database_.string(),
         "UPDATE db_info SET value = '65001' WHERE key = 'data_code_page';"});
    ASSERT_EQ(set.status, 0) << set.err;
    // This log-on must come after the update above. The fixture's session was opened before it and
    // still has the old code page, so the test uses a session and an importer of its own, which
    // needs its own configuration too.
    AdSessionPtr session = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    AdImporter importer;
    importer.SetSession(session);
    std::wstring config = lumarc::text::FromUtf8(ConfigPacket(Config{}));
    ASSERT_EQ(importer.Import(config.c_str()), CString());
    // The host's text is UTF-16 with a surrogate pair; python3's codecs make it.
    auto made = lumarc::testing::RunProcess(
        {lumarc::testing::Python(), "-c",
         "import sys; sys.stdout.buffer.write('<r><record><f name=\"headline\">smile "
         "\\U0001F600 \\u00e9</f></record></r>'.encode('utf-16-le'))"});
    ASSERT_EQ(made.status, 0);
    std::u16string utf16(made.out.size() / 2, u'\0');
    // The bytes are copied as they are, so this counts on a little-endian machine, matching the
    // utf-16-le written by python3.
    std::memcpy(utf16.data(), made.out.data(), utf16.size() * 2);
    std::wstring wide = lumarc::text::FromUtf16(utf16);
    EXPECT_EQ(lumarc::text::ToUtf8(importer.Import(wide.c_str()).GetString()), "");
    // In hex the stored bytes can be compared exactly: 736D696C6520 is "smile ", F09F9880 the one
    // character from the surrogate pair in four bytes, 20 a blank and C3A9 the accented e.
    EXPECT_EQ(Sql("SELECT hex(headline) FROM Defect WHERE headline LIKE 'smile %';"),
              "736D696C6520F09F988020C3A9\n");
}

TEST_F(RecordRoad, ReferenceLookupsThatFail) {
    Config config;
    config.mapping = {{"customer", "phone"}};
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    std::string none = Import(
        DataPacket({{{"headline", "ref-none"}, {"customer", "000"}}, {{"headline", "ref-after"}}}));
    EXPECT_EQ(none, "Reference field does not exist! \nEntityDef Name=Defect \nField "
                    "Name=customer \nRefEntityDef Name=Customer. ");
    EXPECT_EQ(DefectColumn("ref-none", "count(*)"), "0\n");
    EXPECT_EQ(DefectColumn("ref-after", "count(*)"), "0\n"); // later records are passed over

    // A configuration holds until the next accepted one, so the test switches to Customer to make
    // two records with one phone number, then back to Defect to refer to them.
    Config customers;
    customers.recordType = "Customer";
    customers.originalId = "name";
    ASSERT_EQ(Import(ConfigPacket(customers)), "");
    ASSERT_EQ(Import(DataPacket({{{"name", "Twin A"}, {"phone", "555-twin"}},
                                 {{"name", "Twin B"}, {"phone", "555-twin"}}})),
              "");
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    // Two customers match the phone, and the importer refuses the value rather than choosing one
    // of them.
    EXPECT_EQ(Import(DataPacket({{{"headline", "ref-two"}, {"customer", "555-twin"}}})),
              "Found multiple reference records, this is not allowed for reference or "
              "reference-list field values! \nRecordType=Defect \nField name=customer "
              "\nReferenced RecordType=Customer. ");
}

// A referenced type without states whose unique key is (dbid, name): the packet names the
// target by another field's value and the rest of its display id; the first word becomes the
// target's dbid and the words after it follow, so the whole display id finds the record.
TEST_F(RecordRoad, ReferencesToATypeKeyedByDbIdAndName) {
    {
        // The schema is changed in a fixed order: checked out, edited, saved, validated, checked
        // in, and only then is the user database upgraded to the new revision. The importer can
        // find Gadget in that database only after the last step.
        AdSessionPtr admin =
            lumarc::metadata::testing::LogOnDesigner(lumarc::store::sample::kAdmin);
        AdSchema *schema = GetSchema(admin, L"sample");
        schema->CheckOut(L"gadgets");
        AdEntityDef *gadget = BuildAuxEntityDef(admin, L"Gadget", 1);
        gadget->BuildActionDef(L"Submit", 1);
        gadget->BuildFieldDef(L"name", AD_FIELD_TEXT, 1)->SetMaxLength(254);
        gadget->BuildFieldDef(L"code", AD_FIELD_TEXT, 1)->SetMaxLength(254);
        // The second argument is the position in the key, so a display id is the dbid followed by
        // the name.
        gadget->AddUniqueKey(L"dbid", 1);
        gadget->AddUniqueKey(L"name", 2);
        GetEntityDef(admin, L"Defect")
            ->BuildFieldDef(L"gadget", AD_FIELD_REFERENCE, 1)
            ->SetReferenceEntityDef(gadget);
        schema->SaveWork(nullptr);
        CStringArray problems;
        ASSERT_EQ(schema->Validate(problems), 1)
            << (problems.GetSize() ? lumarc::text::ToUtf8(problems[0].GetString()) : "");
        schema->CheckIn(L"gadgets");
        GetDatabase(admin, lumarc::store::sample::kDatabase)->Upgrade(schema->GetSchemaRev(2));
    }
    // The session from SetUp was opened before the upgrade, so a new one is opened and handed to
    // the importer before any configuration is sent.
    session_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAlice);
    importer_.SetSession(session_);

    Config gadgets;
    gadgets.recordType = "Gadget";
    gadgets.originalId = "code";
    ASSERT_EQ(Import(ConfigPacket(gadgets)), "");
    // Two gadgets share the name gear, so the name alone cannot tell them apart; the code in the
    // first word has to.
    ASSERT_EQ(Import(DataPacket({{{"name", "gear"}, {"code", "P-1"}},
                                 {{"name", "gear"}, {"code", "P-2"}},
                                 {{"name", "axle"}, {"code", "P-3"}}})),
              "");
    // The shell's line feed is left on, because DefectColumn() below returns one as well and the
    // two are compared directly.
    std::string second = Sql("SELECT dbid FROM Gadget WHERE code = 'P-2';");
    ASSERT_FALSE(second.empty());

    Config defects;
    defects.mapping = {{"gadget", "code"}};
    ASSERT_EQ(Import(ConfigPacket(defects)), "");
    // P-2 is looked up in code and replaced by that gadget's dbid; with gear after it this makes
    // the full display id, which belongs to the second gadget and not the first.
    ASSERT_EQ(Import(DataPacket({{{"headline", "keyed-1"}, {"gadget", "P-2 gear"}}})), "");
    EXPECT_EQ(DefectColumn("keyed-1", "gadget"), second);
    // The first word names no record: the field fails and the record is not imported.
    EXPECT_EQ(Import(DataPacket({{{"headline", "keyed-2"}, {"gadget", "P-9 gear"}}})),
              "Reference field does not exist! \nEntityDef Name=Defect \nField "
              "Name=gadget \nRefEntityDef Name=Gadget. ");
    EXPECT_EQ(DefectColumn("keyed-2", "count(*)"), "0\n");
}

TEST_F(RecordRoad, ValidationAndCommitFailuresRevertTheRecord) {
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    // A value the field refuses: the platform's own text.
    EXPECT_EQ(Import(DataPacket({{{"headline", "bad-sev"}, {"severity", "9-Odd"}}})),
              "\"9-Odd\" is not one of the choices of the field \"severity\".");
    EXPECT_EQ(DefectColumn("bad-sev", "count(*)"), "0\n");
    // A mandatory field left empty: the validation text framed.
    std::string invalid = Import(DataPacket({{{"priority", "77"}}}));
    EXPECT_EQ(invalid.rfind("Record validation failed! \nDetails=", 0), 0u) << invalid;
    EXPECT_GT(invalid.size(), std::string("Record validation failed! \nDetails=").size());
    EXPECT_EQ(Sql("SELECT count(*) FROM Defect WHERE priority = 77;"), "0\n");

    // Makes the next Commit fail, once: the same packet goes through at the end of the test.
    lumarc::store::FailOnCall("Commit", 1);
    std::string commit = Import(DataPacket({{{"headline", "no-commit"}}}));
    EXPECT_EQ(commit.rfind("Record commit failed! \nDetails=", 0), 0u) << commit;
    EXPECT_EQ(DefectColumn("no-commit", "count(*)"), "0\n");
    ASSERT_EQ(Import(DataPacket({{{"headline", "no-commit"}}})), ""); // nothing was left open
}

TEST_F(RecordRoad, ARecordAndItsHistoryLandTogetherOrNotAtAll) {
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    // One history value holds both lines: tabs part the columns and a line feed parts the lines,
    // so a complete import gives two olduser rows.
    const std::vector<Fields> record = {
        {{"headline", "with-history"},
         {"history", "1\t2020-01-02 03:04:05\tolduser\tSubmit\tno_value\tSubmitted\tfirst\n"
                     "2\t2020-01-03 03:04:05\tolduser\tAssign\tSubmitted\tAssigned\tsecond"}}};
    // Runs the query anew at each call, so the same check serves after the failed import and after
    // the repeated one. Counting only olduser's lines leaves out those written under other logins.
    auto historyLines = [&] {
        return Sql("SELECT count(*) FROM history h JOIN Defect d ON d.dbid = h.entity_dbid "
                   "WHERE d.headline = 'with-history' AND h.user_name = 'olduser';");
    };

    // The history fails to be written after the record itself was: the record goes too.
    lumarc::store::FailOnCall("ImportHistory", 1);
    EXPECT_NE(Import(DataPacket(record)), "");
    EXPECT_EQ(DefectColumn("with-history", "count(*)"), "0\n");
    EXPECT_EQ(historyLines(), "0\n");

    // Sending the packet again gives one record with each line once.
    ASSERT_EQ(Import(DataPacket(record)), "");
    EXPECT_EQ(DefectColumn("with-history", "count(*)"), "1\n");
    EXPECT_EQ(historyLines(), "2\n");
}

class UpdateRoad : public ImportTest {};

TEST_F(UpdateRoad, UpdatesFindRecordsByOriginalId) {
    ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    // upd-1 is the record to update; the twins share a headline, which the record road allows, so
    // that an update by headline meets two matches.
    ASSERT_EQ(Import(DataPacket({{{"headline", "upd-1"}, {"priority", "1"}},
                                 {{"headline", "upd-twin"}},
                                 {{"headline", "upd-twin"}}})),
              "");
    Config update;
    // With updateinsert off, a record that is not found is an error; the configuration near the
    // end of the test turns it on, and such a record is then created.
    update.flags = {{"updaterecord", "TRUE"}, {"updateinsert", "false"}};
    ASSERT_EQ(Import(ConfigPacket(update)), "");
    EXPECT_EQ(Import(DataPacket({{{"headline", "upd-1"}, {"priority", "4"}}})), "");
    EXPECT_EQ(DefectColumn("upd-1", "priority"), "4\n");
    EXPECT_EQ(DefectColumn("upd-1", "count(*)"), "1\n");

    // The missing record comes first and ends the import, so the update of upd-1 to 3 behind it is
    // not carried out and the 4 stays.
    EXPECT_EQ(Import(DataPacket({{{"headline", "upd-missing"}, {"priority", "4"}},
                                 {{"headline", "upd-1"}, {"priority", "3"}}})),
              "Record does not exist for RecordType 'Defect'! \nRecord field=headline, "
              "value=upd-missing . ");
    EXPECT_EQ(DefectColumn("upd-1", "priority"), "4\n");
    // Without the original id field the search value is empty, and the answer reports it so; the
    // import does not fall back to another field.
    EXPECT_EQ(Import(DataPacket({{{"priority", "3"}}})),
              "Record does not exist for RecordType 'Defect'! \nRecord field=headline, "
              "value= . ");
    EXPECT_EQ(Import(DataPacket({{{"headline", "upd-twin"}, {"priority", "2"}}})),
              "Multiple records found for RecordType 'Defect'! This is not allowed for updating "
              "record, \nimporting record hisotry, importing attachment data, or importing "
              "duplicates. \nRecord field=headline, value=upd-twin . ");
    // Both twins are read in one line, to show that neither took the priority 2.
    EXPECT_EQ(DefectColumn("upd-twin", "group_concat(coalesce(priority, 'none'))"), "none,none\n");

    // The platform's validation text alone, and the old values kept.
    std::string invalid = Import(DataPacket({{{"headline", "upd-1"}, {"severity", "9-Odd"}}}));
    EXPECT_EQ(invalid.find("Record validation failed!"), std::string::npos);
    EXPECT_FALSE(invalid.empty());
    EXPECT_EQ(DefectColumn("upd-1", "severity"), "3-Average\n");

    Config insert;
    insert.flags = {{"updaterecord", "TRUE"}, {"updateinsert", "TRUE"}};
    ASSERT_EQ(Import(ConfigPacket(insert)), "");
    EXPECT_EQ(Import(DataPacket({{{"headline", "upd-new"}, {"priority", "2"}}})), "");
    EXPECT_EQ(DefectColumn("upd-new", "priority"), "2\n");
}

TEST_F(UpdateRoad, AnUnknownOriginalIdFieldIsReported) {
    Config config;
    config.originalId = "no_such_field";
    config.flags = {{"updaterecord", "TRUE"}};
    // The configuration is accepted although Defect has no such field: unlike the record type, the
    // original id is not refused until a data packet uses it.
    ASSERT_EQ(Import(ConfigPacket(config)), "");
    std::string answer = Import(DataPacket({{{"no_such_field", "x"}, {"headline", "nf"}}}));
    EXPECT_NE(answer.find("no_such_field"), std::string::npos) << answer;
    // The packet carries a real headline as well, so a record created in spite of the error would
    // be found here.
    EXPECT_EQ(DefectColumn("nf", "count(*)"), "0\n");
}

} // namespace
} // namespace recintake::testing
