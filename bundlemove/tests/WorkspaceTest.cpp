// The workspace transport: a folder subtree (its name needing quoting in a path) of alice's exports
// as one document (ancestors first, reports left out), validates against the workspace grammar,
// imports into bob's folder and exports from there to the same document; a path naming a query
// exports that query alone.
#include "AdBucketExporter.h"
#include "AdTransport.h"
#include "AdXMLBucketFormatter.h"
#include "AdXMLBucketParser.h"
#include "AdXMLParser.h"
#include "Fixture.h"

#include <AdBucket.h>
#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>

#include "lumarc/store/Workspace.h"

#include <optional>
#include <utility>

using namespace bundlemove::testing;

namespace {

class Workspace : public SampleTest {
protected:
    void SetUp() override {
        SampleTest::SetUp();
        bob_ = lumarc::metadata::testing::LogOn(lumarc::store::sample::kBob);
        AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
        long user = alice_->GetSessionUserId();
        AdBucketPtr personal = PersonalFolder(alice_);
        AdBucketPtr exportFolder =
            BuildBucket(alice_, user, L"Export 100%", 4, 0, personal, nullptr, nullptr, 0);
        AdBucketPtr charts =
            BuildBucket(alice_, user, L"Charts", 4, 0, exportFolder, nullptr, nullptr, 0);

        AdQueryDefPtr query = BuildQueryDef(alice_, defect, 0);
        query->BuildField(defect->GetFieldPath(L"id", 0));
        AdQueryFieldDef *headline = query->BuildField(defect->GetFieldPath(L"headline", 0));
        headline->SetLabel(L"Title & more");
        AdQueryFieldDef *severity = query->BuildField(defect->GetFieldPath(L"severity", 0));
        severity->SetSortType(AD_SORT_DESC);
        severity->SetSortOrder(1);
        query->BuildField(defect->GetFieldPath(L"owner.login", 0))->SetIsShown(0);
        AdFilterNode *top = query->BuildFilter(nullptr, AD_BOOL_OP_OR, 0);
        AdFieldFilter *bySeverity =
            query->BuildFilter(top, L"severity", AD_COMP_OP_IN, L"1-Critical", 0);
        bySeverity->AddValue(L"2-Major");
        AdFieldFilter *prompted = query->BuildFilter(top, L"headline", AD_COMP_OP_LIKE, nullptr, 0);
        prompted->SetPrompt(L"Words in the headline");
        BuildBucket(alice_, user, L"Open defects", 1, 0, exportFolder, defect, query);

        AdQueryDefPtr chart = BuildQueryDef(alice_, defect, 1);
        AdQueryFieldDef *axis = chart->BuildField(defect->GetFieldPath(L"severity", 0));
        axis->SetIsGroupBy(1);
        axis->SetAggregate(AD_AGGREGATE_COUNT);
        AdChartDef *part = chart->GetChartDef();
        part->ChartType = 2;
        part->Title = L"By severity";
        part->XField = L"severity";
        part->YField = L"severity";
        part->Legend2Field = L"priority";
        part->BGColor = 0x00563412;
        part->Percentile = 12.5;
        BuildBucket(alice_, user, L"By severity", 2, 0, charts, defect, chart);

        const unsigned char report[] = {1, 2, 3};
        BuildBucket(alice_, user, L"Printable", 256, 0, exportFolder, defect, report, 3);
    }

    AdSessionPtr bob_;
};

std::string Stored(const std::string &sql) {
    return lumarc::store::testing::Sqlite3(
        lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase), sql);
}

CString WorkspacePacket(const char *path) {
    return Wide(std::string("<configuration><workspace><path>") + path +
                "</path></workspace></configuration>");
}

