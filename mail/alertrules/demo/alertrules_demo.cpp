// Demo host of alertrules: builds the sample installation in its own connection set, installs
// the e-mail rules as the record hook on commit, resolves a defect as a person would, and shows
// the notification mail that the sample rule "Notify on resolve" sent.
#include "EmailRulesHook.h"

#include "atlbase.h"
#include "lumarc/com/server_library.h"
#include "lumarc/objectmodel/ObjectModelRegistration.h"
#include "lumarc/store/SampleInstallation.h"

#include <AdEntity.h>
#include <AdEntityDef.h>
#include <AdMetadataFunctions.h>
#include <AdSession.h>
#include <AdUserDataFunctions.h>
#include <KeMsgException.h>

#include <lumarc/text.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// libalertrules.so is installed one folder above the demo programs.
std::wstring RulesLibrary() {
    // readlink writes no terminator and returns the length, or -1 on failure. A failure becomes an
    // empty path here, and the result is then the bare file name "libalertrules.so".
    char self[4096] = {0};
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    // Two parent steps drop the program name and its folder: /x/demo/program gives
    // /x/libalertrules.so.
    fs::path exe(std::string(self, length > 0 ? static_cast<size_t>(length) : 0));
    return lumarc::text::FromUtf8((exe.parent_path().parent_path() / "libalertrules.so").string());
}

// Turns the HRESULT into a bool, so that main can chain the registrations and stop at the first
// that fails, with its name already printed.
bool Register(const std::wstring &path, const char *what) {
    if (lumarc::com::RegisterServerLibrary(path) == S_OK)
        return true;
    std::wcerr << L"cannot register " << what << L"\n";
    return false;
}

} // namespace

// Takes an optional connection set and an optional path of the rules library. It returns 0 only if
// the defect was committed, the hook's last run reported nothing and the outbox holds at least one
// mail.
int main(int argc, char **argv) {
    namespace sample = lumarc::store::sample;
    std::wstring set = lumarc::text::FromUtf8(argc > 1 ? argv[1] : "RULESDEMO");
    std::wstring library = argc > 2 ? lumarc::text::FromUtf8(argv[2]) : RulesLibrary();
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    int status = 0;
    try {
        sample::SampleOptions options;
        options.connectionSet = set;
        sample::SampleInstallation made = sample::BuildSampleInstallation(options);
        // The || chain registers in this order and stops at the first failure. The thrown int goes
        // to the last handler, which sets the status and still lets CoUninitialize run.
        if (lumarc::objectmodel::RegisterObjectModel() != S_OK ||
            !Register(lumarc::com::PlatformLibraryPath(L"lminetlib"), "the mail component") ||
            !Register(library, "the e-mail rules"))
            throw 1;
        // The hook creates the rules object by its ProgID at commit time, so the registrations
        // above must have succeeded before the first commit below.
        alertrules::InstallEmailRulesHook();

        AdSessionPtr session =
            AdSessionMgr::UserLogon(sample::kAlice.login.c_str(), sample::kAlice.password.c_str(),
                                    sample::kDatabase, 1, set.c_str(), 3, 0);
        // The rule's author asks for the headline in the subject and three fields in the body.
        AdEntityDef *rules = GetEntityDef(session, L"Email_Rule");
        AdEntityPtr rule = GetEntity(session, rules, L"Notify on resolve");
        EditEntity(session, rule, rules->LookupActionDef(L"modify"));
        rule->SetFieldValue(L"subject_fields", L"headline");
        rule->SetFieldValue(L"display_fields", L"headline\nseverity\nresolution");
        rule->SetFieldValue(L"show_previous", L"1");
        // CachedRule compares this number with that of its stored copy, so a changed rule needs a
        // new version or an old copy would go on being used.
        rule->SetFieldValue(L"version", L"2");
        // Validate and Commit return an empty string on success and the reason otherwise. Commit
        // runs only after a clean Validate, and a refusal is printed while the demo goes on with
        // the rule as it was.
        CString ruleProblem = rule->Validate();
        if (ruleProblem.IsEmpty())
            ruleProblem = rule->Commit();
        if (!ruleProblem.IsEmpty())
            std::wcout << L"the rule was not changed: " << static_cast<LPCWSTR>(ruleProblem)
                       << L"\n";

        AdEntityDef *defects = GetEntityDef(session, L"Defect");
        AdEntityPtr typo = GetEntity(session, defects, made.typoDefect.c_str());
        std::wcout << L"alice resolves " << made.typoDefect << L" \""
                   << static_cast<LPCWSTR>(typo->GetFieldValue(L"headline")->GetValue())
                   << L"\"; the sample rule \"Notify on resolve\" mails bob.\n";
        // Only the resolution is filled in; the headline and the severity that the mail also shows
        // are already fields of the record.
        EditEntity(session, typo, defects->LookupActionDef(L"Resolve"));
        typo->SetFieldValue(L"resolution", L"Fixed in the next build");
        CString problem = typo->Validate();
        if (problem.IsEmpty())
            problem = typo->Commit();
        if (!problem.IsEmpty()) {
            std::wcout << L"commit refused: " << static_cast<LPCWSTR>(problem) << L"\n";
            status = 1;
        }
        // The hook keeps its error apart from the commit's result, so a commit can succeed while a
        // rule fails. The text belongs to the latest run on this thread, here the defect's,
        // because each run clears it first.
        std::wstring hookError = alertrules::LastHookError();
        if (!hookError.empty()) {
            std::wcout << L"the rules reported: " << hookError << L"\n";
            status = 1;
        }
        fs::path outbox = fs::path(std::getenv("LUMARC_HOME")) / "mail" / "outbox";
        int mails = 0;
        // The folder may not exist, and directory_iterator would throw on a missing one; the count
        // then stays 0 and the demo fails below.
        if (fs::exists(outbox)) {
            for (const auto &entry : fs::directory_iterator(outbox)) {
                std::ifstream in(entry.path(), std::ios::binary);
                std::string text((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
                std::wcout << L"--- " << lumarc::text::FromUtf8(entry.path().filename().string())
                           << L"\n"
                           << lumarc::text::FromUtf8(text);
                ++mails;
            }
        }
        std::wcout << L"--- " << mails << L" notification mail(s) in the outbox\n";
        // A commit without errors is not enough: a rule that did not fire reports nothing, and
        // only the empty outbox shows it.
        if (mails == 0)
            status = 1;
        alertrules::RemoveEmailRulesHook();
    } catch (KeMsgException *exception) {
        wchar_t text[1024] = {0};
        exception->GetErrorMessage(text, 1024);
        std::wcerr << L"failed: " << text << L"\n";
        exception->Delete();
        status = 1;
    } catch (CException *exception) {
        std::wcerr << L"failed\n";
        // MFC exceptions are thrown by pointer, and the handler that ends one frees it with
        // Delete.
        exception->Delete();
        status = 1;
    } catch (int) {
        status = 1;
    }
    // The session and the records are local to the try block, so their references are gone before
    // COM shuts down.
    CoUninitialize();
    return status;
}
