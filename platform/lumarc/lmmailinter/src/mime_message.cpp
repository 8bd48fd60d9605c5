// A MIME reader written for the host stand-in: headers, encoded-words, parameters (with RFC 2231
// continuations and charsets), transfer encodings and multipart bodies, and the choice of the
// body and attachments a mail handler is given.
#include "lumarc/mailhost/mime_message.h"

#include "lumarc/text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <fstream>
#include <memory>
#include <sstream>

namespace lumarc::mailhost {
namespace {

// The cast is needed because std::tolower is undefined for negative values, which bytes above 0x7F
// become where char is signed.
std::string Lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Text made only of blanks gives an empty string; the early return keeps npos out of substr.
std::string TrimAscii(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// ---- charsets ----
struct ConverterCloser {
    // Closes the ICU converter on every way out of DecodeCharset.
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

// Falls back to UTF-8 when the charset is absent, unknown to ICU or fails to convert, so a wrongly
// labelled part still yields text. ASCII takes the same path, being a subset of UTF-8.
std::wstring DecodeCharset(const std::string &bytes, const std::string &charset) {
    std::string name = Lower(TrimAscii(charset));
    if (name.empty() || name == "us-ascii" || name == "utf-8" || name == "utf8" || name == "ascii")
        return lumarc::text::FromUtf8(bytes);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(name.c_str(), &status));
    if (U_FAILURE(status) || !converter)
        return lumarc::text::FromUtf8(bytes);
    // Two UTF-16 units per byte plus two: 5 bytes get 12 units. Were that too few, ICU would
    // report an overflow as a failure and the UTF-8 fallback below would apply.
    std::u16string units(bytes.size() * 2 + 2, u'\0');
    status = U_ZERO_ERROR;
    int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar *>(&units[0]),
                                   static_cast<int32_t>(units.size()), bytes.data(),
                                   static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return lumarc::text::FromUtf8(bytes);
    // Cuts the unused tail, which would otherwise end up in the text as nulls.
    units.resize(static_cast<size_t>(length));
    return lumarc::text::FromUtf16(units);
}

// ---- transfer encodings ----
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Distinct from the digit 0, so callers can leave a malformed escape as it was written.
    return -1;
}

// Gathers six bits per character and writes a byte once eight are held. "TWE=" has the values 19,
// 22 and 4: the first two give "M" with four bits left over, the third gives "a", and the last two
// bits are dropped. Missing padding does no harm, and "-" and "_" are read like "+" and "/".
std::string DecodeBase64(const std::string &text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+' || c == '-')
            value = 62;
        else if (c == '/' || c == '_')
            value = 63;
        else if (c == '=')
            break;
        else
            continue; // line breaks and anything else a transport added
        // Bits already written stay above the current ones; the unsigned shift pushes them out in
        // time, and the 0xFF mask hides them until then.
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Works line by line: trims the end, decodes the escapes, then writes CRLF unless the line ended
// in a soft break. "ab=" followed by a line "c" therefore becomes "abc", while a bare LF after
// "ab" becomes CRLF.
std::string DecodeQuotedPrintable(const std::string &text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // Blanks at the end of a line were added in transport.
        size_t lineEnd = text.find('\n', i);
        size_t end = lineEnd == std::string::npos ? text.size() : lineEnd;
        size_t contentEnd = end;
        if (contentEnd > i && text[contentEnd - 1] == '\r')
            --contentEnd;
        while (contentEnd > i && (text[contentEnd - 1] == ' ' || text[contentEnd - 1] == '\t'))
            --contentEnd;
        bool soft = false;
        for (size_t k = i; k < contentEnd; ++k) {
            char c = text[k];
            if (c != '=') {
                out += c;
                continue;
            }
            // An "=" at the end of the line joins it to the next. Because trailing blanks were
            // trimmed first, "=" followed by blanks counts as well.
            if (k + 1 == contentEnd) {
                soft = true;
                break;
            }
            // Both digits must lie inside the trimmed line; otherwise an escape could reach over
            // the line break.
            int high = k + 2 < contentEnd ? HexValue(text[k + 1]) : -1;
            int low = k + 2 < contentEnd ? HexValue(text[k + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                k += 2;
            } else {
                out += c; // a lone "=" stays as written
            }
        }
        // The last line had no line break in the input, so none is added.
        if (lineEnd == std::string::npos)
            break;
        if (!soft)
            out += "\r\n";
        i = lineEnd + 1;
    }
    return out;
}

// ---- encoded-words ----
std::string DecodeQEncoding(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // In this encoding "_" always stands for a space, so "a_b=21" gives "a b!". Escapes
        // without two hex digits are copied unchanged.
        if (text[i] == '_') {
            out += ' ';
        } else if (text[i] == '=' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads "=?charset?enc?text?=" at `pos`; the decoded text and the position after it.
bool ReadEncodedWord(const std::string &value, size_t pos, std::wstring *decoded, size_t *end) {
    // The outputs are written only on success, so after false the caller can go on reading the
    // same position as plain text. pos must not lie beyond the end of value.
    if (value.compare(pos, 2, "=?") != 0)
        return false;
    size_t q1 = value.find('?', pos + 2);
    // The encoding has to be a single letter between two question marks.
    if (q1 == std::string::npos || q1 + 2 >= value.size() || value[q1 + 2] != '?')
        return false;
    // The search starts after the third question mark. In "=?utf-8?q?=41?=" the text begins with
    // "=", and starting one character earlier would take "?=" there for the end.
    size_t close = value.find("?=", q1 + 3);
    if (close == std::string::npos)
        return false;
    std::string charset = value.substr(pos + 2, q1 - pos - 2);
    // RFC 2231 allows a language after "*".
    charset = charset.substr(0, charset.find('*'));
    char encoding = static_cast<char>(std::tolower(static_cast<unsigned char>(value[q1 + 1])));
    std::string text = value.substr(q1 + 3, close - q1 - 3);
    // An encoded-word holds no blanks; text with blanks is ordinary text that merely looks
    // similar.
    if (text.find_first_of(" \t") != std::string::npos)
        return false;
    std::string bytes;
    if (encoding == 'b')
        bytes = DecodeBase64(text);
    else if (encoding == 'q')
        bytes = DecodeQEncoding(text);
    else
        return false;
    *decoded = DecodeCharset(bytes, charset);
    *end = close + 2;
    return true;
}

// ---- headers and parameters ----
// Splits at `separator` outside quoted strings and comments.
std::vector<std::string> SplitOutsideQuotes(const std::string &text, char separator) {
    // There is at least one part even for empty text, so ParseParameterized can read parts[0]
    // unchecked. Quotes, comments and backslashes stay in the parts for the callers to remove: a;
    // b="x;y" splits in two, the second part still quoted.
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    int comment = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The escaped character is copied along with its backslash, so an escaped quote does not
        // end the quoted string.
        if (quoted && c == '\\' && i + 1 < text.size()) {
            current += c;
            current += text[++i];
            continue;
        }
        // Quotes inside a comment do not count, and neither do parentheses inside quotes. Comments
        // may nest, hence a counter and not a flag.
        if (c == '"' && comment == 0)
            quoted = !quoted;
        else if (!quoted && c == '(')
            ++comment;
        else if (!quoted && c == ')' && comment > 0)
            --comment;
        if (c == separator && !quoted && comment == 0) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    return parts;
}

// Text that is not enclosed in quotes is only trimmed; its backslashes stay.
std::string Unquote(const std::string &text) {
    std::string value = TrimAscii(text);
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash right before the closing quote escapes nothing and is kept.
        if (value[i] == '\\' && i + 2 < value.size())
            ++i;
        out += value[i];
    }
    return out;
}

// Yields bytes, not characters: "%C3%A9" becomes 0xC3 0xA9. The charset is applied later, over all
// pieces together.
std::string PercentDecode(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Parameter names are lower case and without their "*" suffixes; the values are already decoded.
struct HeaderValue {
    std::string main; // lower case
    std::map<std::string, std::wstring> params;
};

// "type/subtype; a=b; c*=utf-8''%C3%A9; d*0=x; d*1=y" with RFC 2231 continuations and charsets.
HeaderValue ParseParameterized(const std::string &value) {
    HeaderValue result;
    std::vector<std::string> parts = SplitOutsideQuotes(value, ';');
    result.main = Lower(TrimAscii(parts[0]));
    struct Piece {
        bool extended;
        std::string text;
    };
    // The inner map is ordered by piece number, so the pieces may arrive in any order. A repeated
    // number replaces the earlier piece.
    std::map<std::string, std::map<int, Piece>> continued;
    std::map<std::string, std::string> plain;
    for (size_t i = 1; i < parts.size(); ++i) {
        size_t eq = parts[i].find('=');
        if (eq == std::string::npos)
            continue;
        std::string name = Lower(TrimAscii(parts[i].substr(0, eq)));
        std::string raw = TrimAscii(parts[i].substr(eq + 1));
        // A final "*" marks percent-encoding and is removed before the piece number is read:
        // "d*1*" becomes "d*1", then name "d" and index 1.
        bool extended = !name.empty() && name.back() == '*';
        if (extended)
            name.pop_back();
        size_t star = name.find('*');
        if (star != std::string::npos) {
            int index = std::atoi(name.c_str() + star + 1);
            continued[name.substr(0, star)][index] = {extended, extended ? raw : Unquote(raw)};
        } else if (extended) {
            // An extended value without a number is treated as the only piece of a continued one,
            // so both forms share the joining code below.
            continued[name][0] = {true, raw};
        } else {
            plain[name] = Unquote(raw);
        }
    }
    // Many mailers put encoded-words into ordinary parameters, so these are decoded like other
    // header text.
    for (const auto &[name, text] : plain)
        result.params[name] = DecodeHeaderText(text);
    // Runs after the plain parameters and overwrites them: if a header has both filename= and
    // filename*=, the extended form wins.
    for (const auto &[name, pieces] : continued) {
        std::string charset;
        std::string bytes;
        bool first = true;
        for (const auto &[index, piece] : pieces) {
            std::string text = piece.text;
            if (piece.extended && first) {
                // charset'language'value
                size_t a = text.find('\'');
                // In "utf-8''%C3%A9" the apostrophes are at 5 and 6, which leaves the charset
                // "utf-8" and the text "%C3%A9". With fewer than two apostrophes the text is kept
                // whole and no charset is set.
                size_t b = a == std::string::npos ? a : text.find('\'', a + 1);
                if (b != std::string::npos) {
                    charset = text.substr(0, a);
                    text = text.substr(b + 1);
                }
            }
            bytes += piece.extended ? PercentDecode(text) : text;
            first = false;
        }
        // Decoding waits until all bytes are joined, because a character's bytes may be spread
        // over two pieces.
        result.params[name] = DecodeCharset(bytes, charset);
    }
    return result;
}

// ---- structure ----
// Splits raw bytes into header lines and body at the first empty line.
void SplitHeaders(const std::string &bytes, std::vector<MimeHeader> *headers, std::string *body) {
    // A header is held in current until a line that does not continue it, an empty line or the end
    // of the input shows that it is complete. Lines may end in CRLF or a bare LF.
    size_t pos = 0;
    std::string current;
    auto flush = [&] {
        if (current.empty())
            return;
        size_t colon = current.find(':');
        // Lines without a colon, or with nothing before it, are dropped.
        if (colon != std::string::npos && colon > 0) {
            // Only the blanks after the colon go; a value keeps its trailing blanks.
            size_t start = current.find_first_not_of(" \t", colon + 1);
            headers->push_back({TrimAscii(current.substr(0, colon)),
                                start == std::string::npos ? "" : current.substr(start)});
        }
        current.clear();
    };
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(pos, (end == std::string::npos ? bytes.size() : end) - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty()) {
            // The last header is still pending here and would be lost without this call.
            flush();
            *body = bytes.substr(next);
            return;
        }
        // A blank at the very start of the input has no header to continue, so that line begins a
        // new one.
        if ((line[0] == ' ' || line[0] == '\t') && !current.empty())
            current += line; // unfolding removes the line break only
        else {
            flush();
            current = line;
        }
        pos = next;
    }
    // Without an empty line everything was headers, and the body is empty.
    flush();
    body->clear();
}

MimePart ParsePart(const std::string &bytes, const std::string &defaultType, int depth);

// Text before the first delimiter and after the closing one is left out. Delimiters are compared
// as whole lines, so the boundary "b" does not match the line "--bc" of a nested multipart.
std::vector<std::string> SplitMultipart(const std::string &body, const std::string &boundary) {
    std::vector<std::string> parts;
    std::string delimiter = "--" + boundary;
    size_t pos = 0;
    bool inPart = false;
    size_t partStart = 0;
    while (pos <= body.size()) {
        size_t end = body.find('\n', pos);
        size_t lineEnd = end == std::string::npos ? body.size() : end;
        std::string line = body.substr(pos, lineEnd - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string trimmed = line;
        // Blanks after a delimiter are tolerated, since transport may add them.
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
            trimmed.pop_back();
        bool closing = trimmed == delimiter + "--";
        if (trimmed == delimiter || closing) {
            if (inPart) {
                // The line break before the delimiter belongs to it.
                size_t contentEnd = pos;
                // Exactly one line break is removed, so a part that ends in an empty line keeps
                // it. The comparison with partStart stops an empty part from reaching back into
                // the previous delimiter line.
                if (contentEnd > partStart && body[contentEnd - 1] == '\n')
                    --contentEnd;
                if (contentEnd > partStart && body[contentEnd - 1] == '\r')
                    --contentEnd;
                parts.push_back(body.substr(partStart, contentEnd - partStart));
            }
            if (closing)
                return parts;
            inPart = true;
            partStart = end == std::string::npos ? body.size() : end + 1;
        }
        // No further line break means this was the last line. This also ends the pass at pos ==
        // body.size() after a trailing line break.
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    // A missing closing delimiter ends the last part at the end of the body.
    if (inPart)
        parts.push_back(body.substr(std::min(partStart, body.size())));
    return parts;
}

// A multipart gets children and no content of its own; any other part gets its content with the
// transfer encoding removed. The root has depth 0, and from depth 32 a multipart is kept whole as
// a single part, which bounds the recursion.
MimePart ParsePart(const std::string &bytes, const std::string &defaultType, int depth) {
    MimePart part;
    std::string body;
    SplitHeaders(bytes, &part.headers, &body);
    part.type = defaultType;
    if (auto contentType = part.Header("Content-Type")) {
        HeaderValue parsed = ParseParameterized(*contentType);
        // A type without a slash is ignored, and the default from the enclosing part stands.
        if (parsed.main.find('/') != std::string::npos)
            part.type = parsed.main;
        for (const auto &[name, value] : parsed.params)
            part.params[name] = lumarc::text::ToUtf8(value);
        if (auto found = parsed.params.find("name"); found != parsed.params.end())
            part.fileName = found->second;
    }
    if (auto disposition = part.Header("Content-Disposition")) {
        HeaderValue parsed = ParseParameterized(*disposition);
        part.disposition = parsed.main;
        // Comes after the Content-Type name and replaces it, so the disposition's filename takes
        // precedence.
        if (auto found = parsed.params.find("filename"); found != parsed.params.end())
            part.fileName = found->second;
    }
    auto boundary = part.params.find("boundary");
    // A multipart without a usable boundary cannot be split and falls through to be stored as one
    // undivided part.
    if (part.IsMultipart() && boundary != part.params.end() && !boundary->second.empty() &&
        depth < 32) {
        // Parts of a digest are whole messages unless they say otherwise.
        std::string childDefault =
            part.type == "multipart/digest" ? "message/rfc822" : "text/plain";
        for (const std::string &child : SplitMultipart(body, boundary->second))
            part.children.push_back(ParsePart(child, childDefault, depth + 1));
        return part;
    }
    // Other values, such as 7bit and 8bit, and a missing header leave the bytes as they are.
    std::string encoding = Lower(TrimAscii(part.Header("Content-Transfer-Encoding").value_or("")));
    if (encoding == "base64")
        part.content = DecodeBase64(body);
    else if (encoding == "quoted-printable")
        part.content = DecodeQuotedPrintable(body);
    else
        part.content = body;
    return part;
}

// These are the types that can become the mail's body; an unnamed part of another type counts as
// an attachment.
bool IsBodyText(const std::string &type) {
    return type == "text/plain" || type == "text/html" || type == "text/enriched";
}

// A file name alone is enough, so a named text part is an attachment even when it is marked
// inline.
bool IsAttachment(const MimePart &part) {
    if (part.disposition == "attachment" || !part.fileName.empty())
        return true;
    return !IsBodyText(part.type);
}

// Lower is better. ParseMail ranks only parts that passed IsBodyText, so 2 means text/enriched
// there.
int BodyRank(const std::string &type) {
    return type == "text/plain" ? 0 : type == "text/html" ? 1 : 2;
}

// Gathers the undivided parts in the order of the mail. The pointers lead into the tree and hold
// only while it is neither changed nor moved.
void CollectLeaves(const MimePart &part, std::vector<const MimePart *> *leaves) {
    if (part.IsMultipart() && !part.children.empty()) {
        for (const MimePart &child : part.children)
            CollectLeaves(child, leaves);
        return;
    }
    // A multipart that could not be split lands here as well, so ParseMail tests for it again.
    leaves->push_back(&part);
}

// Line ends as a Windows mail reader holds them.
std::wstring WithCrLf(const std::wstring &text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r') {
            out += L"\r\n";
            // An existing CRLF is taken as one line end; otherwise its LF would add a second one.
            if (i + 1 < text.size() && text[i + 1] == L'\n')
                ++i;
        } else if (text[i] == L'\n') {
            out += L"\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Names are compared without case and the first match wins. A header that is present but empty
// gives an empty string, not nullopt.
std::optional<std::string> MimePart::Header(const std::string &name) const {
    std::string wanted = Lower(name);
    for (const MimeHeader &header : headers)
        if (Lower(header.name) == wanted)
            return header.value;
    return std::nullopt;
}

// A part without a charset parameter is read as UTF-8.
std::wstring MimePart::Text() const {
    auto charset = params.find("charset");
    return DecodeCharset(content, charset == params.end() ? std::string() : charset->second);
}

// Collects plain text in runs and decodes each encoded-word with its own charset. Blanks are held
// back until what follows is known: "=?utf-8?q?a?= =?utf-8?q?b?= c" gives "ab c", losing the blank
// between the two encoded-words but not the one before "c".
std::wstring DecodeHeaderText(const std::string &value) {
    std::wstring result;
    std::string pendingBlank; // blanks between two encoded-words are dropped
    bool lastWasEncoded = false;
    size_t pos = 0;
    std::string plain;
    auto flushPlain = [&] {
        if (!plain.empty())
            result += lumarc::text::FromUtf8(plain);
        plain.clear();
    };
    while (pos < value.size()) {
        std::wstring decoded;
        size_t end = 0;
        // Elsewhere the sequence is ordinary text: "x=?utf-8?q?a?=" stays as written.
        bool atWordStart = pos == 0 || value[pos - 1] == ' ' || value[pos - 1] == '\t' ||
                           value[pos - 1] == '(' || value[pos - 1] == '"';
        if (atWordStart && ReadEncodedWord(value, pos, &decoded, &end)) {
            if (!lastWasEncoded)
                plain += pendingBlank;
            pendingBlank.clear();
            // Plain text before the encoded-word has to be added first to keep the order.
            flushPlain();
            result += decoded;
            lastWasEncoded = true;
            pos = end;
            continue;
        }
        char c = value[pos++];
        if (c == ' ' || c == '\t') {
            pendingBlank += c;
            continue;
        }
        plain += pendingBlank;
        pendingBlank.clear();
        plain += c;
        lastWasEncoded = false;
    }
    // Blanks at the end of the value belong to the text and are kept.
    plain += pendingBlank;
    flushPlain();
    return result;
}

// Wants exactly one "@" with something on each side; that also guarantees the non-empty parts that
// dotsSound needs for front() and back().
bool IsMailAddress(const std::wstring &address) {
    const size_t at = address.find(L'@');
    if (at == std::wstring::npos || at == 0 || at + 1 >= address.size() ||
        address.find(L'@', at + 1) != std::wstring::npos)
        return false;
    auto ascii = [](wchar_t c, const wchar_t *also) {
        // wcschr also finds the terminating null, so without this test a null character would pass
        // as allowed.
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               (c != 0 && std::wcschr(also, c) != nullptr);
    };
    // Beyond ASCII only letters of other scripts may stand, never controls.
    auto allowed = [&](wchar_t c, const wchar_t *also) {
        // Characters from 0x80 to 0x9F are controls; they go to the ASCII test and fail there.
        // Line and paragraph separators and the byte order mark are excluded by value.
        return c >= 0xA0 ? c != 0x2028 && c != 0x2029 && c != 0xFEFF : ascii(c, also);
    };
    auto dotsSound = [](const std::wstring &part) {
        return part.front() != L'.' && part.back() != L'.' &&
               part.find(L"..") == std::wstring::npos;
    };
    const std::wstring local = address.substr(0, at);
    const std::wstring domain = address.substr(at + 1);
    for (wchar_t c : local)
        if (!allowed(c, L"!#$%&'*+-/=?^_`{|}~."))
            return false;
    for (wchar_t c : domain)
        if (!allowed(c, L"-."))
            return false;
    return dotsSound(local) && dotsSound(domain);
}

// Only the first mailbox of a list is used. It may be written as a name with the address in angle
// brackets, as an address with the name in a comment, or bare. From "A, B" <x>, with the quotes,
// the name is A, B and the address x, because a quoted comma does not split. The address is not
// validated here.
MailAddress ParseAddress(const std::string &value) {
    MailAddress address;
    std::vector<std::string> mailboxes = SplitOutsideQuotes(value, ',');
    std::string first = TrimAscii(mailboxes.empty() ? value : mailboxes[0]);
    size_t open = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < first.size(); ++i) {
        // Brackets inside a quoted name do not count, and of several unquoted ones the last is
        // taken.
        if (first[i] == '"' && (i == 0 || first[i - 1] != '\\'))
            quoted = !quoted;
        else if (first[i] == '<' && !quoted)
            open = i;
    }
    if (open != std::string::npos) {
        size_t close = first.find('>', open);
        // If the closing bracket is missing, the rest of the text is the address.
        address.address = lumarc::text::FromUtf8(TrimAscii(first.substr(
            open + 1, close == std::string::npos ? std::string::npos : close - open - 1)));
        std::string name = TrimAscii(first.substr(0, open));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
            address.name = DecodeHeaderText(Unquote(name));
        else
            address.name = DecodeHeaderText(name);
        return address;
    }
    size_t comment = first.find('(');
    if (comment != std::string::npos) {
        // Searching from the end keeps nested parentheses inside the name.
        size_t close = first.rfind(')');
        address.name = DecodeHeaderText(first.substr(
            comment + 1, close == std::string::npos || close < comment ? std::string::npos
                                                                       : close - comment - 1));
        first = TrimAscii(first.substr(0, comment));
    }
    address.address = lumarc::text::FromUtf8(first);
    return address;
}

// Malformed input still gives a Mail: a missing From or Subject is treated as empty, and untyped
// content as plain text.
Mail ParseMail(const std::string &bytes) {
    Mail mail;
    mail.root = ParsePart(bytes, "text/plain", 0);
    mail.sender = ParseAddress(mail.root.Header("From").value_or(""));
    mail.subject = DecodeHeaderText(mail.root.Header("Subject").value_or(""));

    std::vector<const MimePart *> leaves;
    CollectLeaves(mail.root, &leaves);
    const MimePart *body = nullptr;
    for (const MimePart *leaf : leaves) {
        if (IsAttachment(*leaf) || leaf->IsMultipart())
            continue;
        // The strict comparison keeps the first of equals. HTML followed by plain text selects the
        // plain text, while of two plain parts the first stays.
        if (!body || BodyRank(leaf->type) < BodyRank(body->type))
            body = leaf;
    }
    if (body) {
        mail.body = WithCrLf(body->Text());
        mail.bodyType = body->type;
    }
    int unnamed = 0;
    for (const MimePart *leaf : leaves) {
        // Body texts that were not chosen, such as the HTML alternative, are not listed as
        // attachments; they remain reachable through mail.root.
        if (leaf == body || leaf->IsMultipart() || !IsAttachment(*leaf))
            continue;
        std::wstring name = leaf->fileName;
        // Only nameless parts are counted, so they become attachment1, attachment2 and so on,
        // whatever named ones lie between.
        if (name.empty())
            name = L"attachment" + std::to_wstring(++unnamed);
        mail.attachments.push_back({name, leaf->content});
    }
    return mail;
}

// nullopt means that the file could not be read, never that the mail was malformed.
std::optional<Mail> ReadMailFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    // This tests the input stream. An empty file sets the fail bit only on content, so it is still
    // parsed, as an empty mail.
    if (file.bad())
        return std::nullopt;
    return ParseMail(content.str());
}

} // namespace lumarc::mailhost