TEST_F(Workspace, SubtreeRoundTripsIntoAnotherUsersFolder) {
    AdExporterPtr exporter =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Export 100%25"), alice_);
    CString document = exporter->Export();
    EXPECT_TRUE(exporter->Export().IsEmpty());
    std::string xml = AsUtf8Document(document);
    EXPECT_EQ(Lint(xml, "workspace.xsd"), "");
    // The whole chain of ancestors, then the folder, then its subtree; no report.
    size_t top = xml.find("<folder name=\"Personal Queries\">");
    // Ancestor names are written plain, as the item names are.
    size_t folder = xml.find("<folder name=\"Export 100%\">");
    size_t query = xml.find("<query name=\"Open defects\"");
    size_t chart = xml.find("<chart name=\"By severity\"");
    ASSERT_NE(top, std::string::npos) << xml;
    EXPECT_LT(top, folder);
    EXPECT_LT(folder, query);
    EXPECT_LT(query, chart);
    EXPECT_EQ(xml.find("Printable"), std::string::npos);
    EXPECT_NE(xml.find("<label>Title &amp; more</label>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<parameter>Words in the headline</parameter>"), std::string::npos);
    EXPECT_NE(xml.find("<BGColor>18-52-86</BGColor>"), std::string::npos);

    AdImporterBasePtr importer = AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_);
    importer->Import(document);
    CString again =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Export 100%25"), bob_)
            ->Export();
    EXPECT_EQ(Utf8(again), Utf8(document));
    AdBucketPtr copy = GetWorkspaceMgr(bob_)->LookupBucketByPathName(
        bob_->GetSessionUserId(), L"Personal Queries/Export 100%25/Charts/By severity");
    ASSERT_TRUE(copy != nullptr);
    EXPECT_EQ(copy->GetUserId(), bob_->GetSessionUserId());
    AdQueryDefPtr definition = copy->GetQueryDef();
    AdChartDef *part = definition->GetChartDef();
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(Utf8(part->Legend1Field), "priority"); // a lone second legend path moves up
    EXPECT_EQ(part->BGColor, 0x00563412u);
}

// Items an earlier version stored under names XML cannot carry: each is named in what the export
// left out, with everything below it, and the others are exported as ever.
TEST_F(Workspace, AnItemTheDocumentCannotHoldIsLeftOutByNameAndTheRestExported) {
    const std::string alice = std::to_string(alice_->GetSessionUserId());
    const std::string copy =
        "INSERT INTO buckets (dbid, type, subtype, owner_dbid, parent_dbid, name, entitydef_id, "
        "data, text, master_replica_dbid, package_owner) SELECT ";
    const std::string ofQuery =
        " FROM buckets WHERE name = 'Open defects' AND owner_dbid = " + alice + ";";
    const std::string sql =
        copy +
        "900001, 4, 0, owner_dbid, parent_dbid, 'bell' || char(7), 0, NULL, '', "
        "master_replica_dbid, 0" +
        ofQuery + copy +
        "900002, 1, 0, owner_dbid, 900001, 'Hidden below', entitydef_id, data, '', "
        "master_replica_dbid, 0" +
        ofQuery + copy +
        "900003, 1, 0, owner_dbid, parent_dbid, 'After the bell', entitydef_id, data, '', "
        "master_replica_dbid, 0" +
        ofQuery + copy +
        "900004, 1, 0, owner_dbid, parent_dbid, 'esc' || char(27) || 'query', "
        "entitydef_id, data, '', master_replica_dbid, 0" +
        ofQuery;
    const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
        {"sqlite3", "-bail",
         lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase).string()},
        sql);
    ASSERT_EQ(written.status, 0) << written.err;

    AdExporterPtr exporter =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Export 100%25"), alice_);
    std::string xml = AsUtf8Document(exporter->Export());
    EXPECT_EQ(Lint(xml, "workspace.xsd"), "");
    for (const char *kept :
         {"name=\"Open defects\"", "name=\"By severity\"", "name=\"After the bell\""})
        EXPECT_NE(xml.find(kept), std::string::npos) << kept << "\n" << xml;
    EXPECT_EQ(xml.find("name=\"bell"), std::string::npos);
    EXPECT_EQ(xml.find("Hidden below"), std::string::npos);
    EXPECT_EQ(xml.find("name=\"esc"), std::string::npos);

    const CStringArray &leftOut = exporter->GetLeftOut();
    ASSERT_EQ(leftOut.GetSize(), 2);
    EXPECT_EQ(Utf8(leftOut[0]),
              "The workspace item \"Personal Queries/Export 100%/bell\\u{7}\" was left out of the "
              "export with everything below it: its name holds a character an XML document "
              "cannot carry");
    EXPECT_NE(Utf8(leftOut[1]).find("\"Personal Queries/Export 100%/esc\\u{1B}query\""),
              std::string::npos)
        << Utf8(leftOut[1]);
}

