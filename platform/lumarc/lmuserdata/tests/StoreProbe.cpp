// A second process on the sample installation, for the tests of persistence across processes:
//   store_probe submit <headline>   commits a new Defect as alice, prints its display id
//   store_probe show <display id>   prints the Defect's headline and state
#include "lmmetadata.h"
#include "lmuserdata.h"

#include <KeMsgException.h>

#include "lumarc/store/SampleInstallation.h"
#include "lumarc/text.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    using lumarc::text::FromUtf8;
    using lumarc::text::ToUtf8;
    if (argc != 3)
        return 2;
    std::string command = argv[1];
    std::wstring argument = FromUtf8(argv[2]);
    try {
        const lumarc::store::sample::Account &alice = lumarc::store::sample::kAlice;
        AdSessionPtr session = AdSessionMgr::UserLogon(alice.login.c_str(), alice.password.c_str(),
                                                       lumarc::store::sample::kDatabase, 1, L"");
        AdEntityDef *defects = GetEntityDef(session, L"Defect");
        if (command == "submit") {
            AdEntityPtr record = BuildEntity(session, defects);
            record->SetFieldValue(L"headline", argument.c_str());
            CString error = record->Commit();
            std::printf("%s\n", ToUtf8(error.IsEmpty() ? record->GetDisplayName().GetString()
                                                       : error.GetString())
                                    .c_str());
        } else if (command == "show") {
            AdEntityPtr record = GetEntity(session, defects, argument.c_str());
            std::printf("%s|%s\n",
                        ToUtf8(record->GetFieldValue(L"headline")->GetValue().GetString()).c_str(),
                        ToUtf8(record->GetFieldValue(L"State")->GetValue().GetString()).c_str());
        }
    } catch (KeMsgException *exception) {
        wchar_t text[1024] = {};
        exception->GetErrorMessage(text, 1024);
        exception->Delete();
        std::fprintf(stderr, "%s\n", ToUtf8(text).c_str());
        return 1;
    }
    return 0;
}
