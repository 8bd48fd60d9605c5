// KeMsgException and its message list.
#include "KeMsgException.h"

#include "lumarc/PlatformMessages.h"

#include <afxwin.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

namespace {

// Keeps a list of messages and joins their texts for the exception that carries them. A POSITION
// here is no pointer but the vector index plus one, so index 0 becomes 1 and null stays free to
// mean the end. FullText walks the list this way and feeds both GetErrorMessage and ReportError.
POSITION ToPosition(size_t index) { return reinterpret_cast<POSITION>(index + 1); }

size_t ToIndex(POSITION pos) { return reinterpret_cast<uintptr_t>(pos) - 1; }

} // namespace

POSITION ExcpMsg::FirstPos() const { return m_messages.empty() ? nullptr : ToPosition(0); }

// A null or stale position past the end makes at() throw std::out_of_range. The reference lasts
// only until the next Add, which may move the vector's storage.
const KeMessage &ExcpMsg::GetAtPos(POSITION pos) const { return m_messages.at(ToIndex(pos)); }

void ExcpMsg::NextPos(POSITION &pos) const {
    const size_t next = ToIndex(pos) + 1;
    pos = next < m_messages.size() ? ToPosition(next) : nullptr;
}

void ExcpMsg::Add(const KeMessage &message) { m_messages.push_back(message); }

int ExcpMsg::GetCount() const { return static_cast<int>(m_messages.size()); }

IMPLEMENT_DYNAMIC(KeMsgException, CException)

KeMsgException::KeMsgException() = default;

KeMsgException::KeMsgException(const KeMessage &message) { m_messages.Add(message); }

KeMsgException::~KeMsgException() = default;

CString KeMsgException::FullText() const {
    CString text;
    for (POSITION pos = m_messages.FirstPos(); pos; m_messages.NextPos(pos)) {
        const CString message = m_messages.GetAtPos(pos).FullMsg();
        if (message.IsEmpty())
            continue;
        // The separator goes in only once there is text, so skipped messages leave no stray line
        // breaks.
        if (!text.IsEmpty())
            text += L"\n";
        text += message;
    }
    return text;
}

ExcpMsg &KeMsgException::GetExcpMsg() { return m_messages; }

const ExcpMsg &KeMsgException::GetExcpMsg() const { return m_messages; }

BOOL KeMsgException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext)
        *helpContext = 0;
    CString text = FullText();
    if (error && maxError > 0) {
        // One place is kept for the terminator: with maxError 24, 23 characters are copied and the
        // null goes to error[23].
        const size_t length = std::min<size_t>(text.GetLength(), maxError - 1);
        wmemcpy(error, static_cast<LPCWSTR>(text), length);
        error[length] = L'\0';
    }
    return text.IsEmpty() ? FALSE : TRUE;
}

int KeMsgException::ReportError(UINT type, UINT fallbackId) {
    CString text = FullText();
    if (text.IsEmpty() && fallbackId != 0)
        lumarc::msg::LoadMessageText(fallbackId, text);
    if (text.IsEmpty())
        return CException::ReportError(type, 0);
    return AfxMessageBox(text, type);
}

// Thrown by pointer, so whoever catches it must release it with Delete.
void ThrowKeMsgException(KeMessage &message) { throw new KeMsgException(message); }
