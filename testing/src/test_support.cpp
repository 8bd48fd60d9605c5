// Scratch files, child processes and exported symbols for tests.
#include "testing/test_support.h"
#include "testing/exported_symbols.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Gives tests scratch folders below the running test's home, whole-file reads and writes, and
// child processes. RunProcess is the centre: it spawns a program, feeds and drains its pipes under
// one deadline and reaps it, and ExportedSymbols reads nm's output through it. AsOtherUser instead
// forks the test program itself to run a function under another user, sending one int back through
// a pipe that Answer reads once.
extern char **environ;

namespace lumarc::testing {

std::string MakeScratchDir(const std::string &name) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(TestHome()) / "scratch" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string JsonString(const std::string &text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets only the failbit of `s`, which is not looked at, so the result is an
    // empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw std::runtime_error("cannot write " + path);
    out << content;
}

namespace {

// Owns both ends, -1 standing for a closed one. Close-on-exec keeps a spawned program from holding
// ends beyond those copied to its 0, 1 and 2; holding its own input's write end, it would never
// read an end of file.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
    }
    ~Pipe() { CloseBoth(); }
    void Close(int i) {
        if (fd[i] >= 0)
            close(fd[i]);
        fd[i] = -1;
    }
    void CloseBoth() {
        Close(0);
        Close(1);
    }
};

} // namespace

const std::string &Python() {
    static const std::string python = LUMARC_PYTHON;
    return python;
}

