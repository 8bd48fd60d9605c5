// The mail transport of the system: a mail to send becomes one RFC 5322 file (UTF-8, MIME
// headers, quoted-printable body) in the outbox folder, written under a temporary name and
// renamed into place. KEINET.MAILMSG and the mail-reader host's answers both deliver here.
#pragma once

#include "lumarc/inet/export.h"

#include <string>
#include <vector>

namespace lumarc::inet {

struct OutgoingMail {
    std::wstring from;            // empty: the settings' DefaultFrom, else the system's own
    std::vector<std::wstring> to; // as given; empty or blank entries are left out of the header
    std::vector<std::wstring> cc;
    std::wstring subject;
    std::wstring body; // CR LF or LF end lines
};

// $LUMARC_MAIL_OUTBOX when set, else $LUMARC_HOME/mail/outbox (created on first delivery).
LMINETLIB_API std::string OutboxDirectory();
// $LUMARC_MAIL_INBOX when set, else $LUMARC_HOME/mail/inbox (the mail-reader host's default).
LMINETLIB_API std::string InboxDirectory();

// Sends `mail`: "" when it was written (the file's path in `*path` when given), otherwise the
// reason it was not sent. Reasons: the forced failure text, "No recipients" (no To or Cc entry
// left after trimming blanks), "Sending mail is turned off" (SendActive 0 in the settings), or
// the file system's failure.
LMINETLIB_API std::wstring DeliverMail(const OutgoingMail &mail, std::string *path = nullptr);

// Test switch: while set (non-empty), every delivery fails with this text. A test arms a program
// it starts with $LUMARC_MAIL_FAIL and testing/switches' preloaded library.
LMINETLIB_API void SetForcedDeliveryFailure(const std::wstring &text);

// The RFC 5322 text of a mail as DeliverMail writes it (CR LF line ends). `date` is the Date
// header's value, `messageId` the Message-ID's (with its angle brackets).
LMINETLIB_API std::string ComposeMail(const OutgoingMail &mail, const std::string &date,
                                      const std::string &messageId);

} // namespace lumarc::inet