// The boolean nodes of a filter from its top node down its first children, the comparison at the
// bottom included.
int FilterDepth(AdFilterNode *node) {
    int depth = 0;
    for (; node != nullptr; node = node->NumChildren() > 0 ? node->GetChild(0) : nullptr)
        ++depth;
    return depth;
}

// A query whose filter nests `levels` nodes deep: boolean nodes, AND and OR in turn, each holding
// the next, and a comparison with a value at the bottom.
AdQueryDefPtr NestedFilterQuery(AdSessionPtr session, int levels) {
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    query->BuildField(defect->GetFieldPath(L"headline", 0))->SetLabel(L"Title");
    AdFilterNode *node = nullptr;
    for (int level = 1; level < levels; ++level)
        node = query->BuildFilter(node, level % 2 ? AD_BOOL_OP_AND : AD_BOOL_OP_OR, 0);
    query->BuildFilter(node, L"severity", AD_COMP_OP_EQ, L"1-Critical", 0);
    return query;
}

// The deepest filter a stored query keeps: its reader takes 201 nodes (a top node and 200 levels
// below it).
constexpr int kDeepestFilter = 201;

// The deepest chain the store holds (lumarc::store::kMaxFolderDepth folders from the top level
// down) with a query in its deepest folder whose filter nests as deep as a stored query's can:
// folders and the item's own elements are counted apart, so the document (455 levels, deeper than
// xmllint takes unless told that it is huge) is valid by the grammar, imports into bob's tree and
// exports from there as it was; its lines are bounded by the two depths. One folder more, as an
// earlier version could store, is refused on import whole.
TEST_F(Workspace, TheDeepestChainWithTheDeepestFilterExportsAndImportsBack) {
    const long user = alice_->GetSessionUserId();
    AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
    AdBucketPtr deepest = PersonalFolder(alice_);
    for (int depth = 2; depth <= lumarc::store::kMaxFolderDepth; ++depth)
        deepest = BuildBucket(alice_, user, depth == 2 ? L"Chain" : L"d", 4, 0, deepest, nullptr,
                              nullptr, 0);
    Failure tooDeep = FailureOf(
        [&] { BuildBucket(alice_, user, L"deeper", 4, 0, deepest, nullptr, nullptr, 0); });
    EXPECT_NE(tooDeep.text.find("folders nest at most 251 deep"), std::string::npos)
        << tooDeep.text;
    AdBucketPtr bottom = BuildBucket(alice_, user, L"At the bottom", 1, 0, deepest, defect,
                                     NestedFilterQuery(alice_, kDeepestFilter));
    ASSERT_EQ(FilterDepth(bottom->GetQueryDef()->GetTopFilterNode()), kDeepestFilter);
    // A filter one level deeper is not kept whole: refused, or not read back.
    Failure deeperFilter = FailureOf([&] {
        AdBucketPtr item = BuildBucket(alice_, user, L"Deeper filter", 1, 0, PersonalFolder(alice_),
                                       defect, NestedFilterQuery(alice_, kDeepestFilter + 1));
        AdQueryDefPtr read = item->GetQueryDef();
        EXPECT_NE(FilterDepth(read ? read->GetTopFilterNode() : nullptr), kDeepestFilter + 1);
    });
    EXPECT_TRUE(deeperFilter.thrown);

    const CString document =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Chain"), alice_)->Export();
    const std::string xml = AsUtf8Document(document);
    EXPECT_EQ(Lint(xml, "workspace.xsd", {"--huge"}), "");
    EXPECT_NE(Lint(xml, "workspace.xsd"), "") << "the document is not deeper than xmllint takes";
    // Every line is indented by two blanks a level, folders and an item's own elements.
    const size_t widest =
        2 * (lumarc::store::kMaxFolderDepth + AdXMLParser::kElementDepthLimit) + 100;
    for (size_t start = 0, end = 0; start < xml.size(); start = end + 1) {
        end = std::min(xml.find('\n', start), xml.size());
        ASSERT_LT(end - start, widest) << "line at " << start;
    }

    Failure imported = FailureOf(
        [&] { AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_)->Import(document); });
    ASSERT_FALSE(imported.thrown) << imported.text;
    const CString again =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Chain"), bob_)->Export();
    EXPECT_EQ(Utf8(again), Utf8(document));
    const size_t items = lumarc::store::kMaxFolderDepth + 1;
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE owner_dbid = " +
                     std::to_string(bob_->GetSessionUserId()) +
                     " AND name IN ('Personal Queries', 'Chain', 'd', 'At the bottom');"),
              std::to_string(items) + "\n");
    CString bottomPath = L"Personal Queries/Chain";
    for (int depth = 3; depth <= lumarc::store::kMaxFolderDepth; ++depth)
        bottomPath += L"/d";
    AdBucketPtr copy = GetWorkspaceMgr(bob_)->LookupBucketByPathName(
        bob_->GetSessionUserId(), bottomPath + L"/At the bottom");
    ASSERT_TRUE(copy != nullptr);
    EXPECT_EQ(FilterDepth(copy->GetQueryDef()->GetTopFilterNode()), kDeepestFilter);

    // One folder more, written beside the store, with a copy of the query in it.
    const std::string bottomFolder =
        "(SELECT parent_dbid FROM buckets WHERE name = 'At the bottom' AND owner_dbid = " +
        std::to_string(user) + ")";
    const lumarc::testing::ProcessResult written = lumarc::testing::RunProcess(
        {"sqlite3", "-bail",
         lumarc::store::testing::DatabaseFile(lumarc::store::sample::kDatabase).string()},
        "INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name, master_replica_dbid) "
        "SELECT 900001, 4, owner_dbid, dbid, 'One more', master_replica_dbid FROM buckets "
        "WHERE dbid = " +
            bottomFolder +
            "; INSERT INTO buckets (dbid, type, owner_dbid, parent_dbid, name, entitydef_id, data, "
            "master_replica_dbid) SELECT 900002, 1, owner_dbid, 900001, 'Too deep', entitydef_id, "
            "data, master_replica_dbid FROM buckets WHERE name = 'At the bottom' AND owner_dbid "
            "= " +
            std::to_string(user) + ";");
    ASSERT_EQ(written.status, 0) << written.err;
    const CString deeper =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Chain"), alice_)->Export();
    ASSERT_NE(deeper.Find(L"<folder name=\"One more\">"), -1);
    const std::string before = Stored("SELECT count(*) FROM buckets;");
    Failure refused = FailureOf(
        [&] { AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_)->Import(deeper); });
    EXPECT_EQ(refused.id, 29050) << refused.text;
    EXPECT_EQ(refused.text, "Error: the document nests its folders deeper than 251 levels");
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets;"), before);
}

