// Packets built to make the importer read more than it should: records hidden in comments and
// CDATA or nested in records, elements nested without end, and attachment names that lead out
// of the import's folder, to links, devices, FIFOs or files larger than the limit.
#include "AttachmentCopy.h"
#include "ImportFixture.h"

#include <IXmlStream.h>
#include <KeMsgException.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace recintake::testing {
namespace {

namespace fs = std::filesystem;

// A Defect configuration is accepted before each test, so a refusal comes from the data packet and
// not from a missing configuration.
class HostileImport : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        ASSERT_EQ(Import(ConfigPacket(Config{})), "");
    }
    // The count as the sqlite3 shell prints it, line feed included: none is "0\n". The pattern is
    // pasted into the SQL unescaped, so % and _ are wildcards and it must hold no single quote.
    std::string CountDefects(const std::string &headlinePattern) const {
        return Sql("SELECT count(*) FROM Defect WHERE headline LIKE '" + headlinePattern + "';");
    }
};

TEST_F(HostileImport, RecordsInCommentsOrCdataAreText) {
    const std::string packet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><records>"
        "<!-- <record><field name=\"headline\">hidden-comment</field></record> -->"
        "<record><field name=\"headline\">shown-1</field>"
        "<field name=\"description\"><![CDATA[<record><field name=\"headline\">hidden-cdata"
        "</field></record>]]></field></record>"
        "<?note <record><field name=\"headline\">hidden-pi</field></record>?>"
        "<record><field name=\"headline\">shown-2</field></record></records>";
    ASSERT_EQ(Import(packet), "");
    // Both prefixes are asked for, so a record read out of the comment, the CDATA section or the
    // processing instruction would add a hidden- line and break the match.
    EXPECT_EQ(Sql("SELECT headline FROM Defect WHERE headline LIKE 'shown-%' OR headline LIKE "
                  "'hidden-%' ORDER BY headline;"),
              "shown-1\nshown-2\n");
    // The CDATA section stays the description's text.
    EXPECT_EQ(Sql("SELECT m.text FROM multiline_text m JOIN Defect d ON m.entity_dbid = d.dbid "
                  "WHERE d.headline = 'shown-1';"),
              "<record><field name=\"headline\">hidden-cdata</field></record>\n");
}

// The packet is well-formed XML, so xmllint passes it and the refusal is the importer's own.
// nest-before is complete before the nesting is met and stays stored: a refused record does not
// undo those before it.
TEST_F(HostileImport, ARecordNestedInARecordIsRefusedAndNeitherStored) {
    const std::string packet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><records>"
                               "<record><field name=\"headline\">nest-before</field></record>"
                               "<record><field name=\"headline\">nest-outer</field>"
                               "<record><field name=\"headline\">nest-inner</field></record>"
                               "</record></records>";
    std::string answer = Import(packet);
    EXPECT_NE(answer.find("A record holds another record"), std::string::npos) << answer;
    EXPECT_EQ(Sql("SELECT headline FROM Defect WHERE headline LIKE 'nest-%';"), "nest-before\n");
}

TEST_F(HostileImport, NestingWithoutEndStopsAtTheDepthLimit) {
    // A million levels cost no more than the limit's worth: the reader stops at level 257.
    const int levels = 1000000;
    // The headline comes before the nesting, so a Defect stored in spite of the refusal would be
    // counted below. records is level 1 and record level 2, so the 254th x is level 256 and the
    // 255th is the first refused.
    std::string packet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><records><record>"
                         "<field name=\"headline\">deep</field>";
    for (int i = 0; i < levels; ++i)
        packet += "<x>";
    packet += "</record></records>";
    // The x elements are never closed, so xmllint would reject this packet; it must go in
    // unchecked.
    std::string answer = ImportUnchecked(packet);
    EXPECT_NE(answer.find("nest deeper than the limit of 256 levels"), std::string::npos) << answer;
    EXPECT_EQ(CountDefects("deep"), "0\n");
}

TEST(TokenReader, DepthUpToTheLimitReadsAndOneMoreThrows) {
    for (size_t depth : {IXmlStream::kDepthLimit, IXmlStream::kDepthLimit + 1}) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += "<a>";
        for (size_t i = 0; i < depth; ++i)
            text += "</a>";
        std::istringstream in(text);
        IXmlStream reader(in);
        size_t starts = 0;
        bool thrown = false;
        try {
            // The loop ends at the first token that is no start tag. At depth 256 that is the
            // first end tag; at 257 the exception comes before the last start tag is counted, so
            // starts stays at 256.
            while (reader.GetNextTokenType() == XmlToken_STag) {
                XmlSTag tag;
                reader >> tag;
                ++starts;
            }
        } catch (KeMsgException *failure) {
            thrown = true;
            // The exception is thrown as a pointer, so the handler has to free it.
            failure->Delete();
        }
        EXPECT_EQ(thrown, depth > IXmlStream::kDepthLimit) << depth;
        EXPECT_EQ(starts, std::min(depth, IXmlStream::kDepthLimit)) << depth;
    }
}

