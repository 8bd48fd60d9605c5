// Delivery into the outbox: composing the RFC 5322 text (MIME headers, encoded-words for
// headers that are not plain ASCII, a quoted-printable UTF-8 body) and writing it through the one
// writer under a name no other delivery uses.
#include "lumarc/inet/outbox.h"

#include "KeMailMsg.h"
#include "lumarc/ReplacingFile.h"
#include "lumarc/home.h"
#include "lumarc/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace lumarc::inet {
namespace {

std::mutex failureMutex;
std::wstring forcedFailure;

// The name in the outbox whose temporaries every mail is written at (".mail.lumarc-<slot>.lmtmp").
constexpr char kStagingName[] = "mail";

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::string &bytes) {
    std::string out;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                     (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kBase64[v >> 18];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

bool HasControlCharacter(const std::wstring &text) {
    for (wchar_t c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A text with its control characters shown as "?", for a reason given back to the caller.
std::wstring Visible(std::wstring text) {
    for (wchar_t &c : text)
        if (c < 0x20 || c == 0x7F)
            c = L'?';
    return text;
}

bool IsPlainHeaderText(const std::wstring &text) {
    if (text.empty())
        return true;
    if (text.front() == L' ' || text.front() == L'\t' || text.back() == L' ' ||
        text.back() == L'\t')
        return false;
    if (text.find(L"=?") != std::wstring::npos)
        return false;
    // A word too long for one header line can only be carried encoded.
    size_t word = 0;
    for (wchar_t c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
        word = c == L' ' ? 0 : word + 1;
        if (word > 60)
            return false;
    }
    return true;
}

// RFC 2047 encoded-words (UTF-8, "B"), at most 75 characters each, never splitting a character,
// separated by folding whitespace, which readers drop between encoded-words.
std::string EncodedWords(const std::wstring &text) {
    std::string result;
    std::string chunk;
    auto flush = [&] {
        if (chunk.empty())
            return;
        if (!result.empty())
            result += "\r\n ";
        result += "=?utf-8?b?" + Base64(chunk) + "?=";
        chunk.clear();
    };
    for (wchar_t c : text) {
        std::string bytes = lumarc::text::ToUtf8(std::wstring(1, c));
        // 39 bytes make 52 base64 characters; with "=?utf-8?b?" and "?=" a word is 64, which
        // leaves room for the longest header name in front of the first.
        if (chunk.size() + bytes.size() > 39)
            flush();
        chunk += bytes;
    }
    flush();
    return result;
}

// An unstructured header's value: plain ASCII folded at blanks, anything else encoded.
std::string UnstructuredValue(const std::wstring &text, size_t nameLength) {
    if (!IsPlainHeaderText(text))
        return EncodedWords(text);
    std::string ascii = lumarc::text::ToUtf8(text);
    std::string result;
    size_t lineLength = nameLength + 2;
    size_t start = 0;
    while (start < ascii.size()) {
        size_t blank = ascii.find(' ', start + 1);
        std::string word =
            ascii.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        // Fold before the blank that begins a word which would pass 78 characters.
        if (!result.empty() && word[0] == ' ' && lineLength + word.size() > 78) {
            result += "\r\n";
            lineLength = 0;
        }
        result += word;
        lineLength += word.size();
        start += word.size();
    }
    return result;
}

std::wstring TrimBlanks(const std::wstring &text) {
    size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return L"";
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

// One address: a bare address stays as written; "Name <address>" gets an encoded display
// name when the name is not plain ASCII.
std::string AddressValue(const std::wstring &entry) {
    size_t open = entry.rfind(L'<');
    if (open != std::wstring::npos && open > 0 && entry.back() == L'>') {
        std::wstring name = TrimBlanks(entry.substr(0, open));
        std::wstring address = entry.substr(open);
        if (!IsPlainHeaderText(name))
            return EncodedWords(name) + " " + lumarc::text::ToUtf8(address);
    }
    if (!IsPlainHeaderText(entry))
        return EncodedWords(entry);
    return lumarc::text::ToUtf8(entry);
}

std::string AddressList(const std::vector<std::wstring> &entries) {
    std::string result;
    for (const std::wstring &raw : entries) {
        std::wstring entry = TrimBlanks(raw);
        if (entry.empty())
            continue;
        if (!result.empty())
            result += ",\r\n ";
        result += AddressValue(entry);
    }
    return result;
}

bool HasRecipient(const std::vector<std::wstring> &entries) {
    for (const std::wstring &entry : entries)
        if (!TrimBlanks(entry).empty())
            return true;
    return false;
}

// Quoted-printable (RFC 2045) of UTF-8 text: CR LF and LF are line breaks, a lone CR is kept as
// =0D, lines are cut with soft breaks before 76 characters.
std::string QuotedPrintable(const std::wstring &text) {
    std::string bytes = lumarc::text::ToUtf8(text);
    std::string out;
    std::string line;
    auto emit = [&](const std::string &piece) {
        if (line.size() + piece.size() > 75) {
            out += line + "=\r\n";
            line.clear();
        }
        line += piece;
    };
    auto endLine = [&] {
        // A blank at the end of a line would be lost in transport.
        if (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            char last = line.back();
            line.pop_back();
            char code[4];
            std::snprintf(code, sizeof code, "=%02X", static_cast<unsigned char>(last));
            if (line.size() + 3 > 75) {
                out += line + "=\r\n";
                line.clear();
            }
            line += code;
        }
        out += line;
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        if (c == '\n') {
            endLine();
            out += "\r\n";
            line.clear();
            continue;
        }
        if ((c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t') {
            emit(std::string(1, static_cast<char>(c)));
        } else {
            char code[4];
            std::snprintf(code, sizeof code, "=%02X", c);
            emit(code);
        }
    }
    endLine();
    return out;
}

std::string RfcDate() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d +0000",
                  kDays[utc.tm_wday], utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
    return buffer;
}

// The next number of the outbox's own sequence, kept in `folder`/.sequence under an exclusive
// lock: mail names sort in the order the mails were delivered, whichever process wrote them and
// whatever the clock did meanwhile. 0 when the counter cannot be kept.
unsigned long long NextSequence(const std::string &folder) {
    struct Descriptor {
        int fd;
        ~Descriptor() {
            if (fd >= 0)
                close(fd); // also releases the lock
        }
    } counter{open((folder + "/.sequence").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (counter.fd < 0)
        return 0;
    while (flock(counter.fd, LOCK_EX) != 0)
        if (errno != EINTR)
            return 0;
    char text[32] = {};
    ssize_t length = pread(counter.fd, text, sizeof text - 1, 0);
    unsigned long long next = (length > 0 ? std::strtoull(text, nullptr, 10) : 0) + 1;
    int size = std::snprintf(text, sizeof text, "%llu\n", next);
    if (pwrite(counter.fd, text, static_cast<size_t>(size), 0) != size ||
        ftruncate(counter.fd, size) != 0)
        return 0;
    return next;
}

// A name no other delivery uses: the sequence first, so names sort in delivery order, then the
// process and a random number, which keep names apart even where the sequence cannot be kept.
std::string UniqueToken(const std::string &folder) {
    std::random_device device;
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%012llu.%d.%08x", NextSequence(folder),
                  static_cast<int>(getpid()), device());
    return buffer;
}

bool MakeDirectories(const std::string &path) {
    std::string partial;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        partial = path.substr(0, slash);
        if (!partial.empty() && mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
        from = slash + 1;
    }
    return true;
}

std::string MailFolder(const char *variable, const char *leaf) {
    const char *set = std::getenv(variable);
    if (set && *set)
        return set;
    return lumarc::win::HomeDirectory() + "/mail/" + leaf;
}

// The sender of a mail without an explicit one.
std::wstring DefaultSender() {
    KeMailMsg settings;
    CString from, name;
    settings.GetDefaultFrom(from);
    settings.GetRealName(name);
    std::wstring address(static_cast<const wchar_t *>(from));
    if (address.empty())
        return L"Lumarc <lumarc@localhost>";
    std::wstring realName(static_cast<const wchar_t *>(name));
    if (!realName.empty() && address.find(L'<') == std::wstring::npos)
        return realName + L" <" + address + L">";
    return address;
}

} // namespace

std::string OutboxDirectory() { return MailFolder("LUMARC_MAIL_OUTBOX", "outbox"); }
std::string InboxDirectory() { return MailFolder("LUMARC_MAIL_INBOX", "inbox"); }

void SetForcedDeliveryFailure(const std::wstring &text) {
    std::lock_guard<std::mutex> lock(failureMutex);
    forcedFailure = text;
}

std::string ComposeMail(const OutgoingMail &mail, const std::string &date,
                        const std::string &messageId) {
    std::wstring from = TrimBlanks(mail.from);
    if (from.empty())
        from = DefaultSender();
    std::string text;
    text += "Date: " + date + "\r\n";
    text += "Message-ID: " + messageId + "\r\n";
    text += "From: " + AddressValue(from) + "\r\n";
    if (HasRecipient(mail.to))
        text += "To: " + AddressList(mail.to) + "\r\n";
    if (HasRecipient(mail.cc))
        text += "Cc: " + AddressList(mail.cc) + "\r\n";
    text += "Subject: " + UnstructuredValue(mail.subject, 7) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=utf-8\r\n";
    text += "Content-Transfer-Encoding: quoted-printable\r\n";
    text += "\r\n";
    text += QuotedPrintable(mail.body);
    // The last line of a mail ends like every other.
    if (mail.body.empty() || mail.body.back() != L'\n')
        text += "\r\n";
    return text;
}

std::wstring DeliverMail(const OutgoingMail &mail, std::string *path) {
    {
        std::lock_guard<std::mutex> lock(failureMutex);
        if (!forcedFailure.empty())
            return forcedFailure;
    }
    if (!HasRecipient(mail.to) && !HasRecipient(mail.cc))
        return L"No recipients";
    // An address with a line break (or any other control character) would end its header and
    // could start another: such a mail is refused, never written.
    for (const std::vector<std::wstring> *list : {&mail.to, &mail.cc})
        for (const std::wstring &entry : *list)
            if (HasControlCharacter(entry))
                return L"The address \"" + Visible(entry) + L"\" holds a control character";
    if (HasControlCharacter(mail.from))
        return L"The sender \"" + Visible(mail.from) + L"\" holds a control character";
    if (!KeMailMsg().GetSendActive())
        return L"Sending mail is turned off";

    std::string folder = OutboxDirectory();
    if (!MakeDirectories(folder))
        return L"Cannot create the outbox folder " + lumarc::text::FromUtf8(folder) + L": " +
               lumarc::text::FromUtf8(std::strerror(errno));
    std::string token = UniqueToken(folder);
    std::string content = ComposeMail(mail, RfcDate(), "<" + token + "@lumarc.localhost>");
    std::string finalPath = folder + "/" + token + ".eml";
    // Every mail is written at a temporary of the outbox's one fixed name and placed under its
    // own, so that the next delivery removes what one killed half-way left; the name itself is
    // never written.
    const std::string staging = folder + "/" + kStagingName;
    lumarc::files::ReplacingFile file(staging);
    if (const int error = file.Open())
        return L"Cannot write the mail: " +
               lumarc::text::FromUtf8(lumarc::files::FailureReason(staging, error));
    int error = file.Write(content.data(), content.size());
    if (error == 0)
        error = file.CommitAs(finalPath);
    if (error != 0)
        return L"Cannot write the mail: " + lumarc::text::FromUtf8(std::strerror(error));
    if (path)
        *path = finalPath;
    return L"";
}

} // namespace lumarc::inet
