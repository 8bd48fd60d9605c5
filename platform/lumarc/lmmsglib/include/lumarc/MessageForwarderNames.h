// The demangled names of the 26 message-object forwarders (KeMessage.h), as `nm -C` prints them:
// what every library or program that carries the forwarders must export. Tests of those
// deliverables check their symbol tables against this one list.
#pragma once

namespace lumarc::msg {

inline constexpr const char *kMessageForwarderNames[] = {
    "KeMessage::SetID(int)",
    "KeMessage::SetMsg(CString const&)",
    "KeMessage::SetHelpID(int)",
    "KeMessage::SetHelpModule(CString const&)",
    "KeMessage::SetType(int)",
    "KeMessage::SetDest(int)",
    "KeMessage::SetDmod(CString const&)",
    "KeMessage::SetSource(wchar_t const*, wchar_t const*, int)",
    "KeMessage::SetParam(CString const&, CString const&)",
    "KeMessage::SetDelivered(int)",
    "KeMessage::SetBeginDelim(CString const&)",
    "KeMessage::SetEndDelim(CString const&)",
    "KeMessage::GetID() const",
    "KeMessage::GetMsg() const",
    "KeMessage::GetHelpID() const",
    "KeMessage::GetHelpModule() const",
    "KeMessage::GetType() const",
    "KeMessage::GetDest() const",
    "KeMessage::GetDmod() const",
    "KeMessage::GetSource() const",
    "KeMessage::GetDelivered() const",
    "KeMessage::GetFullMsg(CString&) const",
    "KeMessage::GetFullMsg() const",
    "KeMessage::GetBeginDelim() const",
    "KeMessage::GetEndDelim() const",
    "KeMsgHandler::operator=(KeMsgHandler const&)",
};

} // namespace lumarc::msg
