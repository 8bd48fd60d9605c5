// The framework's named collections: arrays of strings, words, double words, unsigned
// integers, pointers and objects; lists of pointers, objects and strings; maps keyed by text,
// pointer or WORD. Each is a run-time class (CObject is its run-time base). Pointer and object
// collections never own what they point to.
#pragma once

#include "afxstr.h"
#include "lumarc/mfc/array.h"
#include "lumarc/mfc/list.h"
#include "lumarc/mfc/map.h"

// Stored as count then elements (WriteCount, then each CString through the archive's string
// members, so a character-set archive reads and writes them in its own form).
class CStringArray : public lumarc::mfc::ArrayBase<CString, const CString &> {
    DECLARE_SERIAL(CStringArray)
public:
    CStringArray() = default;
    void Serialize(CArchive &archive) override;
};

class CDWordArray : public lumarc::mfc::ArrayBase<DWORD, DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    CDWordArray() = default;
    void Serialize(CArchive &archive) override;
};

class CWordArray : public lumarc::mfc::ArrayBase<WORD, WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    CWordArray() = default;
    void Serialize(CArchive &archive) override;
};

class CByteArray : public lumarc::mfc::ArrayBase<BYTE, BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    CByteArray() = default;
};

class CUIntArray : public lumarc::mfc::ArrayBase<UINT, UINT> {
    DECLARE_DYNAMIC(CUIntArray)
public:
    CUIntArray() = default;
};

class CPtrArray : public lumarc::mfc::ArrayBase<void *, void *> {
    DECLARE_DYNAMIC(CPtrArray)
public:
    CPtrArray() = default;
};

// Stored as count then each object with its class tag.
class CObArray : public lumarc::mfc::ArrayBase<CObject *, CObject *> {
    DECLARE_SERIAL(CObArray)
public:
    CObArray() = default;
};

class CPtrList : public lumarc::mfc::ListBase<void *, void *> {
    DECLARE_DYNAMIC(CPtrList)
public:
    explicit CPtrList(INT_PTR blockSize = 10) : ListBase(blockSize) {}
};

class CObList : public lumarc::mfc::ListBase<CObject *, CObject *> {
    DECLARE_SERIAL(CObList)
public:
    explicit CObList(INT_PTR blockSize = 10) : ListBase(blockSize) {}
};

class CStringList : public lumarc::mfc::ListBase<CString, LPCTSTR> {
    DECLARE_SERIAL(CStringList)
public:
    explicit CStringList(INT_PTR blockSize = 10) : ListBase(blockSize) {}
};

class CMapStringToString : public lumarc::mfc::MapBase<CString, LPCTSTR, CString, LPCTSTR> {
    DECLARE_SERIAL(CMapStringToString)
public:
    explicit CMapStringToString(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapStringToOb : public lumarc::mfc::MapBase<CString, LPCTSTR, CObject *, CObject *> {
    DECLARE_SERIAL(CMapStringToOb)
public:
    explicit CMapStringToOb(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapStringToPtr : public lumarc::mfc::MapBase<CString, LPCTSTR, void *, void *> {
    DECLARE_DYNAMIC(CMapStringToPtr)
public:
    explicit CMapStringToPtr(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapPtrToPtr : public lumarc::mfc::MapBase<void *, void *, void *, void *> {
    DECLARE_DYNAMIC(CMapPtrToPtr)
public:
    explicit CMapPtrToPtr(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapPtrToWord : public lumarc::mfc::MapBase<void *, void *, WORD, WORD> {
    DECLARE_DYNAMIC(CMapPtrToWord)
public:
    explicit CMapPtrToWord(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapWordToPtr : public lumarc::mfc::MapBase<WORD, WORD, void *, void *> {
    DECLARE_DYNAMIC(CMapWordToPtr)
public:
    explicit CMapWordToPtr(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};

class CMapWordToOb : public lumarc::mfc::MapBase<WORD, WORD, CObject *, CObject *> {
    DECLARE_SERIAL(CMapWordToOb)
public:
    explicit CMapWordToOb(INT_PTR blockSize = 10) : MapBase(blockSize) {}
};
