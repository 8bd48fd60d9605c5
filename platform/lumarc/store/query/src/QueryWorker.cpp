// The query worker seen from the runner that started it (QueryWorker): its start, the channel to
// it, the wait for each of its answers, and its end.
#include "QueryWorker.h"

#include "QueryMessages.h"
#include "QueryTotals.h"

#include "lumarc/text.h"

#include "winbase.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumarc::store {
namespace {

using Clock = std::chrono::steady_clock;

// How long a worker told to quit may take to end by itself (it then only exits).
constexpr DWORD kQuitMilliseconds = 5000;
// How long the wait for an answer, or for the worker's connection, goes without looking whether
// the worker still runs: a worker that ends before it connects closes nothing this side waits on,
// and a process the worker started (the leak checker's tracer of a sanitized build) may hold its
// end of the channel after it.
constexpr int kLookMilliseconds = 100;

// `program`: the worker program's full path once it is known.
[[noreturn]] void CannotStart(const std::string &program, const std::string &why) {
    throw QueryFailure(QueryFailure::Kind::Failed, 0,
                       "its process could not be started: " + program + ": " + why);
}

// The worker program lies beside this library, wherever the library is (the build tree's lib/,
// an installation's common/).
std::string WorkerProgram() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&ServeQueries), &info) == 0 || !info.dli_fname)
        CannotStart("lmqueryworker", "the library's own folder is not known");
    const std::filesystem::path library = std::filesystem::absolute(info.dli_fname);
    return (library.parent_path() / "lmqueryworker").string();
}

// How long a worker being started may take to answer its opening: what the run has of its time, a
// mail's until its deadline, any other run's its seconds from `started`, when the worker began to
// be started (the clock's zero: no time limit). A worker that does not answer (stopped, or stuck
// opening its file) is then ended, as one that does not answer a run's request is.
Clock::time_point OpeningDeadline(const RunBounds &bounds, Clock::time_point started) {
    if (bounds.Deadline() != Clock::time_point{})
        return bounds.Deadline();
    if (bounds.seconds <= 0)
        return {};
    return started + std::chrono::seconds(bounds.seconds);
}

// Why `program` did not start, in the system's words where the file tells (missing, or not to be
// run); CreateProcessW itself tells only a Windows error number.
std::string WhyNotStarted(const std::string &program, DWORD error) {
    if (access(program.c_str(), X_OK) != 0)
        return std::strerror(errno);
    return "error " + std::to_string(error);
}

// The descriptor at which a worker holds its channel (its first after 0-2).
constexpr int kWorkerChannel = 3;

// A socket a worker being started connects to, and its name in the abstract namespace (without
// the leading zero byte), or the system's error.
struct Listening {
    int descriptor = -1;
    int error = 0;
    std::string name;
};

Listening ListenForWorker() {
    Listening listening;
    unsigned char random[12];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        listening.error = errno;
        return listening;
    }
    listening.name = "lumarc-query-" + std::to_string(getpid()) + "-";
    for (unsigned char byte : random) {
        static constexpr char kHex[] = "0123456789abcdef";
        listening.name += kHex[byte >> 4];
        listening.name += kHex[byte & 15];
    }
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, listening.name.data(), listening.name.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + listening.name.size());
    if (descriptor < 0 || bind(descriptor, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        listen(descriptor, 4) != 0) {
        listening.error = errno;
        if (descriptor >= 0)
            close(descriptor);
        return listening;
    }
    listening.descriptor = descriptor;
    return listening;
}

} // namespace

// A thread's conversation with the worker: while it lasts, Stop leaves the process's end (its
// collection and the closing of the channel the thread reads) to the thread, which does it here
// once the conversation is over.
class QueryWorker::Talk {
public:
    explicit Talk(QueryWorker &worker) : worker_(worker) {
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        worker_.talking_ = true;
    }
    ~Talk() {
        std::lock_guard<std::mutex> lock(worker_.mutex_);
        worker_.talking_ = false;
        if (worker_.stopped_)
            worker_.Collect();
    }
    Talk(const Talk &) = delete;
    Talk &operator=(const Talk &) = delete;

private:
    QueryWorker &worker_;
};