TEST_F(Workspace, PathNamingAQueryExportsItAlone) {
    CString document = AdExporter::BuildAdExporter(
                           WorkspacePacket("Personal Queries/Export 100%25/Open defects"), alice_)
                           ->Export();
    std::string xml = AsUtf8Document(document);
    EXPECT_EQ(Lint(xml, "workspace.xsd"), "");
    EXPECT_NE(xml.find("<query name=\"Open defects\""), std::string::npos);
    EXPECT_EQ(xml.find("Charts"), std::string::npos);
}

TEST_F(Workspace, CaseInsensitiveSiblingsMergeAndPlainNamesAreKept) {
    AdXMLBucketFormatter writer(alice_);
    writer.FormatBucket(L"Top/Sub", 4, nullptr, 0);
    writer.FormatBucket(L"TOP/sub/Inner", 4, nullptr, 0);
    writer.FormatBucket(CString(L"Top/50%25 done/x"), 4, nullptr, 0);
    std::string xml = Utf8(writer.WriteToString());
    EXPECT_EQ(xml.find("TOP"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<folder name=\"Inner\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<folder name=\"50% done\">"), std::string::npos) << xml;
    // Read back, the names are quoted again for the path.
    AdXMLBucketParser reader(alice_);
    reader.SetInputData(writer.WriteToString());
    std::vector<std::string> paths;
    while (reader.NextBucket()) {
        CString path;
        CString type;
        unsigned long kind = 0;
        unsigned char *data = nullptr;
        long size = 0;
        reader.GetSerializedBucket(path, &kind, type, &data, &size);
        EXPECT_EQ(kind, 4u);
        EXPECT_EQ(data, nullptr);
        paths.push_back(Utf8(path));
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"Top", "Top/Sub", "Top/Sub/Inner", "Top/50%25 done",
                                               "Top/50%25 done/x"}));
}

