// Stream buffers that turn wide text into UTF-8 on a file descriptor and back.
#pragma once

#include <functional>
#include <streambuf>
#include <string>

namespace lumarc::streams {

class Utf8OutputBuffer : public std::wstreambuf {
public:
    // `owned`: the descriptor is closed with the buffer. `closed`, when given, is called once
    // the descriptor is closed, told whether every write, the flush and the close succeeded, and
    // answers whether the file is then where it belongs (a replacing writer's commit).
    Utf8OutputBuffer(int fd, bool owned, std::function<bool(bool)> closed = nullptr);
    ~Utf8OutputBuffer() override;
    Utf8OutputBuffer(const Utf8OutputBuffer &) = delete;
    Utf8OutputBuffer &operator=(const Utf8OutputBuffer &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    // Flushes and, when owned, closes the descriptor; false when either failed.
    bool Close();

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    bool Flush();

    int fd_;
    bool owned_;
    std::function<bool(bool)> closed_;
    wchar_t buffer_[1024];
};

class Utf8InputBuffer : public std::wstreambuf {
public:
    explicit Utf8InputBuffer(int fd);

protected:
    int_type underflow() override;

private:
    int fd_;
    std::string pending_; // bytes of a character not yet complete
    std::wstring decoded_;
};

} // namespace lumarc::streams
