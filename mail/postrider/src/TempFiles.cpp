// Temporary files of the mail handler.
#include "TempFiles.h"

#include "StringFunctions.h"
#include "TextUtil.h"

#include "lumarc/text.h"
#include "windows.h"

#include <algorithm>
#include <cstdlib>

namespace postrider {

namespace {

// Picks the temporary directory, makes file names fit for it and takes its paths out of texts.
// SafeFileName works in a fixed order: last path part, character replacement, fallback, then the
// length cut, which CutToBytes makes between characters. OutputFileName builds on it, while
// WithoutServerPaths asks TemporaryDirectory again at each call and so follows the environment of
// that moment.
bool IsUnsafeCharacter(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The longest start of `text` whose UTF-8 takes at most `bytes`.
std::wstring CutToBytes(const std::wstring &text, size_t bytes) {
    std::wstring out;
    size_t used = 0;
    for (wchar_t c : text) {
        const size_t size = Utf8Size(std::wstring(1, c));
        if (used + size > bytes)
            break;
        out += c;
        used += size;
    }
    return out;
}

bool IsPathCharacter(wchar_t c) {
    // "/" is not excluded, since the scan in WithoutServerPaths has to run on through subfolders.
    return c != L' ' && c != L'\t' && c != L'\r' && c != L'\n' && c != L'"' && c != L'\'' &&
           c != L':' && c != L',' && c != L';' && c != L')' && c != L'>';
}

} // namespace

std::string TemporaryDirectory() {
    for (const char *name : {"TEMP", "TMP"}) {
        const char *value = std::getenv(name);
        // A variable that is set but empty counts as missing.
        if (value && *value) {
            std::string dir = value;
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    wchar_t buffer[512] = {};
    const DWORD length = GetTempPathW(512, buffer);
    // A result of 512 or more means the path did not fit the buffer.
    if (length == 0 || length >= 512)
        return {};
    std::string dir = lumarc::text::ToUtf8(std::wstring(buffer, length));
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::wstring SafeFileName(const std::wstring &name, const std::wstring &fallback) {
    std::wstring leaf = GetLeafName(name);
    // NUL would cut the path short at the system call.
    leaf.erase(std::remove(leaf.begin(), leaf.end(), L'\0'), leaf.end());
    std::replace_if(leaf.begin(), leaf.end(), IsUnsafeCharacter, L'_');
    if (leaf.empty() || leaf == L"." || leaf == L"..")
        return fallback;
    if (Utf8Size(leaf) <= kFileNameLimit)
        return leaf;
    // An extension is what follows the last dot, when it is short enough to be one.
    const size_t dot = leaf.find_last_of(L'.');
    // The dot and at most 15 characters count as an extension; a leading dot, as in ".profile",
    // does not start one. At up to 4 bytes a character that is 64 bytes, so the subtraction from
    // kFileNameLimit below cannot wrap.
    std::wstring extension =
        dot != std::wstring::npos && dot > 0 && leaf.size() - dot <= 16 ? leaf.substr(dot) : L"";
    const std::wstring stem = leaf.substr(0, leaf.size() - extension.size());
    // For 300 letters and ".txt" the stem is cut to 251 bytes, which makes 255 in all.
    return CutToBytes(stem, kFileNameLimit - Utf8Size(extension)) + extension;
}

std::string OutputFileName(const std::string &folder, const std::wstring &itemName) {
    // The second pass is for length: a leaf of 255 bytes grows to 259 with ".txt" and is cut again
    // before it.
    const std::wstring leaf =
        SafeFileName(SafeFileName(itemName, L"output") + L".txt", L"output.txt");
    return folder + "/" + lumarc::text::ToUtf8(leaf);
}

std::wstring WithoutServerPaths(const std::wstring &text) {
    const std::string dir = TemporaryDirectory();
    if (dir.empty() || dir == "/")
        return text;
    const std::wstring prefix = lumarc::text::FromUtf8(dir) + L"/";
    std::wstring out;
    size_t from = 0;
    // With "/tmp", "cannot open /tmp/ab/x.txt: denied" matches at 12, leaf moves behind "ab/" and
    // the scan ends at the colon, giving "cannot open x.txt: denied".
    for (size_t at = text.find(prefix); at != std::wstring::npos; at = text.find(prefix, from)) {
        size_t end = at + prefix.size();
        size_t leaf = end;
        while (end < text.size() && IsPathCharacter(text[end])) {
            if (text[end] == L'/')
                leaf = end + 1;
            ++end;
        }
        out += text.substr(from, at - from);
        out += text.substr(leaf, end - leaf);
        from = end;
    }
    return out + text.substr(from);
}

} // namespace postrider
