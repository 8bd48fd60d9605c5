// Internal helpers of recintake's packet readers: the trace of category 58 and an input stream
// over a span of the caller's text that copies nothing.
#pragma once

#include <AdDiagnostic.h>

#include <cstring>
#include <istream>
#include <streambuf>

namespace recintake {

constexpr int kTraceCategory = 58;

inline bool TraceOn() {
    return AdDiagnostic::m_DiagnosticFlags[kTraceCategory] != 0 &&
           AdDiagnostic::IsEnabled(kTraceCategory);
}

// Texts go in as const wchar_t* (GetString()), numbers as int.
template <typename... Args> void Trace(const wchar_t *source, const wchar_t *format, Args... args) {
    if (TraceOn())
        AdDiagnostic::Report(source, format, args...);
}

// Every walk starts at the current position and reads only as far as it needs, so a view of the
// rest of the packet serves where a copy of it would cost a pass over the whole packet per record.
class SpanBuffer : public std::streambuf {
public:
    SpanBuffer(const char *begin, const char *end) {
        char *first = const_cast<char *>(begin);
        setg(first, first, const_cast<char *>(end));
    }
};

class SpanStream : public std::istream {
public:
    SpanStream(const char *begin, const char *end) : std::istream(nullptr), m_buffer(begin, end) {
        rdbuf(&m_buffer);
    }

private:
    SpanBuffer m_buffer;
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
static_assert(sizeof(kDeclaration) - 1 == 38);

// Where a walk starts: past the 38-byte declaration when the text begins with it.
inline const char *SkipDeclaration(const char *text) {
    return std::strncmp(text, kDeclaration, 38) == 0 ? text + 38 : text;
}

// Takes a caller's packet text for a parser: remembers where it ends (so no walk measures it
// again) and starts after its declaration. A null text leaves the parser as it was.
inline void TakePacketText(const wchar_t *source, const char *text, const char *&start,
                           const char *&end) {
    if (text == nullptr) {
        Trace(source, L"SetInputData, m_strXML is NULL.");
        return;
    }
    end = text + std::strlen(text);
    Trace(source, L"SetInputData, m_strXML length = %d", static_cast<int>(end - text));
    start = SkipDeclaration(text);
}

} // namespace recintake
