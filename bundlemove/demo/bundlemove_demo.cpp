// Demo host of bundlemove: builds the sample installation in its own connection set, saves a
// query and a chart in alice's personal folder, then exports the sample Defects page by page
// (two records a page, joined into one document) and the folder with its items, writes both to
// files in the folder given and shows them.
#include "AdTransport.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdBucket.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdQueryFunctions.h>
#include <AdSession.h>
#include <AdWorkspaceFunctions.h>
#include <KeMsgException.h>

#include <lumarc/text.h>

#include <xalanc/XPath/XPathEvaluator.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

namespace sample = lumarc::store::sample;

std::string Utf8(const CString &text) { return lumarc::text::ToUtf8(text.GetString()); }

// The hosted XML libraries, initialised for the life of the program as every host must.
struct XmlLibraries {
    // Xerces-C has to be up before Xalan-C, which is built on it, so the order of these two calls
    // matters.
    XmlLibraries() {
        xercesc::XMLPlatformUtils::Initialize();
        xalanc::XPathEvaluator::initialize();
    }
    // Takes the libraries down in reverse, Xalan-C first, while the Xerces-C it relies on is still
    // there.
    ~XmlLibraries() {
        xalanc::XPathEvaluator::terminate();
        xercesc::XMLPlatformUtils::Terminate();
    }
};

// Builds a chain of parents: the personal folder, then "Demo" inside it, then the query and the
// chart inside "Demo". Each BuildBucket result is passed on as the parent of the next level.
void SaveDemoItems(AdSessionPtr session) {
    long user = session->GetSessionUserId();
    AdEntityDef *defect = GetEntityDef(session, L"Defect");
    AdBucketPtr personal = BuildBucket(session, user, GetPersonalFolderNameFromResource(), 4, 0,
                                       AdBucketPtr(), nullptr, nullptr, 0);
    AdBucketPtr folder = BuildBucket(session, user, L"Demo", 4, 0, personal, nullptr, nullptr, 0);
    AdQueryDefPtr query = BuildQueryDef(session, defect, 0);
    // A name for which the record type gives no field path is skipped, so the query then just has
    // one column fewer.
    for (const wchar_t *name : {L"id", L"headline", L"severity", L"State"})
        if (AdFieldPath *path = defect->GetFieldPath(name, 0))
            query->BuildField(path);
    query->BuildFilter(nullptr, L"severity", AD_COMP_OP_NEQ, L"4-Minor", 0);
    BuildBucket(session, user, L"Not minor", 1, 0, folder, defect, query);
    // The chart gets a definition of its own, so its grouping by severity leaves the query saved
    // above untouched.
    AdQueryDefPtr chart = BuildQueryDef(session, defect, 1);
    chart->BuildField(defect->GetFieldPath(L"severity", 0))->SetIsGroupBy(1);
    chart->GetChartDef()->XField = L"severity";
    chart->GetChartDef()->Title = L"Defects by severity";
    BuildBucket(session, user, L"By severity", 2, 0, folder, defect, chart);
}

std::string WriteAndShow(const std::filesystem::path &file, const std::string &text) {
    // Binary mode keeps the bytes as they are. The unnamed stream closes at the end of this
    // statement, so the file is written out before its text is shown.
    std::ofstream(file, std::ios::binary) << text;
    std::cout << "-- " << file.string() << "\n" << text << "\n";
    return text;
}

// The UTF-16 text as UTF-8, its declaration saying so.
std::string AsUtf8File(const CString &text) {
    std::string utf8 = Utf8(text);
    // Once converted, the bytes are UTF-8, and a declaration still saying UTF-16 would make an XML
    // reader reject the file. Only the first match is replaced; a text without one passes
    // unchanged.
    const std::string from = "encoding=\"UTF-16\"";
    if (size_t at = utf8.find(from); at != std::string::npos)
        utf8.replace(at, from.size(), "encoding=\"UTF-8\"");
    return utf8;
}

} // namespace

int main(int argc, char **argv) {
    std::wstring set = lumarc::text::FromUtf8(argc > 1 ? argv[1] : "EXPORTDEMO");
    std::filesystem::path out = argc > 2 ? argv[2] : std::filesystem::temp_directory_path();
    // Declared outside the try block so that the session and both exporters, which live inside it,
    // are gone before the libraries are terminated.
    XmlLibraries libraries;
    try {
        sample::SampleOptions options;
        // The logon below names the same set, which is how it finds the sample database built
        // here.
        options.connectionSet = set;
        sample::BuildSampleInstallation(options);
        AdSessionPtr session =
            AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                    sample::kDatabase, 1, set.c_str(), 3, 0);
        // Must run before the workspace export below, which looks up the "Demo" folder saved here.
        SaveDemoItems(session);
        std::filesystem::create_directories(out);

        // With splitxml on, the pages are consecutive pieces of one document, so plain
        // concatenation gives well-formed XML. Five records, for example, come as pages of 2, 2
        // and 1.
        CString records = L"<configuration><record pagesize=\"2\" splitxml=\"TRUE\">"
                          L"<query record=\"Defect\"><field path=\"id\"/>"
                          L"<field path=\"headline\"/><field path=\"severity\"/>"
                          L"<field path=\"responses\"/><field path=\"history\"/>"
                          L"</query></record></configuration>";
        AdExporterPtr exporter = AdExporter::BuildAdExporter(records, session);
        CString joined;
        int pages = 0;
        // The empty text that ends the export stops the loop before the body, so it is not counted
        // as a page.
        for (CString page = exporter->Export(); !page.IsEmpty(); page = exporter->Export()) {
            joined += page;
            ++pages;
        }
        std::cout << "records exported in " << pages << " pages of at most 2\n";
        WriteAndShow(out / "records.xml", AsUtf8File(joined));

        // The last part of the path has to match the folder name used in SaveDemoItems.
        CString workspace = L"<configuration><workspace><path>Personal Queries/Demo</path>"
                            L"</workspace></configuration>";
        AdExporterPtr items = AdExporter::BuildAdExporter(workspace, session);
        // One call is enough, as a workspace item comes with its whole subtree in a single
        // document.
        WriteAndShow(out / "workspace.xml", AsUtf8File(items->Export()));
        // Read after Export, since the list is filled while the export runs.
        for (INT_PTR i = 0; i < items->GetLeftOut().GetSize(); ++i)
            std::cout << Utf8(items->GetLeftOut()[i]) << "\n";
    } catch (KeMsgException *failure) {
        wchar_t text[4096] = {};
        failure->GetErrorMessage(text, 4096);
        // The exception is caught by pointer, so this handler has to free it, and only after its
        // message has been copied into the buffer.
        failure->Delete();
        std::cerr << "bundlemove_demo: " << lumarc::text::ToUtf8(text) << "\n";
        return 1;
    }
    return 0;
}
