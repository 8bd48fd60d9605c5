// The outbox files, judged by python3's email package: headers and body come back exactly,
// whatever the text holds, and every mail of senders delivering at once (threads and processes,
// some killed half-way) arrives whole and once.
#include "lumarc/inet/outbox.h"

#include "KeMailMsg.h"
#include "lumarc/ReplacingFile.h"
#include "lumarc/text.h"
#include "mail_reader.h"
#include "testing/private_home.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using lumarc::inet::DeliverMail;
using lumarc::inet::OutgoingMail;
using lumarc::inet::testing::FilesIn;
using lumarc::inet::testing::ReadMail;
using lumarc::inet::testing::ReadWithPython;

// The hidden names in a folder: the outbox's own counter, and whatever a delivery left.
std::set<std::string> HiddenIn(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] == '.' && name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// Mail line ends are CR LF on the wire; a reader gives them back as LF.
std::wstring AsRead(std::wstring text) {
    for (size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;)
        text.erase(at, 1);
    return text;
}

TEST(Outbox, WhatIsWrittenIsWhatAReaderSees) {
    std::wstring longLine(300, L'x');
    longLine += L" é ";
    struct Case {
        const char *what;
        std::wstring subject;
        std::wstring body;
    };
    const Case cases[] = {
        {"plain", L"Defect  DB00000001 Fix it", L"Headline: Crash\r\nState: Open\r\n"},
        {"non-ASCII subject", L"Überprüfung – 東京 😀", L"Grüße\r\n"},
        {"long ASCII subject",
         L"A subject that is much longer than one line of a mail header may be, so it is folded "
         L"at the blanks between its words",
         L"x"},
        {"long subject without blanks", std::wstring(200, L'y'), L"x"},
        {"subject that looks encoded", L"=?utf-8?q?not_encoded?=", L"x"},
        {"blanks around the subject", L"  padded  ", L"x"},
        {"empty subject", L"", L""},
        {"long lines, trailing blanks, = and lone CR",
         longLine + L"\r\nends with blanks  \r\n1=1\rcr\r\n\r\nlast", L""},
        {"LF line ends", L"s", L"one\ntwo\n"},
    };
    std::string outbox = lumarc::inet::OutboxDirectory();
    std::vector<std::string> paths;
    for (const auto &c : cases) {
        OutgoingMail mail;
        mail.from = L"Rule Sender <sender@example.org>";
        mail.to = {L"a@example.org", L"", L" b@example.org"};
        mail.cc = {L"José Núñez <jose@example.org>"};
        mail.subject = c.subject;
        mail.body = c.body;
        std::string path;
        ASSERT_EQ(DeliverMail(mail, &path), L"") << c.what;
        paths.push_back(path);
    }
    // One file per mail, no leftovers, and the names sort in the order the mails were sent.
    EXPECT_EQ(FilesIn(outbox), paths);
    auto read = ReadWithPython(paths);
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const auto &m = read[i];
        EXPECT_EQ(m.Field("From"), L"Rule Sender <sender@example.org>") << c.what;
        EXPECT_EQ(m.Field("To"), L"a@example.org, b@example.org") << c.what;
        EXPECT_EQ(m.Field("Cc"), L"José Núñez <jose@example.org>") << c.what;
        EXPECT_EQ(m.Field("Subject"), c.subject) << c.what;
        EXPECT_EQ(m.Field("content_type"), L"text/plain") << c.what;
        EXPECT_EQ(m.Field("charset"), L"utf-8") << c.what;
        EXPECT_EQ(m.Field("MIME-Version"), L"1.0") << c.what;
        EXPECT_TRUE(m.Has("Date") && m.Has("Message-ID")) << c.what;
        EXPECT_EQ(m.Field("defects"), L"") << c.what;
        // The reader ends a body that did not end its last line.
        std::wstring expected = AsRead(c.body);
        if (expected.empty() || expected.back() != L'\n')
            expected += L'\n';
        EXPECT_EQ(m.Field("body"), expected) << c.what;
        // Every line of the file stays within the 78 characters RFC 5322 asks for.
        std::string text = lumarc::testing::ReadFile(paths[i]);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << c.what << ": a line without CR LF";
            EXPECT_LE(end - start, 78u) << c.what << ": " << text.substr(start, end - start);
            start = end + 2;
        }
    }
}