// Every export holds its top folder, so a second import of it, or an import into a tree that
// already has some of its items, meets items that exist: folders are gone into, an existing query
// or chart of the same record type keeps its own definition, and only what is missing is made.
TEST_F(Workspace, ImportingAgainGoesIntoTheExistingFoldersAndMakesOnlyWhatIsMissing) {
    CString document =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Export 100%25"), alice_)
            ->Export();
    const long bob = bob_->GetSessionUserId();
    PersonalFolder(bob_); // bob's top folder exists before the first import
    AdImporterBasePtr importer = AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_);
    importer->Import(document);

    // bob changes his copy of the query and removes the chart; then imports the same again.
    AdBucketPtr query = GetWorkspaceMgr(bob_)->LookupBucketByPathName(
        bob, L"Personal Queries/Export 100%25/Open defects");
    ASSERT_TRUE(query != nullptr);
    AdQueryDefPtr changed = query->GetQueryDef();
    changed->GetField(2)->SetLabel(L"Bob's own label");
    query->PutQueryDef(changed);
    query->Update();
    UnbuildBucket(bob_, GetWorkspaceMgr(bob_)->LookupBucketByPathName(
                            bob, L"Personal Queries/Export 100%25/Charts/By severity"));
    importer->Import(document);

    const std::string items =
        "SELECT name, count(*) FROM buckets WHERE owner_dbid = " + std::to_string(bob) +
        " AND name IN ('Personal Queries', 'Export 100%', 'Open defects', "
        "'Charts', 'By severity') GROUP BY name ORDER BY name;";
    EXPECT_EQ(Stored(items),
              "By severity|1\nCharts|1\nExport 100%|1\nOpen defects|1\nPersonal Queries|1\n");
    AdQueryDefPtr kept =
        GetWorkspaceMgr(bob_)
            ->LookupBucketByPathName(bob, L"Personal Queries/Export 100%25/Open defects")
            ->GetQueryDef();
    EXPECT_EQ(Utf8(kept->GetField(2)->GetLabel()), "Bob's own label");
}

// bob may not write into Public Queries (no group of his has read-write there): his import of a
// document into it is refused by the store and leaves nothing; granted read-write, it goes in.
TEST_F(Workspace, ImportIntoAPublicFolderTheUserMayNotWriteIsRefusedAndLeavesNothing) {
    AdBucketPtr publicTop = GetPublicTopFolder(alice_);
    const CString document =
        L"<workspace><folder name=\"Public Queries\"><folder name=\"Planted\">"
        L"<query name=\"Planted query\" record=\"Defect\"><field path=\"headline\"/></query>"
        L"</folder></folder></workspace>";
    const std::string planted =
        "SELECT count(*) FROM buckets WHERE name IN ('Planted', 'Planted query');";
    AdImporterBasePtr importer = AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_);
    Failure refused = FailureOf([&] { importer->Import(document); });
    EXPECT_TRUE(refused.thrown);
    EXPECT_NE(refused.text.find("You may not place"), std::string::npos) << refused.text;
    EXPECT_EQ(Stored(planted), "0\n");

    // The security administrator grants QA (not a group of alice's) read-write.
    AdSessionPtr admin = lumarc::metadata::testing::LogOn(lumarc::store::sample::kAdmin);
    AdFolderPtr folder = GetWorkspaceMgr(admin)->LookupFolder(publicTop->GetDbId());
    AdAccessControlMgr *access = AdAccessControlMgr::Get(admin);
    AdPermissionPtr readWrite = access->BuildPermission();
    readWrite->SetKind(AD_PERMISSION_READ_WRITE);
    readWrite->SetGroup(access->GetGroupByName(L"QA"));
    readWrite->SetObjectType(2);
    readWrite->SetObjectId(folder->GetDbId());
    folder->AddPermissions(access->BuildPermissionSet(&readWrite, 1));
    folder->CommitPermissions();
    importer->Import(document);
    EXPECT_EQ(Stored(planted), "2\n");

    folder->RemovePermissions(access->BuildPermissionSet(&readWrite, 1));
    folder->CommitPermissions();
    for (const wchar_t *path : {L"Public Queries/Planted/Planted query", L"Public Queries/Planted"})
        UnbuildBucket(alice_, GetWorkspaceMgr(alice_)->LookupBucketByPathName(0, path));
}