QueryWorker::QueryWorker(const std::filesystem::path &database, bool handWritten,
                         const RunBounds &bounds)
    : database_(database), handWritten_(handWritten), owner_(ThisProcessId()) {
    // The opening's time counts from here.
    const Clock::time_point begun = Clock::now();
    // Found before the channel is made, which a failure here would leave open.
    const std::string program = WorkerProgram();
    // The worker's channel is a connection it makes itself to a socket named for this start alone
    // (in the abstract namespace: no file, gone with its last descriptor). Nothing of the channel
    // is ever inheritable here, so a program another thread starts at any moment holds none of
    // it; a worker's end once made inheritable for its start reached such programs, and the
    // channel then did not close when the worker ended.
    const Listening listening = ListenForWorker();
    if (listening.descriptor < 0)
        CannotStart(program, std::strerror(listening.error));
    QueryTotals &totals = QueryTotals::OfThisProcess();
    slot_ = totals.TakeSlot();
    // A worker without a slot would count against no total: with a total in force, none starts.
    if (slot_ < 0 && (bounds.memoryTotal > 0 || bounds.storageTotal > 0)) {
        close(listening.descriptor);
        throw QueryFailure(QueryFailure::Kind::Failed, 0,
                           "its process was not started: " + std::to_string(QueryTotals::kSlots) +
                               " query processes of this program are running, as many as the "
                               "totals for all running queries together can count; a later try "
                               "may pass, once some of them ended");
    }
    // The worker watches this process, whichever of its threads started it (lmqueryworker.cpp);
    // it holds its channel at kWorkerChannel.
    std::wstring line = L"lmqueryworker " + std::to_wstring(kWorkerChannel) + L" " +
                        std::to_wstring(owner_) + L" " + text::FromUtf8(listening.name);
    STARTUPINFOW startup{};
    PROCESS_INFORMATION started{};
    const BOOL ok = CreateProcessW(text::FromUtf8(program).c_str(), line.data(), nullptr, nullptr,
                                   FALSE, 0, nullptr, nullptr, &startup, &started);
    const DWORD error = GetLastError();
    if (!ok) {
        close(listening.descriptor);
        totals.GiveBackUnused(slot_);
        CannotStart(program, WhyNotStarted(program, error));
    }
    CloseHandle(started.hThread);
    process_ = started.hProcess;
    pid_ = static_cast<int>(started.dwProcessId);
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    totals.Started(slot_, pid_);
    channel_ = AcceptWorker(listening.descriptor, OpeningDeadline(bounds, begun), bounds.seconds);

    // The totals' segment goes with the opening request, as the worker keeps no descriptor it
    // inherited but its channel.
    // The opening's memory and files are counted under the bounds of the run that started the
    // worker, as that run's are.
    MessageWriter opening(kOpen);
    opening.Byte(handWritten).Text(database.string()).Number(slot_);
    SendOpening(WriteBounds(opening, bounds).Done(), slot_ >= 0 ? totals.Descriptor() : -1);
    const std::string answer = Receive(OpeningDeadline(bounds, begun), bounds.seconds);
    try {
        MessageReader in(answer);
        if (in.Kind() == kFailed)
            ThrowFailed(in);
        if (in.Kind() != kOk)
            throw Malformed();
    } catch (const QueryFailure &) {
        // Having answered, the worker ends by itself.
        told_ = Clock::now();
        End();
        throw;
    } catch (const Malformed &failure) {
        Broken(failure.what());
    }
}

unsigned int QueryWorker::QuitTimeLeft() const {
    if (!told_)
        return 0;
    const auto left = std::chrono::milliseconds(kQuitMilliseconds) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *told_);
    return static_cast<unsigned int>(std::max<int64_t>(left.count(), 0));
}

