// A deliverable in miniature for the export test: built with hidden visibility, it carries the
// message forwarders through lumarc_export_message_forwarders() and uses them as deliverables do.
#include "KeMessage.h"

#include <cwchar>

extern "C" __attribute__((visibility("default"))) int ProbeFullMessage(wchar_t *out, int size) {
    KeMessage message;
    message.SetMsg(L"Row %_ROW_% of %table%").SetParam(L"_ROW_", L"3").SetParam(L"table", L"T");
    const CString text = message.SetType(3).GetFullMsg();
    std::wcsncpy(out, text, static_cast<size_t>(size));
    return message.GetType();
}
