// The platform's message object KeMessage and the message handler KeMsgHandler.
//
// A message carries a number, a text with placeholders, named parameters that fill them, and
// bookkeeping (type, destination, help, source position). Its state is reached through the
// library members (ID, Msg, Type, Param, FullMsg ...). The Set*/Get* members and the handler's
// assignment below are the names callers use; they are defined here, inline, and only forward to
// the library members. Deliverables export them under their C++ names through
// lumarc_export_message_forwarders() (cmake/LumarcForwarders.cmake), so they carry the explicit
// default visibility that -fvisibility-inlines-hidden would otherwise take away.
#pragma once

#include <afx.h>

#include <utility>
#include <vector>

#define KE_MSG_API __attribute__((visibility("default")))

// Types and destinations are plain numbers: callers pass literals (SetType(3), Dest(1)).
typedef int KeMsgType;
typedef int KeMsgDest;

constexpr KeMsgType KE_MSG_TYPE_INFO = 0;
constexpr KeMsgType KE_MSG_TYPE_ERROR = 3;
constexpr KeMsgDest KE_MSG_DEST_NONE = 0;
constexpr KeMsgDest KE_MSG_DEST_USER = 1;

class KE_MSG_API KeMessage {
public:
    // Empty: number 0, no text, type 0, destination 0, delimiters "%" and "%".
    KeMessage();
    // The text of message `number`: the current module state's resource chain first, then the
    // platform message registry (lumarc/PlatformMessages.h). An unknown number gives no text.
    explicit KeMessage(int number);
    explicit KeMessage(const CString &text);
    KeMessage(const KeMessage &other);
    KeMessage &operator=(const KeMessage &other);
    ~KeMessage();

    // Back to the state of KeMessage().
    void Init();

    KeMessage &ID(int number);
    KeMessage &Msg(const CString &text);
    KeMessage &HelpID(int helpId);
    KeMessage &HelpModule(const CString &module);
    KeMessage &Type(KeMsgType type);
    KeMessage &Dest(KeMsgDest dest);
    KeMessage &Dmod(const CString &dmod);
    // Kept as one text, "file(line): expr" (": expr" left out when expr is empty).
    KeMessage &Source(const wchar_t *file, const wchar_t *expr, int line);
    // Sets or replaces a parameter. It fills Begin+name+End and, unless the name is itself framed
    // by underscores, also Begin+"_"+name+"_"+End, so "path" fills both "%path%" and "%_path_%".
    // A framed name set explicitly wins over the framed form of a bare name.
    KeMessage &Param(const CString &name, const CString &value);
    KeMessage &Delivered(int delivered);
    KeMessage &BeginDelim(const CString &delim);
    KeMessage &EndDelim(const CString &delim);

    int ID() const;
    const CString &Msg() const;
    int HelpID() const;
    const CString &HelpModule() const;
    KeMsgType Type() const;
    KeMsgDest Dest() const;
    const CString &Dmod() const;
    const CString &Source() const;
    int Delivered() const;
    // The text with its placeholders filled in one left-to-right pass: a filled-in value is never
    // scanned again, and a placeholder whose name is not set stays as it is.
    CString &FullMsg(CString &out) const;
    CString FullMsg() const;
    CString BeginDelim() const;
    CString EndDelim() const;

    // The names callers use; each only forwards to the library member of the same meaning.
    KE_MSG_API KeMessage &SetID(int number) { return ID(number); }
    KE_MSG_API KeMessage &SetMsg(const CString &text) { return Msg(text); }
    KE_MSG_API KeMessage &SetHelpID(int helpId) { return HelpID(helpId); }
    KE_MSG_API KeMessage &SetHelpModule(const CString &module) { return HelpModule(module); }
    KE_MSG_API KeMessage &SetType(KeMsgType type) { return Type(type); }
    KE_MSG_API KeMessage &SetDest(KeMsgDest dest) { return Dest(dest); }
    KE_MSG_API KeMessage &SetDmod(const CString &dmod) { return Dmod(dmod); }
    KE_MSG_API KeMessage &SetSource(const wchar_t *file, const wchar_t *expr, int line) {
        return Source(file, expr, line);
    }
    KE_MSG_API KeMessage &SetParam(const CString &name, const CString &value) {
        return Param(name, value);
    }
    KE_MSG_API KeMessage &SetDelivered(int delivered) { return Delivered(delivered); }
    KE_MSG_API KeMessage &SetBeginDelim(const CString &delim) { return BeginDelim(delim); }
    KE_MSG_API KeMessage &SetEndDelim(const CString &delim) { return EndDelim(delim); }

    KE_MSG_API int GetID() const { return ID(); }
    KE_MSG_API const CString &GetMsg() const { return Msg(); }
    KE_MSG_API int GetHelpID() const { return HelpID(); }
    KE_MSG_API const CString &GetHelpModule() const { return HelpModule(); }
    KE_MSG_API KeMsgType GetType() const { return Type(); }
    KE_MSG_API KeMsgDest GetDest() const { return Dest(); }
    KE_MSG_API const CString &GetDmod() const { return Dmod(); }
    KE_MSG_API const CString &GetSource() const { return Source(); }
    KE_MSG_API int GetDelivered() const { return Delivered(); }
    KE_MSG_API CString &GetFullMsg(CString &out) const { return FullMsg(out); }
    KE_MSG_API CString GetFullMsg() const { return FullMsg(); }
    KE_MSG_API CString GetBeginDelim() const { return BeginDelim(); }
    KE_MSG_API CString GetEndDelim() const { return EndDelim(); }

private:
    int m_id;
    CString m_text;
    int m_helpId;
    CString m_helpModule;
    KeMsgType m_type;
    KeMsgDest m_dest;
    CString m_dmod;
    CString m_source;
    int m_delivered;
    CString m_beginDelim;
    CString m_endDelim;
    // In the order first set; setting a name again replaces its value in place.
    std::vector<std::pair<CString, CString>> m_params;
};

// The message handler's state is four 32-bit words that nothing in the platform interprets.
class KE_MSG_API KeMsgHandler {
public:
    KeMsgHandler();
    KeMsgHandler(DWORD word0, DWORD word1, DWORD word2, DWORD word3);
    KeMsgHandler(const KeMsgHandler &other);

    DWORD GetWord(int index) const;

    // Copies the four words in order; assigning a handler to itself changes nothing.
    KE_MSG_API KeMsgHandler &operator=(const KeMsgHandler &other) {
        m_word0 = other.m_word0;
        m_word1 = other.m_word1;
        m_word2 = other.m_word2;
        m_word3 = other.m_word3;
        return *this;
    }

private:
    DWORD m_word0;
    DWORD m_word1;
    DWORD m_word2;
    DWORD m_word3;
};
