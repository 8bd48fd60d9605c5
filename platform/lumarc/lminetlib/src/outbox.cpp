// Delivery into the outbox: composing the RFC 5322 text (MIME headers, encoded-words for
// headers that are not plain ASCII, a quoted-printable UTF-8 body) and writing it through the one
// writer under a name no other delivery uses, staged in as many lanes as deliveries under way need.
#include "lumarc/inet/outbox.h"

#include "KeMailMsg.h"
#include "lumarc/ReplacingFile.h"
#include "lumarc/home.h"
#include "lumarc/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace lumarc::inet {
namespace {

std::mutex failureMutex;
std::wstring forcedFailure;

// Mails are written at the temporaries of fixed names, the staging lanes: lane 0 is `mail`
// (".mail.lumarc-<slot>.lmtmp"), lane k `mail-k`. A delivery takes lane 0 and goes up a lane only
// while every temporary of the one below is held by a live write, so any number of deliveries may
// be under way at once, and the names are fixed so that a later delivery finds what a killed one
// left without listing the outbox.
constexpr char kStagingName[] = "mail";
// The highest lane a temporary may stand in, beside `.sequence`.
constexpr char kLaneMarkName[] = ".lanes";
// Sixteen writes in each of these many lanes at once is more than any outbox sees; the bound only
// ends a delivery that finds every lane held.
constexpr unsigned kLanes = 1024;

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

std::wstring Reason(int error) { return lumarc::text::FromUtf8(std::strerror(error)); }

// What stands at a name the outbox keeps for itself, in words for a refusal: the kind of file and,
// when it is not the sender's, whose it is.
std::wstring WhatStands(const struct stat &status) {
    std::wstring kind = S_ISDIR(status.st_mode)    ? L"a folder"
                        : S_ISFIFO(status.st_mode) ? L"a FIFO"
                        : S_ISLNK(status.st_mode)  ? L"a symbolic link"
                        : S_ISSOCK(status.st_mode) ? L"a socket"
                        : S_ISREG(status.st_mode)  ? L"a file"
                                                   : L"a device";
    if (status.st_uid != geteuid())
        return kind + L" of user " + std::to_wstring(status.st_uid);
    if (S_ISREG(status.st_mode) && status.st_nlink != 1)
        return kind + L" of " + std::to_wstring(status.st_nlink) + L" links";
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0)
        return L"a read-only file";
    return kind;
}

// The outbox's own counters (`.sequence`, `.lanes`) are the sender's alone: a regular file of one
// link the sender owns, made 0600, an older wider one narrowed to that, so that no other user can
// open one to hold its lock or change what it says. Opened without following a link and without
// waiting: a FIFO another user made at the name would hold an open for as long as no one opened
// it for writing. -1 when anything else stands there, with the words for it in `*refusal`.
int OpenCounter(const std::string &path, std::wstring *refusal = nullptr) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const int error = errno;
    struct stat status {};
    const bool usable = fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        status.st_uid == geteuid() && status.st_nlink == 1;
    if (usable) {
        if ((status.st_mode & 077) != 0)
            fchmod(fd, status.st_mode & 0700);
        return fd;
    }
    if (refusal)
        *refusal = fd >= 0 || lstat(path.c_str(), &status) == 0 ? L"it is " + WhatStands(status)
                                                                : Reason(error);
    if (fd >= 0)
        close(fd);
    return -1;
}

// Takes `.sequence`'s lock, which other deliveries hold for a read and a write each. Never waits
// on it unbounded: whoever holds it (a process of the sender's stopped while holding it) cannot
// hold a delivery longer than kCounterWait; 0, or the errno (EWOULDBLOCK when the wait ran out).
int LockCounter(int fd) {
    constexpr auto kCounterWait = std::chrono::seconds(2);
    const auto deadline = std::chrono::steady_clock::now() + kCounterWait;
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return errno;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(10000));
    }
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
    } counter{OpenCounter(folder + "/.sequence")};
    if (counter.fd < 0 || LockCounter(counter.fd) != 0)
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

std::string LaneTarget(const std::string &folder, unsigned lane) {
    return folder + "/" + kStagingName + (lane == 0 ? std::string() : "-" + std::to_string(lane));
}

