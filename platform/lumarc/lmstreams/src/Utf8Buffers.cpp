// UTF-8 stream buffers over file descriptors.
#include "Utf8Buffers.h"

#include <utility>

#include <lumarc/text.h>

#include <unistd.h>

#include <cerrno>

namespace lumarc::streams {

namespace {

// One write may take fewer bytes than asked: if 4 of 10 go out, the next call starts at byte 4 and
// asks for 6. A call interrupted by a signal is repeated; other errors end the loop with part of
// the text possibly written.
bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// How many leading bytes of `bytes` hold whole characters: a multi-byte sequence cut off by the
// end of a read waits for the next read.
size_t CompletePrefix(const std::string &bytes) {
    const size_t size = bytes.size();
    // For the bytes 61 E2 82, back 1 finds a continuation byte and back 2 finds E2, which needs 3
    // bytes; 3 > 2, so only the first byte is complete. Once AC follows, back 3 meets the need and
    // all 4 count.
    for (size_t back = 1; back <= 4 && back <= size; ++back) {
        const unsigned char byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead byte
        size_t needed = 1;
        if ((byte & 0xE0) == 0xC0)
            needed = 2;
        else if ((byte & 0xF0) == 0xE0)
            needed = 3;
        else if ((byte & 0xF8) == 0xF0)
            needed = 4;
        return needed > back ? size - back : size;
    }
    // Reached for empty input or when no lead byte turns up; waiting for more bytes would not
    // complete such a tail.
    return size;
}

} // namespace

Utf8OutputBuffer::Utf8OutputBuffer(int fd, bool owned, std::function<bool(bool)> closed)
    : fd_(fd), owned_(owned), closed_(std::move(closed)) {
    setp(buffer_, buffer_ + sizeof buffer_ / sizeof buffer_[0]);
}

Utf8OutputBuffer::~Utf8OutputBuffer() { Close(); }

bool Utf8OutputBuffer::Close() {
    // A second Close, such as the destructor's after an explicit one, stops here, so the callback
    // runs once.
    if (fd_ < 0)
        return true;
    bool ok = Flush();
    if (owned_ && ::close(fd_) != 0)
        ok = false;
    fd_ = -1;
    if (closed_) {
        // The callback stands left of && so that it runs after a failure too and can discard the
        // file.
        ok = closed_(ok) && ok;
        closed_ = nullptr;
    }
    return ok;
}

Utf8OutputBuffer::int_type Utf8OutputBuffer::overflow(int_type ch) {
    if (!Flush())
        return traits_type::eof();
    // An eof argument asks for a flush without a character to store; not_eof reports success.
    if (traits_type::eq_int_type(ch, traits_type::eof()))
        return traits_type::not_eof(ch);
    *pptr() = traits_type::to_char_type(ch);
    pbump(1);
    return ch;
}

int Utf8OutputBuffer::sync() { return Flush() ? 0 : -1; }

bool Utf8OutputBuffer::Flush() {
    const std::wstring_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
    // Resetting the pointers leaves the characters in buffer_, so pending stays readable. Text
    // whose write fails is dropped, not retried by the next flush.
    setp(buffer_, buffer_ + sizeof buffer_ / sizeof buffer_[0]);
    if (pending.empty())
        return true;
    if (fd_ < 0)
        return false;
    return WriteAll(fd_, text::ToUtf8(pending));
}

Utf8InputBuffer::Utf8InputBuffer(int fd) : fd_(fd) {}

Utf8InputBuffer::int_type Utf8InputBuffer::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    decoded_.clear();
    // A read may bring only part of a character and decode to nothing; looping keeps the get area
    // from being empty when *gptr() is read.
    while (decoded_.empty()) {
        char chunk[4096];
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // A read error ends the input just as end of file does.
        if (got <= 0) {
            // At the end, a cut-off sequence is decoded as it is (to U+FFFD).
            if (pending_.empty())
                return traits_type::eof();
            decoded_ = text::FromUtf8(pending_);
            pending_.clear();
            break;
        }
        pending_.append(chunk, static_cast<size_t>(got));
        const size_t complete = CompletePrefix(pending_);
        decoded_ = text::FromUtf8(std::string_view(pending_).substr(0, complete));
        // The erase follows the decoding, which reads through a view into pending_.
        pending_.erase(0, complete);
    }
    // The get area points into decoded_, which must stay unchanged until every character is
    // consumed.
    setg(decoded_.data(), decoded_.data(), decoded_.data() + decoded_.size());
    return traits_type::to_int_type(*gptr());
}

} // namespace lumarc::streams
