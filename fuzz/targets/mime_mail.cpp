// Fuzz target: the mail-reader host's MIME reader, with the view the host gives a handler
// (sender, subject, body, attachments).
#include "FuzzSupport.h"

#include "lumarc/mailhost/mime_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    lumarc::mailhost::Mail mail = lumarc::mailhost::ParseMail(lumarc::fuzz::Bytes(data, size));
    (void)mail;
    return 0;
}
