// A program for the tests of imports that several processes run at once, or that end half-way:
// logs on as the sample's alice, hands one importer the packets named on its command line (files,
// in order), prints each answer, and last what its imports did, "created N updated M", counted
// from the importer's own trace (category 58). The tests arm it through the store's switches.
#include "AdImporter.h"

#include "lumarc/store/SampleInstallation.h"

#include <AdDiagnostic.h>
#include <AdSession.h>

#include <lumarc/text.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char **argv) {
    namespace sample = lumarc::store::sample;
    setenv("LUMARC_DIAG", "58=1", 1);
    AdDiagnostic::LoadFlags();
    int created = 0;
    int updated = 0;
    AdDiagnostic::SetRecorder([&](const CString &line) {
        const CString text(line);
        if (text == L"AdImporter: ImportRecord ends")
            ++created;
        else if (text == L"AdImporter: UpdateRecord ends successfully")
            ++updated;
    });
    AdSessionPtr session = AdSessionMgr::UserLogon(
        sample::kAlice.login.c_str(), sample::kAlice.password.c_str(), sample::kDatabase, 1, L"");
    if (!session) {
        std::printf("no logon\n");
        return 2;
    }
    AdImporter importer;
    importer.SetSession(session);
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::printf("cannot read %s\n", argv[i]);
            return 2;
        }
        const std::string packet((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
        const std::wstring wide = lumarc::text::FromUtf8(packet);
        const std::string answer = lumarc::text::ToUtf8(importer.Import(wide.c_str()).GetString());
        std::printf("%s\n", answer.empty() ? "imported" : ("refused: " + answer).c_str());
    }
    AdDiagnostic::SetRecorder({});
    std::printf("created %d updated %d\n", created, updated);
    return 0;
}