class HostileAttachments : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        // The target record needs the record configuration; the attachments configuration then
        // replaces it and stays in force for the test.
        ASSERT_EQ(Import(ConfigPacket(Config{})), "");
        ASSERT_EQ(Import(DataPacket({{{"headline", "att-target"}}})), "");
        Config attachments;
        attachments.importData = "attachments";
        ASSERT_EQ(Import(ConfigPacket(attachments)), "");
        dir_ = lumarc::testing::MakeScratchDir("hostile");
        // One level above the import's folder, which is scratch under TestHome(), so ../secret.txt
        // named from that folder leads here. The content is known, so a leak would show in
        // Stored().
        outside_ = lumarc::testing::TestHome() + "/secret.txt";
        lumarc::testing::WriteFile(outside_, "SECRET");
    }
    // Attaches the named file to the target; the importer's answer.
    std::string Attach(const std::string &named) {
        // The headline finds the record to attach to. In the attachment value, 9 is the id that
        // error answers repeat as Attachment_ID=9, the path follows, and the last line is the
        // description.
        return Import(DataPacket(
            {{{"headline", "att-target"}, {"attachments", "9\n" + named + "\n1\nhostile"}}}));
    }
    std::string Stored() const {
        return Sql("SELECT filename || '=' || CAST(content AS TEXT) FROM attachments WHERE "
                   "entity_dbid = " +
                   DefectDbId("att-target") + " ORDER BY filename;");
    }
    std::string dir_;
    std::string outside_;
};

TEST_F(HostileAttachments, OnlyRegularFilesInsideTheFolderBelowTheLimitAreRead) {
    // The link lies inside the folder and its target outside; the expected reason shows that a
    // name is judged by where the link leads.
    fs::create_symlink(outside_, dir_ + "/link-out.txt");
    fs::create_symlink("/dev/zero", dir_ + "/zero");
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so an
    // importer that did so would hang the test.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    // Larger than the limit without taking the space: a sparse file.
    const std::string large = dir_ + "/large.bin";
    lumarc::testing::WriteFile(large, "");
    // One byte over the limit, 67108865, is the smallest size that must be refused.
    fs::resize_file(large, static_cast<uintmax_t>(recintake::kAttachmentSizeLimit) + 1);
    struct Case {
        std::string named;
        std::string reason; // "" = refused without a reason of its own (cannot be read)
    };
    const std::string hostile = "hostile/";
    const Case cases[] = {
        {outside_, "is not inside the import's attachment folder"},
        {"../secret.txt", "is not inside the import's attachment folder"},
        {hostile + "link-out.txt", "is not inside the import's attachment folder"},
        {"/dev/zero", "is not inside the import's attachment folder"},
        {hostile + "zero", "is not inside the import's attachment folder"},
        {hostile + "fifo", "is not a regular file"},
        {hostile + "large.bin", "is larger than 67108864 bytes"},
        {"/proc/self/environ", "is not inside the import's attachment folder"},
        {hostile + "missing.txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        std::string answer = Attach(c.named);
        EXPECT_EQ(answer.rfind("Unable to import attachment! Attachment_ID=9. \n", 0), 0u)
            << answer;
        if (!c.reason.empty()) {
            EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
        }
        // Checked after each case, so a stored row points at the name that caused it.
        EXPECT_EQ(Stored(), "");
    }
    // A file inside the folder, named relative to it or by its whole path, is read.
    lumarc::testing::WriteFile(dir_ + "/good.txt", "good");
    fs::create_symlink("good.txt", dir_ + "/link-in.txt");
    EXPECT_EQ(Attach(hostile + "good.txt"), "");
    // This link leads to a file inside the folder, so it is followed; the attachment is stored
    // under the link's name, not its target's.
    EXPECT_EQ(Attach(dir_ + "/link-in.txt"), "");
    EXPECT_EQ(Stored(), "good.txt=good\nlink-in.txt=good\n");
    // The private copies are gone with the import.
    for (const fs::directory_entry &entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind("recintake-", 0), std::string::npos)
            << entry.path();
}

} // namespace
} // namespace recintake::testing