QueryWorker::~QueryWorker() {
    // A forked process holds a copy of its parent's worker, which is not its to end; its copies
    // of the descriptors are its own to close.
    const bool own = owner_ == ThisProcessId();
    if (channel_ >= 0) {
        // Told, not only left to see the channel close: a process forked from this one keeps a
        // copy of the channel open for as long as it lives.
        if (own)
            Quit();
        close(channel_);
        channel_ = -1;
    }
    if (pidfd_ >= 0)
        close(pidfd_);
    if (!process_ || !own)
        return;
    if (WaitForSingleObject(process_, QuitTimeLeft()) != WAIT_OBJECT_0) {
        kill(pid_, SIGKILL);
        WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
    QueryTotals::OfThisProcess().Ended(slot_, pid_);
}

bool QueryWorker::Serves(const std::filesystem::path &database, bool handWritten) const {
    return owner_ == ThisProcessId() && handWritten_ == handWritten && database_ == database;
}

void QueryWorker::Quit() {
    if (owner_ != ThisProcessId() || channel_ < 0 || told_)
        return;
    const std::string quit = MessageWriter(kQuit).Done();
    send(channel_, quit.data(), quit.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    told_ = Clock::now();
}

void QueryWorker::Kill() {
    if (owner_ != ThisProcessId())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopped_.exchange(true) && pidfd_ >= 0)
        syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
}

void QueryWorker::Stop() {
    if (owner_ != ThisProcessId())
        return;
    Kill();
    std::lock_guard<std::mutex> lock(mutex_);
    // Killed, the process ends at once: collected here unless a thread is talking to it, which
    // then finds the channel broken and collects it itself (Talk).
    if (!talking_)
        Collect();
}

bool QueryWorker::Alive() const {
    if (owner_ != ThisProcessId())
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return channel_ >= 0 && (!process_ || WaitForSingleObject(process_, 0) != WAIT_OBJECT_0);
}

void QueryWorker::End() {
    std::lock_guard<std::mutex> lock(mutex_);
    Collect();
}

void QueryWorker::Collect() {
    if (channel_ >= 0) {
        close(channel_);
        channel_ = -1;
    }
    // Nothing more is read: what was read of an answer goes now, not with the object.
    large_ = std::string();
    largeRead_ = 0;
    if (process_) {
        // A worker not yet waited for keeps its number, so the signal can reach no other
        // process; one that ended already (and may have been collected by a host that ignores
        // its children) is not signalled.
        // A worker that ends by itself (told to quit, or after answering that its opening
        // failed) is given the rest of its time to end: killed while it exits, what it started
        // to end with it (the leak checker's tracer of a sanitized build) was left behind as a
        // child of this process that nobody collects.
        if (WaitForSingleObject(process_, QuitTimeLeft()) != WAIT_OBJECT_0) {
            kill(pid_, SIGKILL);
            WaitForSingleObject(process_, INFINITE);
        }
        CloseHandle(process_);
        process_ = nullptr;
        if (owner_ == ThisProcessId())
            QueryTotals::OfThisProcess().Ended(slot_, pid_);
    }
    if (pidfd_ >= 0) {
        close(pidfd_);
        pidfd_ = -1;
    }
}

void QueryWorker::Broken(const std::string &detail) {
    End();
    throw QueryFailure(QueryFailure::Kind::Failed, 0, detail);
}

void QueryWorker::Ended() {
    Broken(stopped_ ? "its session was logged off" : "its process ended before it answered");
}

void QueryWorker::SendOpening(const std::string &message, int descriptor) {
    if (descriptor < 0)
        return Send(message);
    // The descriptor rides on the message's first bytes; the rest follows as any message does.
    iovec first{const_cast<char *>(message.data()), message.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))]{};
    msghdr out{};
    out.msg_iov = &first;
    out.msg_iovlen = 1;
    out.msg_control = control;
    out.msg_controllen = sizeof control;
    cmsghdr *part = CMSG_FIRSTHDR(&out);
    part->cmsg_level = SOL_SOCKET;
    part->cmsg_type = SCM_RIGHTS;
    part->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(part), &descriptor, sizeof(int));
    ssize_t sent;
    do
        sent = sendmsg(channel_, &out, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent <= 0)
        Ended();
    Send(message.substr(static_cast<size_t>(sent)));
}

void QueryWorker::NotForked() const {
    // The worker's answers go to whichever process reads the channel first: a forked process
    // that asked would take its parent's rows, and leave the parent a run with rows missing.
    if (owner_ != ThisProcessId())
        throw QueryFailure(QueryFailure::Kind::Failed, 0,
                           "its process answers only the process that started it, not a process "
                           "forked from it");
}

void QueryWorker::Send(const std::string &message, std::string_view last) {
    NotForked();
    Talk talk(*this);
    if (channel_ < 0)
        Ended();
    try {
        WriteAll(channel_, message);
        WriteAll(channel_, last);
    } catch (const std::exception &) {
        Ended();
    }
}

