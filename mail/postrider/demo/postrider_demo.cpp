// Prepares postrider's demo in $LUMARC_HOME: the sample installation (when no earlier step built
// it), the object model and postrider registered, the public query "All Defects", the mailbox
// "default:SAMPL" set up for the sample administrator, and three mails in the inbox folder:
// a record submission, a runquery request and a command no record type answers.
//   postrider_demo <inbox folder>
#include "DefaultTypes.h"
#include "MRegistry.h"
#include "MailboxPassword.h"

#include "lumarc/com/server_library.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/SampleInstallation.h"
#include "lumarc/text.h"

#include <AdQueryFunctions.h>
#include <KeMsgException.h>
#include <lmmetadata.h>
#include <lmuserdata.h>

#include "objbase.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace sample = lumarc::store::sample;
// Builds up the demo in an order that matters: main creates the store if it is absent, logs on to
// it to add the query, registers the two libraries, writes the mailbox settings and last the
// mails. A failure in the store or registration steps ends the run with exit code 1 before a
// setting or mail is written. The mailbox name ties the later steps together, since the settings,
// the password and the default type are all saved under it.
constexpr wchar_t kMailbox[] = L"default:SAMPL";

// Cuts the program's own path at its last slash, so "/opt/demo/tool" gives "/opt/demo". readlink
// adds no terminating null, so the returned length bounds the string; if it fails, the result is
// ".", the current folder.
std::string OwnFolder() {
    char path[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    std::string self = length > 0 ? std::string(path, static_cast<size_t>(length)) : ".";
    return self.substr(0, self.rfind('/'));
}

void MakePublicQuery() {
    AdSessionPtr admin =
        AdSessionMgr::UserLogon(sample::kAdmin.login.c_str(), sample::kAdmin.password.c_str(),
                                sample::kDatabase, 1, L"default");
    AdBucketPtr top = GetPublicTopFolder(admin);
    CDWordArray queries;
    GetBucketIds(admin, 0, top, AD_BUCKET_TYPE_QUERY, nullptr, queries);
    // A query of this name from an earlier run is kept, so repeated runs do not add a second one.
    for (INT_PTR i = 0; i < queries.GetSize(); ++i)
        if (GetBucket(admin, static_cast<long>(queries[i]))->GetName() == L"All Defects")
            return;
    AdEntityDef *defects = GetEntityDef(admin, L"Defect");
    AdQueryDefPtr query = BuildQueryDef(admin, defects, 0);
    query->BuildField(L"headline");
    query->BuildField(L"severity");
    BuildBucket(admin, 0, L"All Defects", AD_BUCKET_TYPE_QUERY, 0, top, defects, query);
}

// Binary mode writes the CR LF pairs as they stand. The empty line after the headers is what
// separates them from `body`, and a file of the same name is overwritten.
void WriteMail(const std::string &folder, const char *file, const char *subject, const char *body) {
    std::ofstream out(folder + "/" + file, std::ios::binary);
    out << "From: Pat Reporter <pat@example.com>\r\n"
           "To: mailbox@example.com\r\n"
           "Subject: "
        << subject
        << "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=utf-8\r\n"
           "\r\n"
        << body;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: postrider_demo <inbox folder>\n");
        return 2;
    }
    try {
        // Must come before MakePublicQuery, which logs on to this same "default" set.
        if (!std::filesystem::exists(lumarc::store::LocateRepository(L"default").path))
            sample::BuildSampleInstallation();
        MakePublicQuery();
    } catch (KeMsgException *exception) {
        // The message is copied into a local buffer first, because the exception is gone after
        // Delete and the text is printed later.
        wchar_t text[1024] = {};
        exception->GetErrorMessage(text, 1024);
        exception->Delete();
        std::fprintf(stderr, "postrider_demo: %ls\n", text);
        return 1;
    }
    if (FAILED(lumarc::com::RegisterServerLibrary(
            lumarc::com::PlatformLibraryPath(L"lmobjectmodel"))) ||
        FAILED(lumarc::com::RegisterServerLibrary(
            lumarc::text::FromUtf8(OwnFolder() + "/../libpostrider.so")))) {
        std::fprintf(stderr, "postrider_demo: the servers cannot be registered\n");
        return 1;
    }
    postrider::WriteMailboxSetting(kMailbox, L"LMLogin", sample::kAdmin.login);
    postrider::WriteMailboxPassword(kMailbox, sample::kAdmin.password);
    postrider::WriteMailboxSetting(kMailbox, L"LMDatabase", sample::kDatabase);
    postrider::WriteMailboxSetting(kMailbox, L"LMMasterDb", L"MASTR");
    // The same set that the store check and MakePublicQuery's logon use; the mailbox would
    // otherwise point away from the prepared query.
    postrider::WriteMailboxSetting(kMailbox, L"LMDbSet", L"default");
    // The values are matched by position, so their order must follow DefaultType's own.
    postrider::DefaultType defect{L"Defect", L"modify", L"problem_description", false, false};
    defect.Save(kMailbox);

    const std::string inbox = argv[1];
    std::filesystem::create_directories(inbox);
    WriteMail(inbox, "1-submit.eml", "Defect Submit",
              "Hello, a new problem:\r\nheadline: Printer catches fire\r\nseverity: "
              "2-Major\r\nIt smokes first,\r\nthen it burns.\r\n");
    // The query is stored as "All Defects" but spelled in lower case here, so the mail finds it
    // only through a lookup that ignores case.
    WriteMail(inbox, "2-runquery.eml", "runquery public queries/all defects", "Thanks!\r\n");
    WriteMail(inbox, "3-unknown.eml", "Please fix everything", "Now.\r\n");
    std::printf("mailbox %ls set up; mails written to %s\n", kMailbox, inbox.c_str());
    return 0;
}
