// The platform's wide text streams: the console streams (UTF-8 on file descriptors 1 and 0, kept
// apart from std::wcout so that the orientation of stdout is never fixed) and text files written
// as UTF-8 without a byte-order mark.
#pragma once

#include <afx.h>

#include <istream>
#include <memory>
#include <ostream>

namespace lumarc::streams {
class Utf8OutputBuffer;
}

// The process-wide console streams. Output is flushed after every insertion.
std::wostream &get_lmcout();
std::wistream &get_lmcin();

// Test hook: replaces the stream that get_lmcout()/get_lmcin() return; null restores the console.
// Returns the stream that was in place before (null for the console).
std::wostream *set_lmcout(std::wostream *stream);
std::wistream *set_lmcin(std::wistream *stream);

// Insertion of CString as text (without it, the stream would take the pointer conversion and
// print an address).
std::wostream &operator<<(std::wostream &stream, const CString &text);

// Modes of lmofstream.
constexpr int LM_OFSTREAM_TRUNCATE = 0;
// Refuses a file that already exists, even one created a moment before by someone else.
constexpr int LM_OFSTREAM_CREATE_NEW = 2;

// A text file written as UTF-8. A file that cannot be opened leaves the stream failed (test it
// with `!stream` or is_open()); nothing throws. The file is closed when the stream is destroyed.
class lmofstream : public std::wostream {
public:
    lmofstream(const wchar_t *path, int mode);
    ~lmofstream() override;
    lmofstream(const lmofstream &) = delete;
    lmofstream &operator=(const lmofstream &) = delete;

    bool is_open() const;
    // Flushes and closes; the stream is failed afterwards.
    void close();

private:
    std::unique_ptr<lumarc::streams::Utf8OutputBuffer> m_buffer;
};
