// The registrar script interpreter: a lexer and parser that turn the whole script into a tree
// first (so a malformed script touches nothing), then registration or unregistration of the
// tree through the registry API.
#include "lumarc/com/registrar.h"

#include "lumarc/text.h"
#include "oleauto.h"
#include "registry_key.h"

#include "winbase.h"

#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace lumarc::com {
namespace {

using detail::RegistryKey;

// Reads a registrar script and applies it to the registry. Lexer turns the text into tokens with
// the replacements already filled in, Parser builds Root and Key trees from them by recursive
// descent, and RegisterKey or UnregisterKey then walks each tree through open parent handles. A
// syntax problem is thrown as a SyntaxError with its line and caught in RunRegistrarScript, which
// turns it into COM error information. Registry failures travel as HRESULTs instead, and the first
// one ends the run with the earlier changes left in place.
struct SyntaxError {
    size_t line;
    std::wstring message;
};

// ---- lexer ----
enum class TokenKind { kOpen, kClose, kEquals, kWord, kQuoted, kEnd };

// A token owns its text, so the list stays valid after the script and the lexer are gone.
struct Token {
    TokenKind kind;
    std::wstring text; // words and quoted texts, replacements done
    size_t line;
};

// A bare word runs up to one of these characters, so a name that contains one has to be quoted,
// apart from the braced form that Tokens handles.
bool EndsBareWord(wchar_t c) {
    return std::iswspace(c) || c == L'{' || c == L'}' || c == L'=' || c == L'\'';
}

class Lexer {
public:
    // Keeps only a view of the script, which has to outlive the lexer. Replacement names are
    // folded once here so that Lookup can ignore case.
    Lexer(std::wstring_view script, const std::vector<RegistrarReplacement> &replacements)
        : script_(script) {
        for (const auto &replacement : replacements)
            replacements_.push_back({lumarc::text::FoldCase(replacement.name), replacement.value});
    }

    // Meant to run once, since the position is not reset. The list ends with a kEnd token, which
    // the parser relies on to stop. Replacements are made after a token is cut out, so a value
    // with spaces, braces or quotes stays inside its token.
    std::vector<Token> Tokens() {
        std::vector<Token> tokens;
        for (;;) {
            SkipSpace();
            if (pos_ >= script_.size()) {
                tokens.push_back({TokenKind::kEnd, {}, line_});
                return tokens;
            }
            wchar_t c = script_[pos_];
            // Tested before the single-character tokens, or the brace of a key name would be taken
            // as the start of a block.
            if (c == L'{' && BracedNameLength() > 0) {
                size_t length = BracedNameLength();
                tokens.push_back({TokenKind::kWord, Replace(script_.substr(pos_, length)), line_});
                pos_ += length;
            } else if (c == L'{' || c == L'}' || c == L'=') {
                TokenKind kind = c == L'{'   ? TokenKind::kOpen
                                 : c == L'}' ? TokenKind::kClose
                                             : TokenKind::kEquals;
                tokens.push_back({kind, {}, line_});
                ++pos_;
            } else if (c == L'\'') {
                // The line is saved first, because a quoted text may span lines and Quoted
                // advances the counter.
                size_t line = line_;
                tokens.push_back({TokenKind::kQuoted, Replace(Quoted()), line});
            } else {
                size_t start = pos_;
                while (pos_ < script_.size() && !EndsBareWord(script_[pos_]))
                    ++pos_;
                tokens.push_back(
                    {TokenKind::kWord, Replace(script_.substr(start, pos_ - start)), line_});
            }
        }
    }

private:
    void SkipSpace() {
        while (pos_ < script_.size() && std::iswspace(script_[pos_])) {
            if (script_[pos_] == L'\n')
                ++line_;
            ++pos_;
        }
    }