TEST_F(Workspace, AnEmptyPathFailsOnlyForAnItemThatWouldGetAnElement) {
    AdBucketPtr saved = GetWorkspaceMgr(alice_)->LookupBucketByPathName(
        alice_->GetSessionUserId(), L"Personal Queries/Export 100%25/Open defects");
    ASSERT_TRUE(saved != nullptr);
    std::vector<unsigned char> block(static_cast<const unsigned char *>(saved->GetData()),
                                     static_cast<const unsigned char *>(saved->GetData()) +
                                         saved->GetDataSize());
    struct Case {
        const char *what;
        unsigned long type;
        bool withData;
        bool fails;
    } cases[] = {
        {"folder", 4, false, true},
        {"query with a definition", 1, true, true},
        {"chart with a definition", 2, true, true},
        {"query without a data block", 1, false, false},
        {"report", 256, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AdXMLBucketFormatter writer(alice_);
        bool invalidArgument = false;
        try {
            writer.FormatBucket(CString(), c.type, c.withData ? block.data() : nullptr,
                                c.withData ? static_cast<unsigned int>(block.size()) : 0);
        } catch (CInvalidArgException *exception) {
            invalidArgument = true;
            exception->Delete();
        }
        EXPECT_EQ(invalidArgument, c.fails);
        EXPECT_EQ(Utf8(writer.WriteToString()).find("name="), std::string::npos)
            << "no element for an item without a name";
    }
}

// A pie chart's cutoff and percentile travel as decimals, valid by the grammar; a document that
// holds them as whole numbers (as older exports do) reads the same; anything that is not a number
// from 0 to 100 is refused and the chart is not made.
TEST_F(Workspace, PieSharesTravelAsDecimalsAndBadOnesAreRefused) {
    AdEntityDef *defect = GetEntityDef(alice_, L"Defect");
    const long user = alice_->GetSessionUserId();
    AdBucketPtr folder =
        BuildBucket(alice_, user, L"Pies", 4, 0, PersonalFolder(alice_), nullptr, nullptr, 0);
    AdQueryDefPtr chart = BuildQueryDef(alice_, defect, 1);
    chart->BuildField(defect->GetFieldPath(L"severity", 0))->SetIsGroupBy(1);
    AdChartDef *part = chart->GetChartDef();
    part->ChartType = 3;
    part->XField = L"severity";
    part->Threshold = 1;
    part->Cutoff = 12.5;
    part->Percentile = 0.00015;
    BuildBucket(alice_, user, L"Shares", 2, 0, folder, defect, chart);

    const CString document =
        AdExporter::BuildAdExporter(WorkspacePacket("Personal Queries/Pies"), alice_)->Export();
    const std::string xml = AsUtf8Document(document);
    EXPECT_EQ(Lint(xml, "workspace.xsd"), "");
    // The pie element with the given cutoff and percentile texts.
    auto pie = [](const char *cutoff, const char *percentile) {
        return std::string("<pie cutoff=\"") + cutoff + "\" order=\"1\" percentile=\"" +
               percentile + "\" threshold=\"1\"/>";
    };
    const std::string written = pie("12.5", "0.00015");
    ASSERT_NE(xml.find(written), std::string::npos) << xml;

    const long bob = bob_->GetSessionUserId();
    // bob's imported chart's cutoff and percentile; none when there is no such chart.
    auto imported = [&]() -> std::optional<std::pair<double, double>> {
        AdBucketPtr copy =
            GetWorkspaceMgr(bob_)->LookupBucketByPathName(bob, L"Personal Queries/Pies/Shares");
        if (copy == nullptr)
            return std::nullopt;
        AdQueryDefPtr definition = copy->GetQueryDef();
        return std::make_pair(definition->GetChartDef()->Cutoff,
                              definition->GetChartDef()->Percentile);
    };
    auto import = [&](const std::string &shares) {
        CString changed = document;
        EXPECT_EQ(changed.Replace(Wide(written), Wide(shares)), 1);
        AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_)->Import(changed);
    };
    auto lint = [&](const std::string &shares) {
        std::string changed = xml;
        changed.replace(changed.find(written), written.size(), shares);
        return Lint(changed, "workspace.xsd");
    };
    auto remove = [&] {
        if (AdBucketPtr copy =
                GetWorkspaceMgr(bob_)->LookupBucketByPathName(bob, L"Personal Queries/Pies/Shares"))
            UnbuildBucket(bob_, copy);
    };

    import(written);
    EXPECT_EQ(imported(), std::make_optional(std::make_pair(12.5, 0.00015)));

    // Whole numbers, as documents written before hold them.
    remove();
    const std::string old = pie("30", "5");
    EXPECT_EQ(lint(old), "");
    import(old);
    EXPECT_EQ(imported(), std::make_optional(std::make_pair(30.0, 5.0)));

    const std::string refused[] = {pie("150", "5"),  pie("-1", "5"),  pie("5", "100.5"),
                                   pie("abc", "5"),  pie("1e1", "5"), pie("5", "12.5%"),
                                   pie("NaN", "5"),  pie("5", "INF"), pie("1.2.3", "5"),
                                   pie("5", "-0.01")};
    for (const std::string &shares : refused) {
        SCOPED_TRACE(shares);
        remove();
        EXPECT_NE(lint(shares), "") << "the grammar refuses it too";
        Failure failure = FailureOf([&] { import(shares); });
        EXPECT_TRUE(failure.thrown);
        EXPECT_EQ(imported(), std::nullopt) << "nothing stored";
    }
    EXPECT_EQ(Stored("SELECT count(*) FROM buckets WHERE name = 'Shares' AND owner_dbid = " +
                     std::to_string(bob) + ";"),
              "0\n");
}