std::optional<std::string> QueryWorker::TakeAnswer() {
    if (!large_.empty()) {
        if (largeRead_ < large_.size())
            return std::nullopt;
        largeRead_ = 0;
        return std::exchange(large_, std::string());
    }
    if (received_.size() - taken_ >= 4) {
        uint64_t size = 0;
        for (int i = 0; i < 4; ++i)
            size |= uint64_t{static_cast<unsigned char>(received_[taken_ + i])} << (8 * i);
        if (size > kLargestAnswer)
            Broken(Malformed().what());
        if (size > kReadAtOnce) {
            // What was read of it moves to its own place, and the rest is read there.
            large_.resize(static_cast<size_t>(size));
            largeRead_ = std::min<size_t>(large_.size(), received_.size() - taken_ - 4);
            received_.copy(large_.data(), largeRead_, taken_ + 4);
            received_.erase(0, taken_ + 4 + largeRead_);
            taken_ = 0;
            return TakeAnswer();
        }
    }
    return TakeMessage(received_, taken_);
}

// Waits for `ready` until the deadline (none: Clock::time_point{}), at most kLookMilliseconds
// at a time, so the caller looks at the process between; poll's answer (0 when it looked for
// nothing yet, or was interrupted). At the deadline the worker is ended and the run fails with
// the time's words, telling how long the run waited for a total where `tellWaited`.
int QueryWorker::PollUntil(pollfd &ready, Clock::time_point deadline, int64_t seconds,
                           bool tellWaited) {
    int timeout = kLookMilliseconds;
    if (deadline != Clock::time_point{}) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            // Told before the worker ends, which clears its slot.
            std::string waited =
                tellWaited ? QueryTotals::OfThisProcess().WaitedWords(slot_) : std::string();
            End();
            throw QueryFailure(QueryFailure::Kind::Time, seconds, waited);
        }
        timeout = static_cast<int>(std::min<int64_t>(
            std::chrono::ceil<std::chrono::milliseconds>(left).count(), kLookMilliseconds));
    }
    const int polled = poll(&ready, 1, timeout);
    if (polled < 0 && errno != EINTR)
        Broken(std::strerror(errno));
    return polled;
}

int QueryWorker::AcceptWorker(int listening, Clock::time_point deadline, int64_t seconds) {
    // Closed however this ends: the name goes with it.
    struct Closed {
        ~Closed() { close(descriptor); }
        int descriptor;
    } closed{listening};
    for (;;) {
        pollfd ready{listening, POLLIN, 0};
        const int polled = PollUntil(ready, deadline, seconds, false);
        if (polled <= 0) {
            if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0)
                Ended();
            continue;
        }
        const int connected = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (connected < 0)
            continue;
        // Any process may connect to the name; only the worker started here is taken.
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(connected, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid == pid_)
            return connected;
        close(connected);
    }
}

std::string QueryWorker::Receive(Clock::time_point deadline, int64_t seconds) {
    NotForked();
    Talk talk(*this);
    // A run of another worker that meets a total looks at which thread waits for which worker:
    // a run this thread holds between two requests is not read on while it waits here.
    struct Awaited {
        explicit Awaited(int slot) : slot(slot) {
            QueryTotals::OfThisProcess().Awaiting(slot, true);
        }
        ~Awaited() { QueryTotals::OfThisProcess().Awaiting(slot, false); }
        const int slot;
    } awaited(slot_);
    for (;;) {
        if (channel_ < 0)
            Ended();
        if (std::optional<std::string> whole = TakeAnswer()) {
            if (whole->empty())
                Broken(Malformed().what());
            return std::move(*whole);
        }
        pollfd ready{channel_, POLLIN, 0};
        const int polled = PollUntil(ready, deadline, seconds, true);
        if (polled == 0 && WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) {
            // Whatever a worker wrote before it ended is readable by now.
            if (poll(&ready, 1, 0) == 0)
                Ended();
            continue;
        }
        if (polled <= 0)
            continue;
        if (!large_.empty()) {
            const ssize_t got =
                read(channel_, large_.data() + largeRead_, large_.size() - largeRead_);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                Ended();
            largeRead_ += static_cast<size_t>(got);
            continue;
        }
        if (!readBuffer_)
            readBuffer_ = std::make_unique<char[]>(kReadAtOnce);
        const ssize_t got = read(channel_, readBuffer_.get(), kReadAtOnce);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            Ended();
        received_.append(readBuffer_.get(), static_cast<size_t>(got));
    }
}

} // namespace lumarc::store