// The lane a mark's file says: one less than its size (an empty file, lane 0). A mark written as
// text ("3\n") by an older delivery is read as the larger of its number and its size.
unsigned ReadLaneMark(int fd) {
    struct stat status {};
    if (fstat(fd, &status) != 0)
        return kLanes - 1;
    unsigned lane = status.st_size > 1
                        ? static_cast<unsigned>(std::min<off_t>(status.st_size - 1, kLanes - 1))
                        : 0;
    char text[16] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0 && text[0] >= '0' && text[0] <= '9')
        lane = std::max(lane, static_cast<unsigned>(std::min<unsigned long>(
                                  std::strtoul(text, nullptr, 10), kLanes - 1)));
    return lane;
}

// The lane mark as it stands, for a delivery that took lane 0 and only needs to know whether any
// lane above may hold a leftover: 0 when there is no mark of the sender's (an outbox that was
// never busy pays one failed open).
unsigned PeekLaneMark(const std::string &path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat status {};
    const unsigned lane = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                                  status.st_uid == geteuid() && status.st_nlink == 1
                              ? ReadLaneMark(fd)
                              : 0;
    close(fd);
    return lane;
}

// The outbox's lane mark, `.lanes`: the highest lane a delivery may have left a temporary in, so
// that clearing the lanes up to it clears every leftover without listing the outbox. Its size
// says the lane (lane k: k + 1 bytes), so that raising it needs no lock: a byte written at offset
// k grows the file to at least k + 1 bytes in one step of the file system, and writes beside it
// only ever leave the largest size. A delivery takes a lane above 0 only once the mark covers it
// (synced, so that a power loss cannot leave a temporary above it), and no delivery ever waits on
// the mark's lock: a delivery going up takes it shared when it is free, and lowering, which must
// not cut a lane a delivery is about to take, needs it exclusive and is left to a later delivery
// when it is not free. Whoever else holds it - another thread of the sender's program, a process
// stopped while holding it - then costs a later delivery a look at the lanes, never a mail.
class LaneMark {
public:
    explicit LaneMark(std::string path) : m_path(std::move(path)) {}
    ~LaneMark() {
        if (m_fd >= 0)
            close(m_fd); // also releases the lock
    }
    LaneMark(const LaneMark &) = delete;
    LaneMark &operator=(const LaneMark &) = delete;

    const std::string &Path() const { return m_path; }

    // Words for why the mark cannot be kept, once Cover failed, and whether it is for what stands
    // at its name (which the person may remove) rather than for a failing file system.
    const std::wstring &Refusal() const { return m_refusal; }
    bool InTheWay() const { return m_inTheWay; }

    // True when the mark covers `lane` before a temporary is made there; else the words for why
    // it cannot be kept are in Refusal(). The shared lock, taken when it is free, keeps a lowering
    // from cutting the lane between this raise and Confirm.
    bool Cover(unsigned lane) {
        if (!Open())
            return false;
        if (!m_sheltered)
            m_sheltered = flock(m_fd, LOCK_SH | LOCK_NB) == 0;
        return Raise(lane);
    }

    // Once a temporary stands in `lane`: a lowering that held the lock when Cover tried it may
    // have cut the raise; the mark is raised again where it no longer covers the lane, and the
    // shared lock goes. True when the mark covers the lane.
    bool Confirm(unsigned lane) {
        const bool covered = ReadLaneMark(m_fd) >= lane || Raise(lane);
        if (m_sheltered)
            flock(m_fd, LOCK_UN);
        m_sheltered = false;
        return covered;
    }

