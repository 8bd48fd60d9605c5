// CArchive: the framework's binary serialization over a CFile, buffered, little-endian, in the
// framework's file format: counts as WORD or 0xFFFF + DWORD, strings with the Unicode marker
// (0xFF, 0xFFFE) and a UTF-16LE body, objects with class tags. Strings pass through the two
// virtual members WriteCStringBody/ReadCStringBody, so an archive that keeps text in another
// character set overrides just those.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/runtime_class.h"

#include <map>
#include <vector>

class CFile;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // bufferSize is the size of the archive's buffer; `buffer` (may be null) is ignored, the
    // archive always owns its buffer.
    CArchive(CFile *file, UINT mode, int bufferSize = 4096, void *buffer = nullptr);
    // Closes a storing archive (flushing its buffer) unless bNoFlushOnDelete; errors are dropped.
    virtual ~CArchive();
    CArchive(const CArchive &) = delete;
    CArchive &operator=(const CArchive &) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    BOOL IsBufferEmpty() const;
    CFile *GetFile() const { return m_pFile; }
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    // Raw bytes. Read returns fewer than asked only at the end of the data.
    UINT Read(void *buffer, UINT count);
    void Write(const void *buffer, UINT count);
    void Flush();
    void Close();
    void Abort();

    // A line of text as UTF-16LE units, no line end added.
    virtual void WriteString(LPCTSTR text);
    // Up to the next line feed (dropped, with a carriage return before it); FALSE at the end.
    virtual BOOL ReadString(CString &text);
    LPTSTR ReadString(LPTSTR buffer, UINT maxChars);

    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // The whole string: length prefix and body. The default is the framework's Unicode form;
    // reading also accepts the narrow form (system code page bytes).
    virtual void WriteCStringBody(const CString &text);
    virtual void ReadCStringBody(CString &text);

    void WriteObject(const CObject *object);
    // Throws CArchiveException* (badClass) when the object read is not of `requested`.
    CObject *ReadObject(const CRuntimeClass *requested);
    void WriteClass(const CRuntimeClass *classRef);
    CRuntimeClass *ReadClass(const CRuntimeClass *requested = nullptr, UINT *schema = nullptr,
                             DWORD *objectTag = nullptr);

    CArchive &operator<<(BYTE value);
    CArchive &operator<<(WORD value);
    CArchive &operator<<(DWORD value);
    CArchive &operator<<(LONG value);
    CArchive &operator<<(short value);
    CArchive &operator<<(char value);
    // One UTF-16 unit; a character above U+FFFF throws CInvalidArgException*.
    CArchive &operator<<(wchar_t value);
    CArchive &operator<<(bool value);
    CArchive &operator<<(float value);
    CArchive &operator<<(double value);
    // LONGLONG is this system's `long`: a `long` is written in 8 bytes. Values that the
    // framework's file format keeps in 4 bytes are written as LONG or DWORD.
    CArchive &operator<<(LONGLONG value);
    CArchive &operator<<(ULONGLONG value);
    CArchive &operator<<(signed char value);

    CArchive &operator>>(BYTE &value);
    CArchive &operator>>(WORD &value);
    CArchive &operator>>(DWORD &value);
    CArchive &operator>>(LONG &value);
    CArchive &operator>>(short &value);
    CArchive &operator>>(char &value);
    CArchive &operator>>(wchar_t &value);
    CArchive &operator>>(bool &value);
    CArchive &operator>>(float &value);
    CArchive &operator>>(double &value);
    CArchive &operator>>(LONGLONG &value);
    CArchive &operator>>(ULONGLONG &value);
    CArchive &operator>>(signed char &value);

    CFile *m_pFile;
    void *m_pDocument;
    BOOL m_bForceFlat;
    CString m_strFileName;

protected:
    // Throws CArchiveException*(endOfFile) unless all `count` bytes are there.
    void ReadExactly(void *buffer, UINT count);
    [[noreturn]] void ThrowArchive(int cause) const;

    UINT m_nMode;
    UINT m_nObjectSchema;

private:
    void FillBuffer();
    template <typename T> void PutLittleEndian(T value);
    template <typename T> T GetLittleEndian();

    std::vector<BYTE> buffer_;
    size_t bufferPos_ = 0;  // next byte to read or write
    size_t bufferFill_ = 0; // bytes valid when loading
    bool fileAtEnd_ = false;

    // Object and class tags of one archive run: stored maps pointers to tags, loaded maps tags
    // to pointers (index 0 is the null tag).
    std::map<const void *, DWORD> storedTags_;
    std::vector<void *> loadedItems_;
    std::vector<bool> loadedIsClass_;
    std::vector<UINT> loadedSchemas_;
};

CArchive &AFXAPI operator<<(CArchive &archive, const CString &text);
CArchive &AFXAPI operator>>(CArchive &archive, CString &text);
CArchive &AFXAPI operator<<(CArchive &archive, const CObject *object);
CArchive &AFXAPI operator>>(CArchive &archive, CObject *&object);
CArchive &AFXAPI operator>>(CArchive &archive, const CObject *&object);

// The framework's string length prefix: with `unicode`, 0xFF 0xFFFE first; then the length as
// a BYTE below 0xFF, else 0xFF + WORD below 0xFFFE, else 0xFF 0xFFFF + DWORD.
void AFXAPI AfxWriteStringLength(CArchive &archive, UINT_PTR length, BOOL unicode);
// The length, and the size of one unit of the body (1: narrow, 2: UTF-16).
UINT_PTR AFXAPI AfxReadStringLength(CArchive &archive, int &charSize);