// Texts from records and rules become header values: a line break inside one never starts a
// header of its own. An address holding one is refused; a subject holding one is encoded.
TEST(Outbox, LineBreaksInAddressesAndSubjectsAddNoHeaders) {
    std::string outbox = lumarc::inet::OutboxDirectory();
    struct Case {
        const char *what;
        std::wstring from, to;
    } refused[] = {
        {"display name and address", L"", L"Jörg <a@example.org\r\nBcc: evil@example.org>"},
        {"bare address", L"", L"b@example.org\nBcc: other@example.org"},
        {"sender", L"s@example.org\r\nBcc: from@example.org", L"a@example.org"},
    };
    for (const Case &c : refused) {
        OutgoingMail mail;
        mail.from = c.from;
        mail.to = {c.to};
        mail.body = L"x";
        std::wstring reason = DeliverMail(mail, nullptr);
        EXPECT_NE(reason.find(L"holds a control character"), std::wstring::npos) << c.what;
        EXPECT_EQ(reason.find(L'\n'), std::wstring::npos) << c.what;
    }
    EXPECT_TRUE(FilesIn(outbox).empty()) << "a refused mail is never written";

    OutgoingMail mail;
    mail.to = {L"c@example.org"};
    mail.subject = L"Hello\r\nBcc: subject@example.org";
    mail.body = L"x";
    std::string path;
    ASSERT_EQ(DeliverMail(mail, &path), L"");
    auto read = ReadWithPython({path});
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(read[0].Has("Bcc")) << lumarc::testing::ReadFile(path);
    EXPECT_EQ(read[0].Field("To"), L"c@example.org");
    EXPECT_EQ(read[0].Field("Subject"), mail.subject) << "the subject comes back whole, encoded";
}

TEST(Outbox, UsesTheDefaultSenderAndRefusesMailWithoutRecipients) {
    OutgoingMail mail;
    mail.to = {L"", L"   "};
    mail.cc = {L""};
    mail.subject = L"nobody";
    EXPECT_EQ(DeliverMail(mail), L"No recipients");
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());

    mail.to.push_back(L"someone@example.org");
    std::string first;
    ASSERT_EQ(DeliverMail(mail, &first), L"");

    KeMailMsg settings;
    settings.SetDefaultFrom(L"notify@example.org");
    settings.SetRealName(L"Notifier");
    std::string second;
    ASSERT_EQ(DeliverMail(mail, &second), L"");
    EXPECT_NE(first, second);
    auto read = ReadWithPython({first, second});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Field("From"), L"Lumarc <lumarc@localhost>");
    EXPECT_EQ(read[1].Field("From"), L"Notifier <notify@example.org>");

    settings.SetSendActive(0);
    EXPECT_EQ(DeliverMail(mail), L"Sending mail is turned off");
    EXPECT_EQ(FilesIn(lumarc::inet::OutboxDirectory()).size(), 2u);
}

TEST(Outbox, ForcedFailureAndAnUnwritableFolderGiveTheReason) {
    OutgoingMail mail;
    mail.to = {L"a@example.org"};
    lumarc::inet::SetForcedDeliveryFailure(L"SMTP server refused the mail");
    EXPECT_EQ(DeliverMail(mail), L"SMTP server refused the mail");
    lumarc::inet::SetForcedDeliveryFailure(L"");

    std::string blocker = lumarc::testing::MakeScratchDir("blocked") + "/file";
    lumarc::testing::WriteFile(blocker, "not a folder");
    std::wstring reason = [&] {
        lumarc::testing::ScopedEnvironmentVariable outbox("LUMARC_MAIL_OUTBOX",
                                                          blocker + "/outbox");
        return DeliverMail(mail);
    }();
    EXPECT_EQ(reason.rfind(L"Cannot create the outbox folder", 0), 0u) << reason;
    EXPECT_TRUE(FilesIn(lumarc::inet::OutboxDirectory()).empty());
}