    // A '{' that starts "{...}" with no space, brace, quote or '=' inside is a key name (a
    // GUID, or a replacement that gives one); any other '{' opens a block.
    size_t BracedNameLength() const {
        // For "{ab}" the closing brace is 3 places on, which gives a length of 4 with both braces.
        // "{}" gives 0 and so counts as an empty block.
        for (size_t i = pos_ + 1; i < script_.size(); ++i) {
            wchar_t c = script_[i];
            if (c == L'}')
                return i > pos_ + 1 ? i - pos_ + 1 : 0;
            if (std::iswspace(c) || c == L'{' || c == L'=' || c == L'\'')
                return 0;
        }
        return 0;
    }

    // Reads from the opening quote to the closing one and leaves the position just after it. Two
    // quotes in a row stand for one, so 'it''s' yields it's. If the script ends first, the error
    // names the line where the text began.
    std::wstring Quoted() {
        size_t line = line_;
        std::wstring text;
        for (++pos_; pos_ < script_.size(); ++pos_) {
            wchar_t c = script_[pos_];
            if (c == L'\'') {
                if (pos_ + 1 < script_.size() && script_[pos_ + 1] == L'\'') {
                    text += L'\'';
                    ++pos_;
                    continue;
                }
                ++pos_;
                return text;
            }
            if (c == L'\n')
                ++line_;
            text += c;
        }
        throw SyntaxError{line, L"a quoted text is not closed"};
    }

    // Fills in each %name% and turns %% into a single percent sign, so 50%% becomes 50%. Inserted
    // values are not scanned again, so a percent sign within them is kept as it is.
    std::wstring Replace(std::wstring_view text) const {
        std::wstring result;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != L'%') {
                result += text[i];
                continue;
            }
            size_t end = text.find(L'%', i + 1);
            if (end == std::wstring_view::npos)
                throw SyntaxError{line_, L"a '%' has no closing '%'"};
            if (end == i + 1) {
                result += L'%';
            } else {
                std::wstring name(text.substr(i + 1, end - i - 1));
                result += Lookup(name);
            }
            // Moves to the closing percent sign; the loop's increment then steps past it.
            i = end;
        }
        return result;
    }

    const std::wstring &Lookup(const std::wstring &name) const {
        std::wstring folded = lumarc::text::FoldCase(name);
        for (const auto &replacement : replacements_)
            if (replacement.name == folded)
                return replacement.value;
        throw SyntaxError{line_, L"no replacement for %" + name + L"%"};
    }

    std::wstring_view script_;
    std::vector<RegistrarReplacement> replacements_; // names folded
    size_t pos_ = 0;
    size_t line_ = 1;
};

// ---- the tree ----
struct Value {
    DWORD type;
    // The bytes exactly as they are handed to RegSetValueExW, including the terminator of a text.
    std::vector<BYTE> data;
};

struct NamedValue {
    std::wstring name;
    Value value;
};

enum class KeyMode { kNormal, kNoRemove, kForceRemove, kDelete };

// One key entry with everything below it. An absent defaultValue means that the script does not
// mention one, which differs from an empty text: registration then leaves the default value alone,
// and unregistration does not delete it.
struct Key {
    KeyMode mode = KeyMode::kNormal;
    std::wstring name;
    std::optional<Value> defaultValue;
    std::vector<NamedValue> values;
    std::vector<Key> subkeys;
};

struct Root {
    HKEY root;
    std::vector<Key> keys;
};

// Only bare words can be keywords, so a quoted 'Delete' or 'val' is an ordinary name.
bool IsKeyword(const Token &token, const wchar_t *keyword) {
    return token.kind == TokenKind::kWord &&
           lumarc::text::FoldCase(token.text) == lumarc::text::FoldCase(keyword);
}