    // Clears what killed deliveries left in the lanes up to the mark and lowers it to the highest
    // lane where anything still stands: only under the exclusive lock, taken only when it is free
    // (a delivery going up holds it shared until its lane is covered; it lowers later). A
    // delivery that went up without the shared lock, while this one held it, may raise the mark
    // meanwhile: a size grown since the lanes were looked at leaves the mark as it is, and the
    // lanes cut are looked at again after the cut, so a temporary made there is covered again.
    void Lower(const std::string &folder) {
        if (!Open() || flock(m_fd, LOCK_EX | LOCK_NB) != 0)
            return;
        const unsigned mark = ReadLaneMark(m_fd);
        unsigned highest = 0;
        for (unsigned lane = 1; lane <= mark; ++lane)
            if (lumarc::files::ReplacingFile(LaneTarget(folder, lane)).ClearLeftovers())
                highest = lane;
        if (highest < mark && ReadLaneMark(m_fd) == mark &&
            ftruncate(m_fd, highest == 0 ? 0 : highest + 1) == 0) {
            for (unsigned lane = mark; lane > highest; --lane)
                if (lumarc::files::ReplacingFile(LaneTarget(folder, lane)).ClearLeftovers()) {
                    Raise(lane);
                    break;
                }
        }
        flock(m_fd, LOCK_UN);
    }

private:
    bool Open() {
        if (m_fd < 0 && m_refusal.empty()) {
            m_fd = OpenCounter(m_path, &m_refusal);
            struct stat standing {};
            m_inTheWay = m_fd < 0 && lstat(m_path.c_str(), &standing) == 0;
        }
        return m_fd >= 0;
    }

    bool Raise(unsigned lane) {
        const char byte = '\n';
        if (ReadLaneMark(m_fd) < lane && pwrite(m_fd, &byte, 1, lane) != 1) {
            m_refusal = Reason(errno);
            return false;
        }
        if (fdatasync(m_fd) != 0) {
            m_refusal = Reason(errno);
            return false;
        }
        return true;
    }

    std::string m_path;
    int m_fd = -1;
    bool m_sheltered = false;
    bool m_inTheWay = false;
    std::wstring m_refusal;
};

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
    // Every mail is written at a temporary of a staging lane and placed under its own name (the
    // lane's name itself is never written), so that a later delivery removes what one killed
    // half-way left: opening a lane clears its own slots, and a delivery that finds the mark
    // raised clears the lanes up to it. A lane whose name anything holds - a person's file,
    // another user's, a folder, a FIFO - is passed over as a full one is: the writer would give
    // the mail the bits of a file there, and refuses anything else.
    LaneMark mark(folder + "/" + kLaneMarkName);
    const auto markRefusal = [&](const std::wstring &inTheWay) {
        return L"Cannot write the mail: the outbox's lane mark " +
               lumarc::text::FromUtf8(mark.Path()) + L" cannot be kept (" + mark.Refusal() +
               (mark.InTheWay() ? L"); it should be a file of the sender's own: remove it and the "
                                  L"next delivery makes it anew"
                                : L")") +
               (inTheWay.empty() ? L"" : L"; " + inTheWay);
    };
    std::optional<lumarc::files::ReplacingFile> file;
    std::wstring inTheWay; // the words for the first thing found at a staging name
    unsigned lane = 0;
    for (; lane < kLanes; ++lane) {
        if (lane > 0 && !mark.Cover(lane))
            return markRefusal(inTheWay);
        const std::string target = LaneTarget(folder, lane);
        struct stat standing {};
        if (lstat(target.c_str(), &standing) != 0) {
            file.emplace(target);
            const int error = file->Open();
            if (error == 0)
                break;
            file.reset();
            if (error == EEXIST)
                continue;
            // Refused for what was made there since the look, it is passed over all the same.
            if (lstat(target.c_str(), &standing) != 0)
                return L"Cannot write the mail: " +
                       lumarc::text::FromUtf8(lumarc::files::FailureReason(target, error));
        }
        if (inTheWay.empty())
            inTheWay = lumarc::text::FromUtf8(target) +
                       L" stands where the outbox stages its mails (it is " + WhatStands(standing) +
                       L"); remove it";
    }
    if (lane == kLanes)
        return L"Cannot write the mail: " +
               (inTheWay.empty() ? std::to_wstring(kLanes * 16) +
                                       L" mails are being written into the outbox at once; send "
                                       L"it again when they are done"
                                 : inTheWay);
    if (lane > 0 && !mark.Confirm(lane))
        return markRefusal(inTheWay);
    int error = file->Write(content.data(), content.size());
    if (error == 0)
        error = file->CommitAs(finalPath);
    file.reset();
    if (lane > 0 || PeekLaneMark(mark.Path()) > 0)
        mark.Lower(folder);
    if (error != 0)
        return L"Cannot write the mail: " + Reason(error);
    if (path)
        *path = finalPath;
    return L"";
}

} // namespace lumarc::inet