// A mail handler killed while it writes a mail (SIGKILL the moment the mail's bytes pass a file
// size limit, with part of them written): nothing of that mail is in the outbox, the next
// delivery removes the temporary it left, and every mail there is whole, as python reads it.
TEST(Outbox, ADeliveryKilledHalfWayLeavesNoPartAndTheNextClearsItsTemporary) {
    const std::string outbox = lumarc::testing::MakeScratchDir("killed-outbox");
    lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
    OutgoingMail mail;
    mail.to = {L"a@example.org"};
    mail.subject = L"killed";
    for (int line = 0; line < 2000; ++line)
        mail.body += L"Line " + std::to_wstring(line) + L" of a mail long enough to be cut\r\n";
    ASSERT_EQ(DeliverMail(mail), L"");

    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE(kill);
        const std::vector<std::string> before = FilesIn(outbox);
        const pid_t child = ::fork();
        if (child == 0) {
            std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
            const rlimit limit{32 * 1024, 32 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            DeliverMail(mail);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(FilesIn(outbox), before) << "no part of the killed mail";
        EXPECT_EQ(HiddenIn(outbox).size(), 2u) << "the killed mail's temporary";

        ASSERT_EQ(DeliverMail(mail), L"");
        EXPECT_EQ(HiddenIn(outbox), std::set<std::string>{".sequence"});
    }
    const std::vector<std::string> mails = FilesIn(outbox);
    ASSERT_EQ(mails.size(), 4u);
    for (const ReadMail &read : ReadWithPython(mails))
        EXPECT_EQ(read.Field("body"), AsRead(mail.body));
}

// The outbox's own files; anything else hidden there is a delivery's leftover.
const std::set<std::string> kOutboxFiles = {".sequence", ".lanes"};

bool OnlyTheOutboxsOwnHidden(const std::string &outbox) {
    for (const std::string &name : HiddenIn(outbox))
        if (kOutboxFiles.count(name) == 0)
            return false;
    return true;
}

// A mail whose body carries `marker` on its first line, with enough lines after it that its
// write is not over at once.
OutgoingMail MarkedMail(const std::wstring &marker) {
    OutgoingMail mail;
    mail.to = {L"a@example.org"};
    mail.subject = L"mail " + marker;
    mail.body = marker + L"\r\n";
    for (int line = 0; line < 60; ++line)
        mail.body += L"Line " + std::to_wstring(line) + L" of the mail " + marker + L"\r\n";
    return mail;
}

// Every mail in the outbox, read by python in one start: each is whole (its body exactly the one
// its marker was sent with), no marker is missing or there twice, no two share a Message-ID, and
// nothing else is left in the folder but `alsoThere`, what the test put there.
void ExpectEachMarkedMailOnce(const std::string &outbox, const std::set<std::wstring> &markers,
                              const std::set<std::string> &alsoThere = {}) {
    std::vector<std::string> paths = FilesIn(outbox);
    for (const std::string &path : alsoThere)
        paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    EXPECT_EQ(paths.size(), markers.size());
    std::map<std::wstring, int> seen;
    std::set<std::wstring> ids;
    const std::vector<ReadMail> read = ReadWithPython(paths);
    for (size_t i = 0; i < read.size(); ++i) {
        const std::wstring body = read[i].Field("body");
        const std::wstring marker = body.substr(0, body.find(L'\n'));
        ++seen[marker];
        EXPECT_EQ(body, AsRead(MarkedMail(marker).body)) << paths[i];
        EXPECT_EQ(read[i].Field("defects"), L"") << paths[i];
        ids.insert(read[i].Field("Message-ID"));
    }
    EXPECT_EQ(ids.size(), read.size()) << "Message-IDs repeat";
    std::set<std::wstring> missing;
    for (const std::wstring &marker : markers)
        if (seen.count(marker) == 0)
            missing.insert(marker);
    EXPECT_EQ(missing.size(), 0u) << "mails lost, the first: "
                                  << (missing.empty() ? ""
                                                      : lumarc::text::ToUtf8(*missing.begin()));
    for (const auto &[marker, count] : seen)
        EXPECT_EQ(count, 1) << lumarc::text::ToUtf8(marker);
    EXPECT_TRUE(OnlyTheOutboxsOwnHidden(outbox));
}

// The staging name of a lane, as deliveries name them: `mail`, then `mail-1`, `mail-2`, ...
std::string LaneTarget(const std::string &outbox, int lane) {
    return outbox + "/mail" + (lane == 0 ? std::string() : "-" + std::to_string(lane));
}

// How many temporaries of a lane stand.
int StandingIn(const std::string &outbox, int lane) {
    int standing = 0;
    for (const std::string &path : lumarc::files::TemporaryPaths(LaneTarget(outbox, lane))) {
        struct stat status {};
        standing += ::lstat(path.c_str(), &status) == 0 ? 1 : 0;
    }
    return standing;
}

// Live writes holding `count` temporaries, lane by lane from the first (sixteen a lane), as
// deliveries still writing would.
class HeldTemporaries {
public:
    HeldTemporaries(const std::string &outbox, int count) {
        for (int held = 0; held < count; ++held) {
            files_.push_back(
                std::make_unique<lumarc::files::ReplacingFile>(LaneTarget(outbox, held / 16)));
            EXPECT_EQ(files_.back()->Open(), 0) << held;
        }
    }

private:
    std::vector<std::unique_ptr<lumarc::files::ReplacingFile>> files_;
};

// The lane mark's lane, as its size says it (lane k: k + 1 bytes; none, or empty: lane 0).
off_t LaneMarkOf(const std::string &outbox) {
    struct stat status {};
    if (::stat((outbox + "/.lanes").c_str(), &status) != 0)
        return 0;
    return status.st_size > 1 ? status.st_size - 1 : 0;
}

// Senders on threads of one process, all let go at once: as many deliveries under way together
// as a busy rule set makes, many more than one staging name has temporaries for. How many of
// them overlap is up to the scheduler, so some cases also begin with writes under way that hold
// all the first lane's temporaries but one, or all of them (handlers stuck writing a mail), and
// one with the lane mark's lock held by another thread of the same program throughout, as a
// holder that never lets go (a stopped process, a program of the sender's) would.
TEST(Outbox, SendersAtOnceDeliverEveryMailWholeAndOnce) {
    struct Case {
        const char *what;
        int senders;
        int mailsEach;
        int heldBefore;  // temporaries held by writes under way while they send
        bool markLocked; // the lane mark's lock held by the program while they send
    } cases[] = {
        {"48 senders of 2", 48, 2, 0, false},
        {"200 senders of 2", 200, 2, 0, false},
        {"48 senders of 2, the first lane all but full", 48, 2, 15, false},
        {"200 senders of 2, the first lane full", 200, 2, 16, false},
        {"48 senders of 2, the first lane full, the mark locked by the program", 48, 2, 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outbox = lumarc::testing::MakeScratchDir("at-once");
        lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
        auto held = std::make_unique<HeldTemporaries>(outbox, c.heldBefore);
        struct Descriptor {
            int fd;
            ~Descriptor() {
                if (fd >= 0)
                    ::close(fd);
            }
        } markHolder{-1};
        if (c.markLocked) {
            markHolder.fd =
                ::open((outbox + "/.lanes").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            ASSERT_EQ(::flock(markHolder.fd, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
        }
        std::vector<std::vector<std::wstring>> reasons(c.senders);
        std::atomic<int> waiting{c.senders};
        std::vector<std::thread> senders;
        for (int sender = 0; sender < c.senders; ++sender)
            senders.emplace_back([&, sender] {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                for (int mail = 0; mail < c.mailsEach; ++mail)
                    reasons[sender].push_back(DeliverMail(MarkedMail(
                        L"sender " + std::to_wstring(sender) + L" mail " + std::to_wstring(mail))));
            });
        for (std::thread &sender : senders)
            sender.join();
        held.reset();
        if (c.markLocked) {
            EXPECT_EQ(::flock(markHolder.fd, LOCK_EX | LOCK_NB), 0) << "the program still holds it";
        }
        std::set<std::wstring> markers;
        int refused = 0;
        std::wstring firstReason;
        for (int sender = 0; sender < c.senders; ++sender)
            for (int mail = 0; mail < c.mailsEach; ++mail) {
                markers.insert(L"sender " + std::to_wstring(sender) + L" mail " +
                               std::to_wstring(mail));
                if (!reasons[sender][mail].empty() && refused++ == 0)
                    firstReason = reasons[sender][mail];
            }
        EXPECT_EQ(refused, 0) << lumarc::text::ToUtf8(firstReason);
        ExpectEachMarkedMailOnce(outbox, markers);
    }
}

// The same from processes, as mail handlers and rule runs deliver: their only common ground is
// the outbox folder and its files.
TEST(Outbox, ProcessesAtOnceDeliverEveryMailWholeAndOnce) {
    constexpr int kProcesses = 24;
    constexpr int kMailsEach = 30;
    const std::string outbox = lumarc::testing::MakeScratchDir("processes-at-once");
    lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
    int start[2], failures[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(failures), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
        const pid_t child = ::fork();
        if (child == 0) {
            // All begin together, when the test closes its end of the pipe.
            ::close(start[1]);
            ::close(failures[0]);
            char ignored;
            while (::read(start[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            int failed = 0;
            for (int mail = 0; mail < kMailsEach; ++mail) {
                const std::wstring reason = DeliverMail(MarkedMail(
                    L"process " + std::to_wstring(process) + L" mail " + std::to_wstring(mail)));
                if (!reason.empty()) {
                    ++failed;
                    const std::string line = lumarc::text::ToUtf8(reason) + "\n";
                    if (::write(failures[1], line.data(), line.size()) < 0)
                        break;
                }
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        if (child > 0)
            children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    ::close(failures[1]);
    // Read before waiting, so that no child waits on a full pipe.
    std::string refused;
    char buffer[4096];
    for (ssize_t got; (got = ::read(failures[0], buffer, sizeof buffer)) != 0;)
        if (got > 0)
            refused.append(buffer, static_cast<size_t>(got));
        else if (errno != EINTR)
            break;
    ::close(failures[0]);
    for (pid_t child : children) {
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(children.size(), static_cast<size_t>(kProcesses));
    EXPECT_EQ(refused, "");
    std::set<std::wstring> markers;
    for (int process = 0; process < kProcesses; ++process)
        for (int mail = 0; mail < kMailsEach; ++mail)
            markers.insert(L"process " + std::to_wstring(process) + L" mail " +
                           std::to_wstring(mail));
    ExpectEachMarkedMailOnce(outbox, markers);
}

// A delivery in a child process that a signal stops the moment its mail's bytes pass a file size
// limit, part of them written: SIGKILL for one killed half-way, SIGSTOP for one still writing.
// The child is killed and waited for when the object goes.
class CutDelivery {
public:
    CutDelivery(const OutgoingMail &mail, int signal) {
        cutBy = signal;
        pid_ = ::fork();
        if (pid_ == 0) {
            std::signal(SIGXFSZ, [](int) { std::raise(cutBy); });
            const rlimit limit{32 * 1024, 32 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            DeliverMail(mail);
            ::_exit(0);
        }
        int status = 0;
        stopped_ = pid_ > 0 && ::waitpid(pid_, &status, WUNTRACED) == pid_ &&
                   (signal == SIGSTOP ? WIFSTOPPED(status) && WSTOPSIG(status) == SIGSTOP
                                      : WIFSIGNALED(status) && WTERMSIG(status) == signal);
        if (signal != SIGSTOP)
            pid_ = -1;
    }
    ~CutDelivery() { Kill(); }
    CutDelivery(const CutDelivery &) = delete;
    CutDelivery &operator=(const CutDelivery &) = delete;

    // True when the child was cut by the signal, with part of its mail written.
    bool Cut() const { return stopped_; }

    void Kill() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    static inline volatile std::sig_atomic_t cutBy = SIGKILL;
    pid_t pid_ = -1;
    bool stopped_ = false;
};

// A delivery killed half-way in any lane leaves a temporary that a later delivery removes,
// whichever lane that one takes; a delivery still writing in a lane above keeps its temporary
// (and the lane stays one the outbox clears) until it is killed, and then its leftover goes too.
// Lanes fill up when sixteen live writes hold each of those below.
TEST(Outbox, ALeftoverInAnyLaneIsClearedByALaterDelivery) {
    struct Case {
        int killedIn;     // the lane the cut delivery writes in
        int clearedFrom;  // the lane the next delivery takes
        bool liveAtFirst; // stopped, and a delivery made, before it is killed
    } cases[] = {
        {0, 0, false}, {1, 0, false}, {2, 1, false}, {2, 0, false}, {1, 0, true}, {2, 1, true},
    };
    OutgoingMail big;
    big.to = {L"a@example.org"};
    for (int line = 0; line < 2000; ++line)
        big.body += L"Line " + std::to_wstring(line) + L" of a mail long enough to be cut\r\n";
    for (const Case &c : cases) {
        SCOPED_TRACE("killed in lane " + std::to_string(c.killedIn) + ", cleared from lane " +
                     std::to_string(c.clearedFrom) + (c.liveAtFirst ? ", live at first" : ""));
        const std::string outbox = lumarc::testing::MakeScratchDir("lanes");
        lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
        ASSERT_EQ(DeliverMail(big), L"");
        std::unique_ptr<CutDelivery> cut;
        {
            HeldTemporaries held(outbox, 16 * c.killedIn);
            cut = std::make_unique<CutDelivery>(big, c.liveAtFirst ? SIGSTOP : SIGKILL);
            ASSERT_TRUE(cut->Cut());
        }
        ASSERT_EQ(StandingIn(outbox, c.killedIn), 1) << "the cut delivery's temporary";
        EXPECT_EQ(FilesIn(outbox).size(), 1u) << "no part of the cut mail";
        const auto deliverFrom = [&](int lane) {
            HeldTemporaries held(outbox, 16 * lane);
            EXPECT_EQ(DeliverMail(big), L"");
        };
        if (c.liveAtFirst) {
            deliverFrom(c.clearedFrom);
            EXPECT_EQ(StandingIn(outbox, c.killedIn), 1) << "a live delivery's temporary";
            EXPECT_GE(LaneMarkOf(outbox), c.killedIn) << "the mark still covers the live one";
            cut->Kill();
        }
        deliverFrom(c.clearedFrom);
        EXPECT_EQ(StandingIn(outbox, c.killedIn), 0) << "the leftover";
        // A delivery in lane 0 once the outbox is quiet again leaves nothing of any lane, and
        // the mark back at lane 0, so that later deliveries look at no lane above.
        deliverFrom(0);
        EXPECT_TRUE(OnlyTheOutboxsOwnHidden(outbox));
        EXPECT_EQ(LaneMarkOf(outbox), 0) << "the mark lowered";
        const std::vector<std::string> mails = FilesIn(outbox);
        EXPECT_EQ(mails.size(), c.liveAtFirst ? 4u : 3u);
        for (const ReadMail &read : ReadWithPython(mails))
            EXPECT_EQ(read.Field("body"), AsRead(big.body));
    }
}

using lumarc::testing::kNobody;

// Makes `name` in `folder` as the user nobody (in none of our groups), as another user of a shared
// outbox would: `make` gets a descriptor of the folder, opened before the user changes so that the
// test's own folders above it are not in the way, and answers 0 or an errno. Its answer, or -1
// when the child could not become nobody.
int MakeAsNobody(const std::string &folder, const std::string &name,
                 const std::function<int(int, const char *)> &make) {
    const int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return errno;
    const int answer = lumarc::testing::AsUser(kNobody, [&] { return make(at, name.c_str()); });
    ::close(at);
    return answer;
}

// What other users of a shared outbox may leave at a name it keeps for itself, and what the
// sender may have left there.
struct Planted {
    const char *what; // as a refusal words it: "it is <what>"
    bool byNobody;    // made by another user
    std::function<int(int, const char *)> make;

    // Makes it at `name` in `folder`; 0 or the errno that refused it.
    int MakeIn(const std::string &folder, const char *name) const {
        return byNobody ? MakeAsNobody(folder, name, make)
                        : make(AT_FDCWD, (folder + "/" + name).c_str());
    }
};

int MakeFifo(int at, const char *name) { return ::mkfifoat(at, name, 0666) == 0 ? 0 : errno; }
int MakeFolder(int at, const char *name) { return ::mkdirat(at, name, 0777) == 0 ? 0 : errno; }
// A file of `mode` holding "0\n" (a mark's lane, as an older delivery wrote it).
std::function<int(int, const char *)> MakeFile(mode_t mode) {
    return [mode](int at, const char *name) {
        const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno;
        const bool made = ::write(fd, "0\n", 2) == 2 && ::fchmod(fd, mode) == 0;
        ::close(fd);
        return made ? 0 : EIO;
    };
}

// What stands at `path`: its kind, owner and inode, to show it was left as it was.
std::string Identity(const std::string &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return "nothing";
    return std::to_string(status.st_mode) + "/" + std::to_string(status.st_uid) + "/" +
           std::to_string(status.st_ino);
}

// Runs `deliver` in a child process and gives back the reasons it answers, one per mail, so that
// a delivery held up (in an open that waits for ever, say) fails the test by an assertion rather
// than stopping the test program: nothing when the child did not answer within the limit.
std::optional<std::vector<std::wstring>>
ReasonsFromChild(const std::function<std::vector<std::wstring>()> &deliver) {
    constexpr int kLimitMilliseconds = 30000;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string answer;
        for (const std::wstring &reason : deliver())
            answer += lumarc::text::ToUtf8(reason) + '\0';
        (void)!::write(channel[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string answer;
    bool ended = false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMilliseconds);
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable{channel[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) == 0)
            break;
        char buffer[4096];
        const ssize_t got = ::read(channel[0], buffer, sizeof buffer);
        if (got > 0)
            answer.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            ended = got == 0;
    }
    ::close(channel[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    if (!ended)
        return std::nullopt;
    std::vector<std::wstring> reasons;
    for (size_t from = 0, end; (end = answer.find('\0', from)) != std::string::npos; from = end + 1)
        reasons.push_back(lumarc::text::FromUtf8(answer.substr(from, end - from)));
    return reasons;
}

// Whatever stands at the lane mark's name in a shared (1777) outbox - a FIFO, a folder or a file
// another user made there, a folder of the sender's own - no delivery waits on it or uses it: a
// mail in the first lane goes out, and one that needs a lane above it is refused at once, in
// words naming the file, what it is and what to do. The file is left as it was.
TEST(Outbox, AnUnusableLaneMarkRefusesOnlyMailsBeyondTheFirstLaneAndSaysWhy) {
    const Planted cases[] = {
        {"a FIFO of user 65534", true, MakeFifo},
        {"a folder of user 65534", true, MakeFolder},
        {"a file of user 65534", true, MakeFile(0666)},
        {"a folder", false, MakeFolder},
    };
    for (const Planted &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outbox = lumarc::testing::MakeScratchDir("lane-mark");
        ASSERT_EQ(::chmod(outbox.c_str(), 01777), 0);
        lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
        const std::string lanes = outbox + "/.lanes";
        ASSERT_EQ(c.MakeIn(outbox, ".lanes"), 0);
        const std::string before = Identity(lanes);
        const auto reasons = ReasonsFromChild([&] {
            std::vector<std::wstring> answered{DeliverMail(MarkedMail(L"first"))};
            HeldTemporaries held(outbox, 16);
            answered.push_back(DeliverMail(MarkedMail(L"refused")));
            return answered;
        });
        ASSERT_TRUE(reasons) << "the deliveries still wait on " << lanes;
        ASSERT_EQ(reasons->size(), 2u);
        EXPECT_EQ((*reasons)[0], L"");
        const std::wstring &reason = (*reasons)[1];
        EXPECT_EQ(reason, L"Cannot write the mail: the outbox's lane mark " +
                              lumarc::text::FromUtf8(lanes) + L" cannot be kept (it is " +
                              lumarc::text::FromUtf8(c.what) +
                              L"); it should be a file of the sender's own: remove it and the "
                              L"next delivery makes it anew");
        EXPECT_EQ(StandingIn(outbox, 1), 0);
        EXPECT_EQ(Identity(lanes), before);
        ExpectEachMarkedMailOnce(outbox, {L"first"});
    }
}

// Whatever stands at the first lane's staging name, `mail`, in a shared outbox - another user's
// FIFO, folder or file, a read-only or an executable file of the sender's - mail goes on in the
// lanes above, many senders at once: each mail whole and once, with the bits a new file takes
// (never those of a file at that name), and the name left as it was. Where the lane mark cannot
// be kept either, the refusal names both and says what to do.
TEST(Outbox, AnythingAtTheStagingNameHoldsNoMailUp) {
    constexpr int kSenders = 24;
    const Planted cases[] = {
        {"a FIFO of user 65534", true, MakeFifo},
        {"a folder of user 65534", true, MakeFolder},
        {"a file of user 65534", true, MakeFile(0666)},
        {"a read-only file", false, MakeFile(0444)},
        {"a file", false, MakeFile(0777)},
    };
    const mode_t umaskNow = ::umask(022);
    ::umask(umaskNow);
    for (const Planted &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string outbox = lumarc::testing::MakeScratchDir("staging");
        ASSERT_EQ(::chmod(outbox.c_str(), 01777), 0);
        lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
        const std::string staging = outbox + "/mail";
        ASSERT_EQ(c.MakeIn(outbox, "mail"), 0);
        const std::string before = Identity(staging);
        std::vector<std::wstring> reasons(kSenders);
        std::vector<std::string> paths(kSenders);
        std::atomic<int> waiting{kSenders};
        std::vector<std::thread> senders;
        for (int sender = 0; sender < kSenders; ++sender)
            senders.emplace_back([&, sender] {
                --waiting;
                while (waiting.load() > 0)
                    std::this_thread::yield();
                reasons[sender] =
                    DeliverMail(MarkedMail(L"sender " + std::to_wstring(sender)), &paths[sender]);
            });
        for (std::thread &sender : senders)
            sender.join();
        std::set<std::wstring> markers;
        for (int sender = 0; sender < kSenders; ++sender) {
            markers.insert(L"sender " + std::to_wstring(sender));
            EXPECT_EQ(reasons[sender], L"");
            struct stat placed {};
            if (reasons[sender].empty() && ::lstat(paths[sender].c_str(), &placed) == 0) {
                EXPECT_EQ(placed.st_mode & 07777, 0666 & ~umaskNow) << paths[sender];
            }
        }
        EXPECT_EQ(Identity(staging), before);
        ExpectEachMarkedMailOnce(outbox, markers, {staging});
        // A sender that found the mark's lock taken leaves the lowering to a later delivery (the
        // last two senders may each find the other's lock): the next one lowers it.
        EXPECT_EQ(DeliverMail(MarkedMail(L"after the senders")), L"");
        EXPECT_EQ(LaneMarkOf(outbox), 0) << "the mark lowered once the lanes are empty";

        // The lane mark made unusable too: nothing can go to a lane above, and the words say
        // which two files stand in the way.
        ASSERT_EQ(::unlink((outbox + "/.lanes").c_str()), 0);
        ASSERT_EQ(MakeAsNobody(outbox, ".lanes", MakeFifo), 0);
        const auto refused =
            ReasonsFromChild([] { return std::vector{DeliverMail(MarkedMail(L"refused"))}; });
        ASSERT_TRUE(refused) << "the delivery still waits on " << outbox << "/.lanes";
        ASSERT_EQ(refused->size(), 1u);
        EXPECT_EQ(refused->front(),
                  L"Cannot write the mail: the outbox's lane mark " +
                      lumarc::text::FromUtf8(outbox) +
                      L"/.lanes cannot be kept (it is a FIFO of user 65534); it should be a file "
                      L"of the sender's own: remove it and the next delivery makes it anew; " +
                      lumarc::text::FromUtf8(staging) +
                      L" stands where the outbox stages its mails (it is " +
                      lumarc::text::FromUtf8(c.what) + L"); remove it");
        EXPECT_EQ(FilesIn(outbox).size(), static_cast<size_t>(kSenders) + 2)
            << "the senders' mails, the one after them and the name";
        EXPECT_EQ(Identity(staging), before);
    }
}

} // namespace

namespace {

// Another process holding one of the outbox's counters locked until the test lets it go (or half
// a minute passed): it says "held" on one pipe and lets go when the other closes.
class CounterHolder {
public:
    explicit CounterHolder(const std::string &path) {
        int held[2], release[2];
        EXPECT_EQ(::pipe(held), 0);
        EXPECT_EQ(::pipe(release), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(held[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
            if (::write(held[1], "h", 1) != 1)
                ::_exit(1);
            // Told, or on its own after a while: a delivery that waited for the lock finds the
            // holder gone when it returns, rather than waiting for ever.
            pollfd told{release[0], POLLIN, 0};
            ::poll(&told, 1, 30000);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        char said = 0;
        EXPECT_EQ(::read(held[0], &said, 1), 1) << "the holder took the lock";
        ::close(held[0]);
    }
    ~CounterHolder() { EXPECT_EQ(LetGo(), 0); }

    // Whether the holder still holds: it lets go only when told.
    bool Holds() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    int LetGo() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

} // namespace

// The outbox's counters are the sender's alone (an older, wider one is narrowed at the next
// delivery), and whoever holds one's lock - a process stopped while it held it, a descriptor
// opened while the file was wider - holds no delivery for long: the mail goes out while the
// holder still holds it (beside a held sequence its name then sorts by process and random part;
// the lane mark's lock no delivery needs).
TEST(Outbox, ACounterHeldElsewhereHoldsNoDelivery) {
    const std::string outbox = lumarc::testing::MakeScratchDir("held-counter");
    lumarc::testing::ScopedEnvironmentVariable folder("LUMARC_MAIL_OUTBOX", outbox);
    const std::string sequence = outbox + "/.sequence";
    lumarc::testing::WriteFile(sequence, "41\n");
    ASSERT_EQ(::chmod(sequence.c_str(), 0644), 0);
    std::string path;
    ASSERT_EQ(DeliverMail(MarkedMail(L"narrowed"), &path), L"");
    struct stat status {};
    ASSERT_EQ(::stat(sequence.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_NE(path.find("/000000000042."), std::string::npos) << path;

    {
        CounterHolder holder(sequence);
        ASSERT_EQ(DeliverMail(MarkedMail(L"beside a held sequence"), &path), L"");
        EXPECT_TRUE(holder.Holds()) << "the delivery waited for the holder to let go";
        EXPECT_NE(path.find("/000000000000."), std::string::npos) << path;
    }

    const std::string lanes = outbox + "/.lanes";
    lumarc::testing::WriteFile(lanes, "0\n");
    {
        CounterHolder holder(lanes);
        HeldTemporaries held(outbox, 16);
        EXPECT_EQ(DeliverMail(MarkedMail(L"beside a held mark")), L"");
        EXPECT_TRUE(holder.Holds()) << "the delivery waited for the holder to let go";
    }
    EXPECT_EQ(StandingIn(outbox, 1), 0);
    ExpectEachMarkedMailOnce(outbox,
                             {L"narrowed", L"beside a held sequence", L"beside a held mark"});
}
