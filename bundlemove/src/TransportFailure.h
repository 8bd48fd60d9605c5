// How bundlemove turns failures of the XML libraries (and of everything else inside an
// operation) into messages of type 3, traces them under its reading (61) or writing (62)
// category and throws them as KeMsgException.
#pragma once

#include <KeMessage.h>
#include <afx.h>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace lumarc::transport {

constexpr int kReadCategory = 61;
constexpr int kWriteCategory = 62;
constexpr int kParsingFailed = 29039;
constexpr int kFormattingFailed = 29041;
constexpr int kFileNotWritten = 29049;

CString WideOf(const XMLCh *text);
// The exception's message (4096 characters at most); the exception is freed.
CString TextOfAndDelete(CException *failure);
// Frees the exception and gives the empty text.
CString DeleteQuietly(CException *failure);

// True when the category is switched on at that level.
bool Tracing(int category, int level);
void TraceLine(int category, int level, const wchar_t *cls, const wchar_t *op,
               const wchar_t *format, const CString &value);

// Sets type 3, traces " ends with exception: %s" and throws a copy of the message.
[[noreturn]] void ThrowConverted(KeMessage message, int category, const wchar_t *cls,
                                 const wchar_t *op, const wchar_t *source, int line);

// A writer's file that could not be made or replaced (an errno of the one file writer): throws
// 29049 naming the file and the system's reason, converted as above.
[[noreturn]] void ThrowFileNotWritten(const CString &path, int error, const wchar_t *cls,
                                      const wchar_t *source, int line);

// Which failures keep their own text: the XML libraries' always; a framework exception's
// (KeMsgException included) only where the operation converts it by its message.
enum class KeepText { LibraryOnly, LibraryAndFramework };

// Runs body; every failure leaves as one converted message (29039 reading, 29041 writing when
// it carries no text that is kept).
template <typename Body>
auto Converting(int category, const wchar_t *cls, const wchar_t *op, const wchar_t *source,
                int line, KeepText keep, Body &&body) -> decltype(body()) {
    const int fallback = category == kReadCategory ? kParsingFailed : kFormattingFailed;
    try {
        return body();
    } catch (const xercesc::OutOfMemoryException &) {
        ThrowConverted(KeMessage(CString(L"Out of memory")), category, cls, op, source, line);
    } catch (const xercesc::XMLException &failure) {
        ThrowConverted(KeMessage(WideOf(failure.getMessage())), category, cls, op, source, line);
    } catch (const xercesc::DOMException &failure) {
        ThrowConverted(KeMessage(WideOf(failure.getMessage())), category, cls, op, source, line);
    } catch (const xercesc::SAXException &failure) {
        ThrowConverted(KeMessage(WideOf(failure.getMessage())), category, cls, op, source, line);
    } catch (CException *failure) {
        CString text = keep == KeepText::LibraryAndFramework ? TextOfAndDelete(failure)
                                                             : DeleteQuietly(failure);
        if (text.IsEmpty())
            ThrowConverted(KeMessage(fallback), category, cls, op, source, line);
        ThrowConverted(KeMessage(text), category, cls, op, source, line);
    } catch (...) {
        ThrowConverted(KeMessage(fallback), category, cls, op, source, line);
    }
}

} // namespace lumarc::transport
