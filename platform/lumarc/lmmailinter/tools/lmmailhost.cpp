// lmmailhost: the mail-reader host for the demonstration. It hands every mail of an inbox
// folder to a mailbox's handler and prints each mail's result and the answers it sent.
//   lmmailhost <ProgID> <mailbox name> <inbox folder>
// The mailbox's user is $LUMARC_MAILBOX_ADDRESS (default "<mailbox name>@localhost"), named
// after the mailbox.
#include "lumarc/mailhost/mail_host.h"

#include "lumarc/text.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lmmailhost <ProgID> <mailbox name> <inbox folder>\n");
        return 2;
    }
    std::wstring progId = lumarc::text::FromUtf8(argv[1]);
    std::wstring mailbox = lumarc::text::FromUtf8(argv[2]);
    lumarc::mailhost::MailAddress user;
    const char *address = std::getenv("LUMARC_MAILBOX_ADDRESS");
    user.address = address && *address ? lumarc::text::FromUtf8(address) : mailbox + L"@localhost";
    user.name = mailbox;

    if (FAILED(CoInitialize(nullptr))) {
        std::fprintf(stderr, "lmmailhost: COM cannot be initialized\n");
        return 1;
    }
    int status = 0;
    {
        lumarc::mailhost::MailHost host;
        std::wstring failure = host.Start(progId, mailbox, user);
        if (!failure.empty()) {
            std::fprintf(stderr, "lmmailhost: %s\n", lumarc::text::ToUtf8(failure).c_str());
            status = 1;
        } else {
            for (const auto &handled : host.HandleFolder(argv[3])) {
                std::string name = handled.file.substr(handled.file.rfind('/') + 1);
                std::string result = lumarc::text::ToUtf8(handled.result);
                if (handled.callFailed)
                    std::printf("%s: failed: %s\n", name.c_str(), result.c_str());
                else if (handled.result.empty())
                    std::printf("%s: handled\n", name.c_str());
                else
                    std::printf("%s: %s\n", name.c_str(), result.c_str());
                for (const auto &answer : handled.answers)
                    std::printf("  answer: %s\n", answer.c_str());
            }
            host.Finish();
        }
    }
    CoUninitialize();
    return status;
}