ProcessResult RunProcess(const std::vector<std::string> &argv, const std::string &input,
                         const std::vector<std::string> &env, std::chrono::seconds limit) {
    ProcessResult result;
    if (argv.empty())
        return result;

    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // A name in `env` drops the inherited entry: with LANG=C given, an inherited LANG=de_DE is
        // left out, so the child does not get both.
        bool replaced = false;
        for (const auto &add : env)
            if (add.substr(0, add.find('=')) == name)
                replaced = true;
        if (!replaced)
            envStrings.push_back(entry);
    }
    envStrings.insert(envStrings.end(), env.begin(), env.end());
    // Pointers are taken only once envStrings is complete; a later insert could move the strings.
    std::vector<char *> envp;
    for (auto &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> args = argv;
    std::vector<char *> cargv;
    for (auto &a : args)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);

    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    // A group of its own, so a timeout ends whatever the program started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // 0 makes the child's pid its group's id, which kill(-pid) below relies on.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, cargv[0], &actions, &attributes, cargv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    // While this process held a write end, the output would never reach its end and the loop would
    // run to the limit.
    in.Close(0);
    out.Close(1);
    err.Close(1);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto millisecondsLeft = [&deadline] {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative time would make poll wait forever.
        return std::max<long>(0, left.count());
    };

    size_t written = 0;
    if (input.empty())
        in.Close(1);
    char buf[65536];
    while ((out.fd[0] >= 0 || err.fd[0] >= 0) && !result.timedOut) {
        pollfd fds[3];
        int n = 0;
        if (out.fd[0] >= 0)
            fds[n++] = {out.fd[0], POLLIN, 0};
        if (err.fd[0] >= 0)
            fds[n++] = {err.fd[0], POLLIN, 0};
        if (in.fd[1] >= 0)
            fds[n++] = {in.fd[1], POLLOUT, 0};
        int ready = poll(fds, n, static_cast<int>(millisecondsLeft()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            result.timedOut = true;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == in.fd[1]) {
                ssize_t w = write(in.fd[1], input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                // A program that closed its input makes the write fail (the test main ignores
                // SIGPIPE), and the rest of the input is dropped.
                if (w < 0 || written == input.size())
                    in.Close(1);
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            bool isOut = fds[i].fd == out.fd[0];
            // 0 means that every holder of the write end has closed it, a process the program left
            // running included.
            if (r <= 0) {
                (isOut ? out : err).Close(0);
                continue;
            }
            (isOut ? result.out : result.err).append(buf, static_cast<size_t>(r));
        }
    }
    // A program may close its outputs before taking all its input; this ends the input so that it
    // can finish.
    in.Close(1);
    int status = 0;
    // The output is closed; the program may still be ending. Wait for it within the same limit.
    if (!result.timedOut) {
        // waitpid has no time limit, but a pidfd turns readable when the process ends, so poll can
        // wait with one.
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd ended = {pidfd, POLLIN, 0};
            int ready;
            while ((ready = poll(&ended, 1, static_cast<int>(millisecondsLeft()))) < 0 &&
                   errno == EINTR) {
            }
            close(pidfd);
            result.timedOut = ready == 0;
        }
    }
    if (result.timedOut) {
        // The child is not yet reaped, so its pid cannot have passed to another process.
        kill(-pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.status = -1;
        result.err += "\n" + argv[0] + " did not finish within " + std::to_string(limit.count()) +
                      " s and was killed";
        return result;
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Exit code 3 gives status 3 and signal 0; an end by SIGKILL gives status -1 and signal 9.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// A closing newline adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::set<std::string> ExportedSymbols(const std::string &file) {
    ProcessResult nm = RunProcess({"nm", "-D", "--defined-only", "-C", file});
    if (nm.status != 0)
        throw std::runtime_error("nm cannot read " + file + ": " + nm.err);
    // Each line is "address type name"; a demangled name holds blanks of its own.
    std::set<std::string> names;
    for (const std::string &line : SplitLines(nm.out)) {
        // In "0011 T f(int, char)" the blanks at 4 and 6 bound the type, and all after the second
        // is the name.
        const size_t type = line.find(' ');
        const size_t name = type == std::string::npos ? type : line.find(' ', type + 1);
        if (name == std::string::npos)
            continue;
        // A local symbol in the dynamic table (the linker lists a program's hidden copy of an
        // inline that a loaded library also defines) binds nothing outside the file.
        const char kind = line[type + 1];
        // nm writes local symbols in lower case, but also w and v (weak) and u (unique global),
        // which do bind outside.
        if (std::islower(static_cast<unsigned char>(kind)) && kind != 'w' && kind != 'v' &&
            kind != 'u')
            continue;
        // The sanitizer runtime's variables that a sanitized program holds copies of (and the
        // markers it adds beside exported data) belong to the build, not to the file's face.
        const std::string symbol = line.substr(name + 1);
        bool sanitizer = false;
        for (const char *prefix : {"__asan_", "__ubsan_", "__lsan_", "__odr_asan", "__sanitizer_"})
            sanitizer = sanitizer || symbol.rfind(prefix, 0) == 0;
        if (!sanitizer)
            names.insert(symbol);
    }
    return names;
}

AsOtherUser::AsOtherUser(uid_t user, gid_t group, const std::vector<gid_t> &groups,
                         const std::function<int()> &work) {
    int answer[2];
    if (::pipe2(answer, O_CLOEXEC) != 0)
        return;
    m_child = ::fork();
    if (m_child == 0) {
        ::close(answer[0]);
        // Stays kCannot unless all three calls succeed. The groups go first and the user last, as
        // a process that has given up root may no longer change its groups. _exit then keeps the
        // forked copy from running the test program's exit handlers.
        int result = kCannot;
        if (::setgroups(groups.size(), groups.data()) == 0 && ::setgid(group) == 0 &&
            ::setuid(user) == 0)
            result = work();
        (void)!::write(answer[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(answer[1]);
    m_answer = answer[0];
}

// Waits for the child too, so it is reaped even when nobody asked for the answer.
AsOtherUser::~AsOtherUser() { Answer(); }

// The first call blocks until the child has written its int or ended without one; later calls find
// m_answer at -1 and return the kept result.
int AsOtherUser::Answer() {
    if (m_answer < 0)
        return m_result;
    if (::read(m_answer, &m_result, sizeof m_result) != sizeof m_result)
        m_result = kNoAnswer;
    ::close(m_answer);
    m_answer = -1;
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
    return m_result;
}

// The user's number serves as its group too, with no further groups. A refused switch comes back
// as -1, so `work` should keep that value for failure.
int AsUser(unsigned user, const std::function<int()> &work) {
    const int answer = AsOtherUser(user, user, {}, work).Answer();
    return answer == AsOtherUser::kCannot ? -1 : answer;
}

} // namespace lumarc::testing
