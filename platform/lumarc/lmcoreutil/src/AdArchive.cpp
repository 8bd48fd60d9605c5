// Archives that keep strings in a character set's bytes.
#include "AdArchive.h"

#include <AdMbcsString.h>

#include "lumarc/mfc/archive_counted.h"

#include <limits>
#include <vector>

CMbcsArchive::CMbcsArchive(CFile *file, UINT mode, int bufferSize, const AdCharset &charset)
    : CArchive(file, mode, bufferSize), m_charset(charset) {}

CMbcsArchive::~CMbcsArchive() = default;

void CMbcsArchive::WriteCStringBody(const CString &text) {
    AdMbcsString bytes;
    // A charset without a converter, or a text it cannot hold, keeps the lossless Unicode form.
    if (!m_charset.isValid() || !bytes.cvtFromTchar(m_charset, text.GetString(), 1)) {
        CArchive::WriteCStringBody(text);
        return;
    }
    AfxWriteStringLength(*this, static_cast<UINT_PTR>(bytes.getLength()), FALSE);
    Write(bytes.getData(), static_cast<UINT>(bytes.getLength()));
}

void CMbcsArchive::ReadCStringBody(CString &text) {
    int charSize = 1;
    UINT_PTR length = AfxReadStringLength(*this, charSize);
    if (length > std::numeric_limits<UINT>::max() / 2)
        ThrowArchive(CArchiveException::badIndex);
    std::vector<BYTE> bytes = lumarc::mfc::ReadCounted(*this, static_cast<size_t>(length) *
                                                                  static_cast<size_t>(charSize));
    // A stored definition's text can be megabytes long, so it is decoded straight into `text`;
    // the Unicode form, whose units are taken out of the bytes first, lets the bytes go before.
    if (charSize == 2) {
        std::u16string units(static_cast<size_t>(length), u'\0');
        for (size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        std::vector<BYTE>().swap(bytes);
        if (!AdMbcsString::cvtUTF16ToTchar(units.data(), units.size(), text))
            ThrowArchive(CArchiveException::badIndex);
        return;
    }
    if (!AdMbcsString::cvtToTchar(m_charset, reinterpret_cast<const char *>(bytes.data()),
                                  bytes.size(), text))
        ThrowArchive(CArchiveException::badIndex);
}

AdArchive::AdArchive(CFile *file, UINT mode, int bufferSize, const AdCharset &charset)
    : CMbcsArchive(file, mode, bufferSize, charset) {}

AdArchive::~AdArchive() = default;
