// The checked copy of an attachment file (see AttachmentCopy.h).
#include "AttachmentCopy.h"

#include "lumarc/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace recintake {

namespace {

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        // Open results are handed in unchecked, so a failed open arrives here as a negative number
        // and has nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Empty when the path can't be resolved, for instance because it does not exist; realpath
// allocates the result, hence the free.
std::string RealPath(const std::string &path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Where the open descriptor really leads, every link resolved.
std::string OpenedPath(int fd) {
    std::vector<char> buffer(PATH_MAX + 1);
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t length = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // readlink adds no terminator and cuts a long target silently, so a result that fills the
    // buffer counts as failed.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
        return {};
    return std::string(buffer.data(), static_cast<size_t>(length));
}

std::string BaseName(const std::string &path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One write may take only part of the data: if 40000 of 65536 bytes go out, the next round starts
// 40000 further on with 25536 left.
bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

} // namespace

// Copy runs while m_outcome is being initialized and uses m_folder and m_path, so both must stay
// declared before m_outcome.
AttachmentCopy::AttachmentCopy(const std::wstring &folder, const std::wstring &named)
    : m_outcome(Copy(lumarc::text::ToUtf8(folder), lumarc::text::ToUtf8(named))) {}

AttachmentCopy::Outcome AttachmentCopy::Copy(const std::string &folder, const std::string &named) {
    const std::string home = RealPath(folder.empty() ? std::string(".") : folder);
    if (home.empty() || named.empty())
        return Outcome::kUnreadable;
    const std::string path = named.front() == '/' ? named : home + "/" + named;
    // Not blocking: opening a FIFO must not wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return Outcome::kUnreadable;
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        return Outcome::kUnreadable;
    const std::string opened = OpenedPath(file.Get());
    // The trailing slash keeps siblings out: for home "/srv/in", "/srv/in/a" passes but
    // "/srv/in2/a" does not. Root already ends in one. An empty opened path fails the comparison
    // too and counts as outside.
    const std::string inside = home == "/" ? home : home + "/";
    if (opened.compare(0, inside.size(), inside) != 0)
        return Outcome::kOutsideFolder;
    if (!S_ISREG(status.st_mode))
        return Outcome::kNotRegular;
    if (status.st_size > kAttachmentSizeLimit)
        return Outcome::kTooLarge;

    const std::string &privateFolder = m_folder.Path();
    const std::string base = BaseName(named);
    // A name ending in a slash, such as "scans/", has an empty base and gives no file name for the
    // copy.
    if (privateFolder.empty() || base.empty() || base == "." || base == "..")
        return Outcome::kUnreadable;
    const std::string copy = privateFolder + "/" + base;
    // O_EXCL makes the open fail if the name already exists, rather than overwrite it.
    Descriptor out(
        ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.Get() < 0)
        return Outcome::kUnreadable;
    // The file may grow after the check: never more than the limit is taken.
    std::vector<char> buffer(64 * 1024);
    std::int64_t total = 0;
    while (true) {
        ssize_t got = ::read(file.Get(), buffer.data(), buffer.size());
        if (got < 0)
            return Outcome::kUnreadable;
        if (got == 0)
            break;
        total += got;
        // Tested before the chunk is written; a file of exactly 67108864 bytes still passes.
        if (total > kAttachmentSizeLimit)
            return Outcome::kTooLarge;
        if (!WriteAll(out.Get(), buffer.data(), static_cast<size_t>(got)))
            return Outcome::kUnreadable;
    }
    // Set only after the whole file is written, so Path() stays empty for every other outcome.
    m_path = lumarc::text::FromUtf8(copy);
    return Outcome::kCopied;
}

} // namespace recintake
