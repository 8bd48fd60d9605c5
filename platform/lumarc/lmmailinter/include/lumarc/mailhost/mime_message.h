// The mail-reader host's reading of RFC 5322 files: headers (unfolded, encoded-words decoded),
// MIME structure (multipart, quoted-printable and base64, charsets), and the view the host gives
// a mail handler: the sender, the subject, one body text and the attachments.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::mailhost {

struct MimeHeader {
    std::string name;  // as written
    std::string value; // raw bytes, unfolded
};

struct MimePart {
    std::vector<MimeHeader> headers;
    std::string type = "text/plain";           // lower case "type/subtype"
    std::map<std::string, std::string> params; // Content-Type parameters, names lower case
    std::string disposition;                   // lower case; "" when absent
    std::wstring fileName;                     // Content-Disposition filename, else name
    std::string content;                       // the body bytes, transfer encoding undone
    std::vector<MimePart> children;            // multipart only

    // The first header of that name (without case), raw.
    std::optional<std::string> Header(const std::string &name) const;
    bool IsMultipart() const { return type.compare(0, 10, "multipart/") == 0; }
    // The content as text in its charset (us-ascii and unknown charsets read as UTF-8, ill-formed
    // bytes as U+FFFD).
    std::wstring Text() const;
};

struct MailAddress {
    std::wstring name;    // display name, decoded; "" when none
    std::wstring address; // addr-spec
};

struct MailAttachment {
    std::wstring fileName;
    std::string content;
};

struct Mail {
    MimePart root;
    MailAddress sender; // From
    std::wstring subject;
    std::wstring body;    // the text a handler sees, line ends CR LF
    std::string bodyType; // "text/plain", "text/html", "text/enriched" or "" when none
    std::vector<MailAttachment> attachments;
};

// Parses the bytes of one RFC 5322 message (CR LF or LF line ends). Never fails: what cannot be
// read is kept as it was (an unknown transfer encoding leaves the bytes, a malformed
// encoded-word stays as written).
Mail ParseMail(const std::string &bytes);
// Reads and parses a file; nullopt when the file cannot be read.
std::optional<Mail> ReadMailFile(const std::string &path);

// Whether the text is one mail address (local-part@domain) and nothing more: no second
// address, display name, blank or control character. Only such a text becomes an answer's To.
bool IsMailAddress(const std::wstring &address);

// RFC 2047 decoding of a header value (raw 8-bit text read as UTF-8).
std::wstring DecodeHeaderText(const std::string &value);
// The first mailbox of an address header: "Name <addr>", "addr (Name)" or "addr".
MailAddress ParseAddress(const std::string &value);

} // namespace lumarc::mailhost
