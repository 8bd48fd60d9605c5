// The 92-byte stored form of a LOGFONT.
#include "lumarc/mfc/logfont_record.h"

#include "lumarc/text.h"

#include <cstring>
#include <string>

namespace lumarc::mfc {
namespace {

constexpr size_t kNumbers = 5;
constexpr size_t kBytes = 8;
constexpr size_t kFaceUnits = 32;
constexpr size_t kFaceOffset = kNumbers * 4 + kBytes;

void PutLong(std::vector<BYTE> &out, LONG value) {
    auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<BYTE>(bits >> shift));
}

LONG GetLong(const BYTE *in) {
    uint32_t bits = 0;
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | in[i];
    return static_cast<LONG>(bits);
}

} // namespace

std::vector<BYTE> LogFontToRecord(const LOGFONTW &font) {
    std::vector<BYTE> out;
    out.reserve(kLogFontRecordSize);
    for (LONG value :
         {font.lfHeight, font.lfWidth, font.lfEscapement, font.lfOrientation, font.lfWeight})
        PutLong(out, value);
    for (BYTE value :
         {font.lfItalic, font.lfUnderline, font.lfStrikeOut, font.lfCharSet, font.lfOutPrecision,
          font.lfClipPrecision, font.lfQuality, font.lfPitchAndFamily})
        out.push_back(value);
    size_t length = 0;
    while (length < LF_FACESIZE && font.lfFaceName[length] != L'\0')
        ++length;
    std::u16string face = lumarc::text::ToUtf16(std::wstring_view(font.lfFaceName, length));
    if (face.size() > kFaceUnits - 1) {
        face.resize(kFaceUnits - 1);
        // A lead surrogate without its trail would be half a character.
        if (face.back() >= 0xD800 && face.back() <= 0xDBFF)
            face.pop_back();
    }
    face.resize(kFaceUnits, u'\0');
    for (char16_t unit : face) {
        out.push_back(static_cast<BYTE>(unit & 0xFF));
        out.push_back(static_cast<BYTE>(unit >> 8));
    }
    return out;
}

bool LogFontFromRecord(const void *data, size_t size, LOGFONTW *font) {
    if (data == nullptr || font == nullptr || size != kLogFontRecordSize)
        return false;
    const auto *in = static_cast<const BYTE *>(data);
    std::u16string face;
    bool terminated = false;
    for (size_t i = 0; i < kFaceUnits; ++i) {
        auto unit =
            static_cast<char16_t>(in[kFaceOffset + 2 * i] | in[kFaceOffset + 2 * i + 1] << 8);
        if (unit == u'\0') {
            terminated = true;
            break;
        }
        face.push_back(unit);
    }
    if (!terminated)
        return false;
    // At most 31 characters: never more code points than UTF-16 units.
    std::wstring wide = lumarc::text::FromUtf16(face);
    LOGFONTW read{};
    read.lfHeight = GetLong(in);
    read.lfWidth = GetLong(in + 4);
    read.lfEscapement = GetLong(in + 8);
    read.lfOrientation = GetLong(in + 12);
    read.lfWeight = GetLong(in + 16);
    const BYTE *bytes = in + kNumbers * 4;
    read.lfItalic = bytes[0];
    read.lfUnderline = bytes[1];
    read.lfStrikeOut = bytes[2];
    read.lfCharSet = bytes[3];
    read.lfOutPrecision = bytes[4];
    read.lfClipPrecision = bytes[5];
    read.lfQuality = bytes[6];
    read.lfPitchAndFamily = bytes[7];
    std::memcpy(read.lfFaceName, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    *font = read;
    return true;
}

} // namespace lumarc::mfc