// A document may nest a query's filter deeper than a stored query keeps (the readers take 256
// levels, a stored query's filter 201): such a query is refused on import, naming it, rather than
// stored where it could never be read again; the items before it are kept.
TEST_F(Workspace, AQueryWhoseFilterAStoredQueryCannotKeepIsRefusedOnImport) {
    std::wstring filter = L"<fieldFilter path=\"severity\"><compOp>EQ</compOp>"
                          L"<value>1-Critical</value></fieldFilter>";
    for (int level = 1; level < 230; ++level)
        filter = L"<filterNode operator=\"AND\">" + filter + L"</filterNode>";
    const std::wstring document =
        L"<workspace><folder name=\"Personal Queries\"><folder name=\"Kept\"/>"
        L"<query name=\"Too deep\" record=\"Defect\">" +
        filter + L"<field path=\"headline\"/></query></folder></workspace>";
    Failure failure = FailureOf([&] {
        AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_)->Import(document.c_str());
    });
    EXPECT_EQ(failure.id, 29051) << failure.text;
    EXPECT_EQ(failure.type, 3);
    EXPECT_EQ(failure.text.rfind("Error: the item Personal Queries/Too deep of the document cannot "
                                 "be stored so that it reads back: ",
                                 0),
              0u)
        << failure.text;
    const std::string bob = std::to_string(bob_->GetSessionUserId());
    EXPECT_EQ(Stored("SELECT name FROM buckets WHERE owner_dbid = " + bob +
                     " AND name IN ('Kept', 'Too deep') ORDER BY name;"),
              "Kept\n");
}

TEST_F(Workspace, ImportStopsAtTheFirstBadItemKeepingTheEarlierOnes) {
    AdImporterBasePtr importer = AdImporterBase::BuildAdImporter(WorkspacePacket("x"), bob_);
    Failure failure = FailureOf([&] {
        importer->Import(L"<workspace><folder name=\"Personal Queries\"><folder name=\"Kept\"/>"
                         L"<query name=\"Bad\" record=\"NoSuchType\"/></folder></workspace>");
    });
    EXPECT_TRUE(failure.thrown);
    EXPECT_NE(failure.text.find("0 != pEntityDef"), std::string::npos) << failure.text;
    EXPECT_TRUE(GetWorkspaceMgr(bob_)->LookupBucketByPathName(bob_->GetSessionUserId(),
                                                              L"Personal Queries/Kept") != nullptr);
}

} // namespace
