// CMbcsArchive and AdArchive: archives whose strings are kept as bytes of a character set (the
// data charset of a database), as the platform stores query definitions and lists in workspace
// items. Everything else is the framework archive's format.
//
// A string is written as the framework's narrow form (length prefix, then the charset's bytes).
// A string the charset cannot hold is written in the framework's Unicode form instead, so that
// nothing is lost; reading accepts both forms.
#pragma once

#include <AdCharset.h>
#include <afx.h>

class CMbcsArchive : public CArchive {
public:
    CMbcsArchive(CFile *file, UINT mode, int bufferSize, const AdCharset &charset);
    ~CMbcsArchive() override;

    const AdCharset &GetCharset() const { return m_charset; }

    void WriteCStringBody(const CString &text) override;
    void ReadCStringBody(CString &text) override;

private:
    AdCharset m_charset;
};

// The archive of platform objects (AdObject::Serialize(AdArchive&)).
class AdArchive : public CMbcsArchive {
public:
    AdArchive(CFile *file, UINT mode, int bufferSize, const AdCharset &charset);
    ~AdArchive() override;
};