class Parser {
public:
    // The list must end with kEnd, as the lexer produces it, because Peek does not check its
    // index.
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Root> Script() {
        std::vector<Root> roots;
        while (Peek().kind != TokenKind::kEnd) {
            const Token &name = Take();
            Root root{RootKey(name), {}};
            Expect(TokenKind::kOpen, L"'{' after the root key");
            // No test for kEnd is needed here: at the end of the script KeyEntry finds no name and
            // throws, so the loop cannot run on.
            while (Peek().kind != TokenKind::kClose)
                root.keys.push_back(KeyEntry());
            Take();
            roots.push_back(std::move(root));
        }
        return roots;
    }

private:
    const Token &Peek() const { return tokens_[pos_]; }
    // Stays on kEnd instead of moving past it, so Peek remains valid after any number of calls.
    // The returned reference stays good because tokens_ does not change during parsing.
    const Token &Take() {
        const Token &token = tokens_[pos_];
        if (token.kind != TokenKind::kEnd)
            ++pos_;
        return token;
    }
    void Expect(TokenKind kind, const wchar_t *what) {
        if (Peek().kind != kind)
            throw SyntaxError{Peek().line, std::wstring(L"expected ") + what};
        Take();
    }

    static HKEY RootKey(const Token &token) {
        static const struct {
            const wchar_t *shortName;
            const wchar_t *longName;
            HKEY key;
        } kRoots[] = {{L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                      {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                      {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                      {L"HKU", L"HKEY_USERS", HKEY_USERS}};
        for (const auto &root : kRoots)
            if (IsKeyword(token, root.shortName) || IsKeyword(token, root.longName))
                return root.key;
        throw SyntaxError{token.line, L"unknown root key '" + token.text + L"'"};
    }

    // Accepts a bare or quoted text but not an empty one, since RegOpenKeyExW takes an empty path
    // to mean the parent key itself.
    std::wstring Name(const wchar_t *what) {
        const Token &token = Peek();
        if ((token.kind != TokenKind::kWord && token.kind != TokenKind::kQuoted) ||
            token.text.empty())
            throw SyntaxError{token.line, std::wstring(L"expected ") + what};
        return Take().text;
    }

    // Parses an optional mode word, a name, an optional default value and an optional block,
    // calling itself for subkeys. For example, NoRemove CLSID { A = s 'x' } gives a kNoRemove key
    // with one subkey A, whose default value is x.
    Key KeyEntry() {
        Key key;
        if (IsKeyword(Peek(), L"NoRemove"))
            key.mode = KeyMode::kNoRemove;
        else if (IsKeyword(Peek(), L"ForceRemove"))
            key.mode = KeyMode::kForceRemove;
        else if (IsKeyword(Peek(), L"Delete"))
            key.mode = KeyMode::kDelete;
        // The mode word is consumed before the name is read, so a key really called Delete has to
        // be quoted.
        if (key.mode != KeyMode::kNormal)
            Take();
        key.name = Name(L"a key name");
        if (Peek().kind == TokenKind::kEquals) {
            Take();
            key.defaultValue = ValueEntry();
        }
        if (Peek().kind == TokenKind::kOpen) {
            Take();
            while (Peek().kind != TokenKind::kClose) {
                if (Peek().kind == TokenKind::kEnd)
                    throw SyntaxError{Peek().line, L"expected '}' closing key '" + key.name + L"'"};
                // A bare val starts a named value, so a subkey of that name has to be quoted as
                // well.
                if (IsKeyword(Peek(), L"val")) {
                    Take();
                    NamedValue value;
                    value.name = Name(L"a value name after 'val'");
                    Expect(TokenKind::kEquals, L"'=' after the value name");
                    value.value = ValueEntry();
                    key.values.push_back(std::move(value));
                } else {
                    key.subkeys.push_back(KeyEntry());
                }
            }
            Take();
        }
        return key;
    }

    // Takes a type letter and then its data. The data token is checked before the letter, so a
    // missing value is reported ahead of an unknown type.
    Value ValueEntry() {
        const Token &type = Take();
        const Token &data = Peek();
        if (data.kind != TokenKind::kWord && data.kind != TokenKind::kQuoted)
            throw SyntaxError{data.line, L"expected a value after '" + type.text + L"'"};
        Take();
        if (IsKeyword(type, L"s"))
            return TextValue(data.text);
        if (IsKeyword(type, L"d"))
            return NumberValue(data);
        if (IsKeyword(type, L"b"))
            return BinaryValue(data);
        throw SyntaxError{type.line, L"unknown value type '" + type.text + L"'"};
    }

    // The terminating null is counted in the data, as REG_SZ expects; an empty text is thus stored
    // as one null character.
    static Value TextValue(const std::wstring &text) {
        Value value{REG_SZ, {}};
        const auto *bytes = reinterpret_cast<const BYTE *>(text.c_str());
        value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
        return value;
    }

    // Reads decimal digits or, after 0x, hexadecimal ones: 0x1F and 31 give the same value. A sign
    // is refused because it is not a digit.
    static Value NumberValue(const Token &token) {
        const std::wstring &text = token.text;
        // More than two characters are required, so a lone 0x is read as decimal and fails at the
        // x.
        bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
        uint64_t number = 0;
        size_t start = hex ? 2 : 0;
        for (size_t i = start; i < text.size(); ++i) {
            wchar_t c = text[i];
            int digit = std::iswdigit(c)           ? c - L'0'
                        : hex && std::iswxdigit(c) ? std::towlower(c) - L'a' + 10
                                                   : -1;
            if (digit < 0)
                throw SyntaxError{token.line, L"'" + text + L"' is not a number"};
            number = number * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
            // Tested after each digit, so the 64-bit total cannot overflow: it is at most
            // 0xFFFFFFFF when the next digit is added. 4294967296 is the smallest number refused.
            if (number > 0xFFFFFFFFull)
                throw SyntaxError{token.line, L"'" + text + L"' does not fit a DWORD"};
        }
        // Catches the empty text, for which the loop does not run at all.
        if (start == text.size())
            throw SyntaxError{token.line, L"'" + text + L"' is not a number"};
        auto dword = static_cast<DWORD>(number);
        Value value{REG_DWORD, {}};
        // Stored lowest byte first, whatever the byte order of the machine: 0x12345678 becomes 78
        // 56 34 12.
        for (int i = 0; i < 4; ++i)
            value.data.push_back(static_cast<BYTE>(dword >> (8 * i)));
        return value;
    }

    // Two hex digits make a byte, so 0aFF gives the bytes 10 and 255. An empty quoted text passes
    // and gives a value without data.
    static Value BinaryValue(const Token &token) {
        const std::wstring &text = token.text;
        if (text.size() % 2 != 0)
            throw SyntaxError{token.line, L"binary data needs pairs of hex digits"};
        Value value{REG_BINARY, {}};
        for (size_t i = 0; i < text.size(); i += 2) {
            // Both characters are checked first, because std::stoi would accept a sign or stop
            // early at a bad digit instead of failing.
            if (!std::iswxdigit(text[i]) || !std::iswxdigit(text[i + 1]))
                throw SyntaxError{token.line, L"'" + text + L"' is not hex data"};
            value.data.push_back(static_cast<BYTE>(std::stoi(text.substr(i, 2), nullptr, 16)));
        }
        return value;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

// ---- applying the tree ----
HRESULT FromStatus(LSTATUS status) {
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
}

// The callers treat something that is already gone as successfully removed.
bool IsMissing(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

// A null name sets the key's default value.
HRESULT SetValue(HKEY key, const wchar_t *name, const Value &value) {
    return FromStatus(RegSetValueExW(key, name, 0, value.type, value.data.data(),
                                     static_cast<DWORD>(value.data.size())));
}

// Applies a key and then its contents through the handle just opened. Create also opens a key that
// exists, so kNormal and kNoRemove behave alike here, and values the script does not mention
// survive.
HRESULT RegisterKey(HKEY parent, const Key &key) {
    // Both modes drop the existing tree, but kDelete stops there, and values or subkeys written
    // under it in the script are not applied. kForceRemove goes on to build the key afresh.
    if (key.mode == KeyMode::kDelete || key.mode == KeyMode::kForceRemove) {
        LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
        if (status != ERROR_SUCCESS && !IsMissing(status))
            return FromStatus(status);
        if (key.mode == KeyMode::kDelete)
            return S_OK;
    }
    RegistryKey created;
    HRESULT hr = FromStatus(created.Create(parent, key.name));
    if (SUCCEEDED(hr) && key.defaultValue)
        hr = SetValue(created.get(), nullptr, *key.defaultValue);
    for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i)
        hr = SetValue(created.get(), key.values[i].name.c_str(), key.values[i].value);
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i)
        hr = RegisterKey(created.get(), key.subkeys[i]);
    return hr;
}

// Undoes RegisterKey from the bottom up: subkeys, then named values, then the key itself if
// nothing is left in it. A key that is already missing counts as success, so a second run does not
// fail on it.
HRESULT UnregisterKey(HKEY parent, const Key &key) {
    // Registration only removed this key, so there is nothing to take back.
    if (key.mode == KeyMode::kDelete)
        return S_OK;
    // The whole tree goes, including what others added below it.
    if (key.mode == KeyMode::kForceRemove) {
        LSTATUS status = RegDeleteTreeW(parent, key.name.c_str());
        return IsMissing(status) ? S_OK : FromStatus(status);
    }
    RegistryKey opened;
    LSTATUS status = opened.Open(parent, key.name, KEY_ALL_ACCESS);
    if (IsMissing(status))
        return S_OK;
    HRESULT hr = FromStatus(status);
    // Subkeys come first because RegDeleteKeyW refuses a key that still has some. A subkey that
    // stays, such as a kNoRemove one, makes IsEmpty false and so keeps its parent too.
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i)
        hr = UnregisterKey(opened.get(), key.subkeys[i]);
    for (const auto &value : key.values) {
        if (FAILED(hr))
            break;
        status = RegDeleteValueW(opened.get(), value.name.c_str());
        hr = IsMissing(status) ? S_OK : FromStatus(status);
    }
    // A kNoRemove key loses the script's named values and removable subkeys but keeps its default
    // value.
    if (FAILED(hr) || key.mode == KeyMode::kNoRemove)
        return hr;
    if (key.defaultValue) {
        status = RegDeleteValueW(opened.get(), L"");
        if (!IsMissing(status) && status != ERROR_SUCCESS)
            return FromStatus(status);
    }
    // What others put in the key keeps it.
    bool empty = opened.IsEmpty();
    // The handle is closed before the deletion, since Windows only marks a key for deletion while
    // handles to it are open.
    opened = RegistryKey();
    return empty ? FromStatus(RegDeleteKeyW(parent, key.name.c_str())) : S_OK;
}

// Leaves the message as the calling thread's error info, where a caller that gets DISP_E_EXCEPTION
// can fetch it. If no error object can be created, the same code is returned without a text.
HRESULT ReportSyntaxError(const SyntaxError &error) {
    ICreateErrorInfo *created = nullptr;
    if (SUCCEEDED(CreateErrorInfo(&created))) {
        std::wstring description =
            L"registrar script, line " + std::to_wstring(error.line) + L": " + error.message;
        created->SetSource(const_cast<LPOLESTR>(L"Registrar"));
        created->SetDescription(description.data());
        IErrorInfo *errorInfo = nullptr;
        if (SUCCEEDED(
                created->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&errorInfo)))) {
            // SetErrorInfo takes its own reference, so the local one is released.
            SetErrorInfo(0, errorInfo);
            errorInfo->Release();
        }
        created->Release();
    }
    return DISP_E_EXCEPTION;
}

} // namespace

// Root blocks and their keys are handled in script order, for unregistration too; only below a key
// does UnregisterKey work from the bottom up.
HRESULT RunRegistrarScript(std::wstring_view script, bool registering,
                           const std::vector<RegistrarReplacement> &replacements) {
    std::vector<Root> roots;
    try {
        roots = Parser(Lexer(script, replacements).Tokens()).Script();
    } catch (const SyntaxError &error) {
        return ReportSyntaxError(error);
    }
    for (const auto &root : roots)
        for (const auto &key : root.keys) {
            HRESULT hr = registering ? RegisterKey(root.root, key) : UnregisterKey(root.root, key);
            if (FAILED(hr))
                return hr;
        }
    return S_OK;
}

} // namespace lumarc::com
