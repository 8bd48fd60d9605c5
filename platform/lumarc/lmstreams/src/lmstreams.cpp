// The console streams, their test hook, and lmofstream.
#include "lmstreams.h"

#include "Utf8Buffers.h"

#include <lumarc/ReplacingFile.h>
#include <lumarc/text.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Flushed after every insertion, so that what the platform prints stays in order with what other
// code of the process writes to standard output directly.
struct ConsoleOutput {
    lumarc::streams::Utf8OutputBuffer buffer{1, false};
    std::wostream stream{&buffer};
    ConsoleOutput() { stream.setf(std::ios_base::unitbuf); }
};

struct ConsoleInput {
    lumarc::streams::Utf8InputBuffer buffer{0};
    std::wistream stream{&buffer};
};

std::atomic<std::wostream *> replacedOutput{nullptr};
std::atomic<std::wistream *> replacedInput{nullptr};

// Never destroyed: destructors of other libraries may still print while the process ends.
std::wostream &ConsoleOut() {
    static ConsoleOutput *console = new ConsoleOutput;
    return console->stream;
}

std::wistream &ConsoleIn() {
    static ConsoleInput *console = new ConsoleInput;
    return console->stream;
}

} // namespace

std::wostream &get_lmcout() {
    std::wostream *replaced = replacedOutput.load();
    return replaced ? *replaced : ConsoleOut();
}

std::wistream &get_lmcin() {
    std::wistream *replaced = replacedInput.load();
    return replaced ? *replaced : ConsoleIn();
}

std::wostream *set_lmcout(std::wostream *stream) { return replacedOutput.exchange(stream); }

std::wistream *set_lmcin(std::wistream *stream) { return replacedInput.exchange(stream); }

std::wostream &operator<<(std::wostream &stream, const CString &text) {
    return stream << std::wstring_view(static_cast<LPCWSTR>(text),
                                       static_cast<size_t>(text.GetLength()));
}

// Written through the one writer: the text goes to its temporary and takes the file's place when
// the stream is closed, whole, or not at all when a write failed; a new file only where nothing
// stands, then as when the stream was opened (a file or a link there refuses it either time).
lmofstream::lmofstream(const wchar_t *path, int mode) : std::wostream(nullptr) {
    const std::string name = path ? lumarc::text::ToUtf8(path) : std::string();
    const bool createNew = mode == LM_OFSTREAM_CREATE_NEW;
    struct stat standing {};
    auto file = std::make_shared<lumarc::files::ReplacingFile>(name);
    if (name.empty() || (createNew && ::lstat(name.c_str(), &standing) == 0) || file->Open() != 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    const int fd = ::open(file->Temporary().c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        setstate(std::ios_base::failbit);
        return;
    }
    m_buffer = std::make_unique<lumarc::streams::Utf8OutputBuffer>(
        fd, true, [file, name, createNew](bool written) {
            if (!written) {
                file->Discard();
                return false;
            }
            return (createNew ? file->CommitAs(name) : file->Commit()) == 0;
        });
    rdbuf(m_buffer.get());
}

lmofstream::~lmofstream() { close(); }

bool lmofstream::is_open() const { return m_buffer && m_buffer->IsOpen(); }

void lmofstream::close() {
    if (!m_buffer)
        return;
    setstate(m_buffer->Close() ? std::ios_base::failbit : std::ios_base::badbit);
}
