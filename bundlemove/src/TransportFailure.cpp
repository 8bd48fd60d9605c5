// The failure conversion and tracing shared by bundlemove's readers and writers.
#include "TransportFailure.h"

#include "XmlText.h"

#include <AdDiagnostic.h>
#include <AdMessageUtil.h>

#include "lumarc/text.h"

#include <cstring>

namespace lumarc::transport {

// The flag is tested first, so IsEnabled is asked only about a category that is switched on. The
// category indexes the flag table directly and must lie within it.
bool Tracing(int category, int level) {
    return AdDiagnostic::m_DiagnosticFlags[category] && AdDiagnostic::IsEnabled(category, level, 1);
}

// The format has to take exactly one wide string, since value is the only argument passed on.
void TraceLine(int category, int level, const wchar_t *cls, const wchar_t *op,
               const wchar_t *format, const CString &value) {
    if (Tracing(category, level))
        AdDiagnostic::Report(AdDiagnostic::Join_With_ColonColon(cls, op), format,
                             value.GetString());
}

// The message is taken by value, so setting its type leaves the caller's object as it was.
void ThrowConverted(KeMessage message, int category, const wchar_t *cls, const wchar_t *op,
                    const wchar_t *source, int line) {
    message.SetType(3);
    TraceLine(category, 1, cls, op, L" ends with exception: %s", message.GetMsg());
    AdThrowMsgExcept(message, L"", source, line);
}

// The caller passes the errno value it saved; errno itself is not read here, where later calls
// could have changed it.
void ThrowFileNotWritten(const CString &path, int error, const wchar_t *cls, const wchar_t *source,
                         int line) {
    KeMessage message(kFileNotWritten);
    message.SetParam(L"path", path);
    message.SetParam(L"reason", CString(text::FromUtf8(std::strerror(error)).c_str()));
    ThrowConverted(message, kWriteCategory, cls, L"WriteToFile", source, line);
}

CString WideOf(const XMLCh *text) { return WStr(text); }

// The buffer starts zeroed, so an exception that writes no text gives an empty string, for which
// Converting uses its numbered message.
CString TextOfAndDelete(CException *failure) {
    wchar_t text[4096] = {};
    failure->GetErrorMessage(text, 4096);
    failure->Delete();
    return text;
}

CString DeleteQuietly(CException *failure) {
    failure->Delete();
    return CString();
}

} // namespace lumarc::transport
