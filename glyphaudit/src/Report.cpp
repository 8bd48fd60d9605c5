// glyphaudit's reports: the element tree that the analysis fills finding by finding, and its two
// writers, the indented text report and the XML document.
#include "RepairUtil.h"

#include "DottedNames.h"
#include "Messages.h"

#include <AdMessageUtil.h>
#include <AdNumberText.h>
#include <AdSchema.h>
#include <AdStringList.h>
#include <AdStringUtil.h>
#include <OXmlStream.h>
#include <lmstreams.h>
#include <wincrt.h>

#include <cstdlib>
#include <cwctype>
#include <string>

namespace {

// Collects findings in an element tree and writes it out at the end. AddToReportTree finds or adds
// one level after the other: Database, Table, Row with its Keylist, Column, and a char element for
// each bad character. WriteReport then sends the tree whole to the XML stream or walks it for the
// indented text. Both forms go to m_outputFileName, whose stream is opened at the first write.
// Rows are found through m_rowsByKeys and the identity text, not through the keys shown in the
// report.
const wchar_t szTagKeyList[] = L"Keylist";

void SetAttr(XmlElement *element, const wchar_t *name, const CString &value) {
    element->SetAttribute(name, value, 1);
}

XmlElement *RUFindSubElement(XmlElement *parent, const wchar_t *name, const wchar_t *attribute,
                             const CString &value) {
    for (int i = 0; i < parent->GetNumberofSubElements(); ++i) {
        XmlElement *child = parent->GetSubElement(i);
        if (child->GetName() == name && AdIsEqual(child->GetAttributeByName(attribute), value))
            return child;
    }
    return nullptr;
}

XmlElement *RUFindOrAddSubElement(XmlElement *parent, const wchar_t *name, const wchar_t *attribute,
                                  const CString &value) {
    XmlElement *found = RUFindSubElement(parent, name, attribute, value);
    if (found)
        return found;
    XmlElement *added = parent->AddSubElement(name);
    SetAttr(added, attribute, value);
    return added;
}

bool RUSortKeysRequested() {
    static const bool requested = [] {
        const wchar_t *value = _wgetenv(L"MK_TEST_SORT_VALIDATE_TABLE_ROWS");
        return value && AdIsEqualNoCase(value, L"yes");
    }();
    return requested;
}

void RUAddKey(XmlElement *keylist, const CString &name, const CString &value) {
    XmlElement *key = keylist->AddSubElement(L"Key");
    SetAttr(key, L"name", name);
    SetAttr(key, L"value", value);
}

void RUAddKeylist(XmlElement *row, const RUKeyMap &keys) {
    XmlElement *keylist = row->AddSubElement(szTagKeyList);
    if (RUSortKeysRequested()) {
        CStringArray names;
        for (const auto &key : keys)
            names.Add(key.first);
        AdSortStrings(names, 1, 1, 1);
        for (INT_PTR i = 0; i < names.GetSize(); ++i) {
            const CString *value = nullptr;
            // The loop does not stop at a match, so the last entry of a name gives the value.
            for (const auto &key : keys)
                if (key.first == names[i])
                    value = &key.second;
            if (!value)
                RU_UNREACHED(L"keyMap.Lookup(keyName, keyValue)");
            RUAddKey(keylist, names[i], *value);
        }
    } else {
        for (const auto &key : keys)
            RUAddKey(keylist, key.first, key.second);
    }
}

XmlElement *RUFindOrAddRow(XmlElement *table, const wchar_t *name, const RUKeyMap &keys,
                           const std::wstring &identity,
                           std::map<std::wstring, XmlElement *> &rowsByKeys) {
    // operator[] puts a null pointer in for an unknown identity, and as row is a reference to that
    // slot, the assignment below also records the new row. The keys are written only then, so
    // later findings of the row add none.
    XmlElement *&row = rowsByKeys[identity];
    if (!row) {
        row = table->AddSubElement(name);
        RUAddKeylist(row, keys);
    }
    return row;
}

// Cuts an entry by position: 7 characters are skipped, the position runs to the next space, 3 more
// are skipped, then come symbol and code. With # for skipped characters, "#######12 ###é'
// (U+00e9)" gives "12", "é" and "U+00e9". A missing mark throws.
void RUParseBadChar(const CString &entry, CString &position, CString &symbol, CString &code) {
    CString rest = entry.Mid(7);
    int curBrk = rest.Find(L' ');
    RU_CHECK_TEXT(curBrk != -1, L"curBrk != -1");
    position = rest.Left(curBrk);
    rest = rest.Mid(curBrk + 1).Mid(3);
    // Searching for the quote together with " (U+" keeps a bad character that is itself a quote:
    // in "'' (U+0027)" the match is at 1 and the symbol is "'".
    curBrk = rest.Find(L"' (U+");
    RU_CHECK_TEXT(curBrk != -1, L"curBrk != -1");
    symbol = rest.Left(curBrk);
    rest = rest.Mid(curBrk + 3);
    curBrk = rest.Find(L')');
    RU_CHECK_TEXT(curBrk != -1, L"curBrk != -1");
    code = rest.Left(curBrk);
}

void RUAddBadChars(XmlElement *column, const CString &badChars) {
    CStringArray pieces;
    // A closing ", " adds no piece; an empty one would fail the checks of RUParseBadChar. A comma
    // as the bad character does not split its entry, since a quote and not a blank follows it.
    RUSplitString(badChars, L", ", pieces);
    for (INT_PTR i = 0; i < pieces.GetSize(); ++i) {
        CString position, symbol, code;
        RUParseBadChar(pieces[i], position, symbol, code);
        XmlElement *newBadCharElem = RUFindSubElement(column, L"char", L"pos", position);
        // A position may occur once in a column, so adding the same finding twice throws.
        RU_CHECK_TEXT(newBadCharElem == nullptr, L"newBadCharElem == 0");
        newBadCharElem = column->AddSubElement(L"char");
        SetAttr(newBadCharElem, L"pos", position);
        SetAttr(newBadCharElem, L"symbol", symbol);
        SetAttr(newBadCharElem, L"unicode", code);
    }
}

} // namespace

// Gives the text that keys the per-table row map. A row with key ID and value 12 becomes
// "2:ID2:12"; one without key columns at row 5 becomes "#5", which cannot clash, as keyed texts
// start with a digit.
std::wstring RURowIdentity(const PdRowColumnDesc &finding) {
    if (finding.m_KeyColumnNames.GetSize() == 0)
        return L"#" + std::to_wstring(finding.m_RowNumber);
    // Each name and value is written with its length in front, so no two different keys give
    // one text whatever the values hold; names count without case, as the store's do.
    std::wstring identity;
    auto add = [&identity](const CString &text) {
        identity += std::to_wstring(text.GetLength()) + L':' + text.GetString();
    };
    for (INT_PTR k = 0; k < finding.m_KeyColumnNames.GetSize(); ++k) {
        add(RUToUpper(finding.m_KeyColumnNames[k]));
        // A name without a value counts as having an empty one, written "0:".
        add(k < finding.m_KeyValues.GetSize() ? finding.m_KeyValues[k] : CString());
    }
    return identity;
}

// Adds one finding, creating levels as needed. m_currentRowIdentity must be set for this finding
// beforehand, as it decides which row of the table is used; keys only label a new row.
void RepairUtil::AddToReportTree(const CString &table, const RUKeyMap &keys, const CString &site,
                                 AdSchemaRev *schemaRev, const CString &state,
                                 const CString &column, const CString &objectKey,
                                 const CString &recordId, const CString &badChars) {
    if (!m_xmlRoot) {
        m_xmlRoot = new XmlElement(L"Database");
        SetAttr(m_xmlRoot.get(), L"name", m_dbName);
        SetAttr(m_xmlRoot.get(), L"dbset", m_dbSetName);
        SetAttr(m_xmlRoot.get(), L"format", L"1");
        SetAttr(m_xmlRoot.get(), L"codepage", AdStr(static_cast<unsigned long>(m_codePage)));
    }
    XmlElement *tableElement = RUFindOrAddSubElement(m_xmlRoot.get(), L"Table", L"name", table);
    XmlElement *row = RUFindOrAddRow(tableElement, L"Row", keys, m_currentRowIdentity,
                                     m_rowsByKeys[tableElement]);
    // Empty or null arguments leave the row's attributes alone, so what an earlier finding of the
    // same row set stays.
    if (schemaRev) {
        SetAttr(row, L"schema", schemaRev->GetSchema()->GetName());
        SetAttr(row, L"rev", AdStr(schemaRev->GetRev()));
    }
    if (!site.IsEmpty())
        SetAttr(row, L"mastership", site);
    if (!state.IsEmpty())
        SetAttr(row, L"state", state);
    if (!recordId.IsEmpty())
        SetAttr(row, L"recordid", recordId);
    XmlElement *columnElement = RUFindOrAddSubElement(row, L"Column", L"name", column);
    if (!objectKey.IsEmpty()) {
        // Splits at the last dot: "Rec.Field1.FIELD" gives type "FIELD" and path "Rec.Field1". A
        // key without a dot throws.
        RUObjectDesc desc(objectKey);
        SetAttr(columnElement, L"lmtype", desc.GetObjectType());
        SetAttr(columnElement, L"lmpath", desc.GetObjectName());
    }
    RUAddBadChars(columnElement, badChars);
}

int RepairUtil::CreateRightStream(lmofstream *&stream, const wchar_t *fileName) {
    // Created exclusively: an existing file or a link in its place is refused by the open itself.
    auto *created = new lmofstream(fileName, LM_OFSTREAM_CREATE_NEW);
    if (!created->is_open()) {
        delete created;
        RUPrint(28013, {{L"_ARG1_", fileName}});
        return 1;
    }
    // Handed over only after a good open, so the member stays null on failure.
    stream = created;
    return 0;
}

int RepairUtil::CreateRightStream(OXmlStream *&stream, const wchar_t *fileName) {
    auto *created = new OXmlStream(fileName, -1, 1, OXmlStream::kCreateNew);
    if (!created->is_open()) {
        delete created;
        RUPrint(28013, {{L"_ARG1_", fileName}});
        return 1;
    }
    stream = created;
    return 0;
}

lmofstream &RepairUtil::GetReportStream() {
    if (!m_reportStream)
        CreateRightStream(m_reportStream, m_outputFileName);
    // CreateRightStream reports a failed open by message and return value; this check turns it
    // into an exception before the null pointer is used.
    RU_CHECK_TEXT(m_reportStream != nullptr, L"m_reportStream != 0");
    return *m_reportStream;
}

OXmlStream &RepairUtil::GetXmlReportStream() {
    if (!m_xmlReportStream) {
        RU_CHECK_TEXT(CreateRightStream(m_xmlReportStream, m_outputFileName) == 0,
                      L"CreateRightStream(m_xmlReportStream, m_outputFileName) == 0");
        RU_CHECK_TEXT(m_xmlReportStream != nullptr, L"m_xmlReportStream != 0");
        m_xmlReportStream->DoXmlSafeCC(0);
    }
    return *m_xmlReportStream;
}

// Rebuilds the whole prefix from the level, four blanks each: rows of the report stand at level 1,
// their details and columns at 2 and characters at 3, which is 12 blanks.
void RepairUtil::UpdateIndentString() {
    m_indentString.Empty();
    for (int i = 0; i < m_indentLevel; ++i)
        m_indentString += L"    ";
}

void RepairUtil::Indent() {
    ++m_indentLevel;
    UpdateIndentString();
}

void RepairUtil::Unindent() {
    if (m_indentLevel > 0)
        --m_indentLevel;
    UpdateIndentString();
}

void RepairUtil::ResetIndent() {
    m_indentLevel = 0;
    UpdateIndentString();
}

// Adds no line break, since the texts bring their own.
void RepairUtil::WriteLine(const CString &text) { GetReportStream() << m_indentString << text; }

// Without a root no finding was added, and returning here means no report file is created. The XML
// form is the tree itself in one write; the text form walks it table by table.
void RepairUtil::WriteReport() {
    if (!m_xmlRoot)
        return;
    if (m_xmlOutput) {
        GetXmlReportStream() << *m_xmlRoot;
        return;
    }
    ResetIndent();
    if (m_xmlRoot->GetNumberofSubElements() > 0)
        GetReportStream() << RUMessageText(
            28027, {{L"_ARG1_", AdStr(static_cast<unsigned long>(m_codePage))}});
    for (int i = 0; i < m_xmlRoot->GetNumberofSubElements(); ++i) {
        XmlElement *table = m_xmlRoot->GetSubElement(i);
        if (table->GetName() == L"Table")
            WriteTableText(table);
    }
    ResetIndent();
    GetReportStream().flush();
}

void RepairUtil::WriteTableText(XmlElement *table) {
    GetReportStream() << RUMessageText(28049, {{L"_TBLNAME_", table->GetAttributeByName(L"name")}});
    Indent();
    // Shared by the table's rows, so that their keys are printed in one order.
    CStringArray keyNames;
    for (int i = 0; i < table->GetNumberofSubElements(); ++i) {
        XmlElement *row = table->GetSubElement(i);
        if (row->GetName() == L"Row")
            WriteRowText(row, keyNames);
    }
    Unindent();
}

void RepairUtil::WriteRowText(XmlElement *row, CStringArray &keyNames) {
    XmlElement *keyElem = row->GetSubElement(szTagKeyList);
    RU_CHECK_TEXT(keyElem != nullptr, L"keyElem!= 0");
    // The first row with keys fixes the names and their sorted order for the table; later rows
    // find the list filled and reuse it.
    if (keyNames.IsEmpty() && keyElem->GetNumberofSubElements() > 0) {
        for (int i = 0; i < keyElem->GetNumberofSubElements(); ++i)
            keyNames.Add(keyElem->GetSubElement(i)->GetAttributeByName(L"name"));
        AdSortStrings(keyNames, 1, 1, 1);
    }
    CString keyText;
    for (INT_PTR n = 0; n < keyNames.GetSize(); ++n) {
        for (int i = 0; i < keyElem->GetNumberofSubElements(); ++i) {
            XmlElement *key = keyElem->GetSubElement(i);
            if (AdIsEqual(key->GetAttributeByName(L"name"), keyNames[n]))
                keyText += RUCoreMessageText(
                    28029,
                    {{L"_KEY_", keyNames[n]}, {L"_VALUE_", key->GetAttributeByName(L"value")}}, 0,
                    __LINE__);
        }
    }
    WriteLine(RUMessageText(28045, {{L"_UNIQUEKEYS_", keyText}}));
    Indent();
    CString schema = row->GetAttributeByName(L"schema");
    // rev is set together with schema, so one test covers both.
    if (!schema.IsEmpty())
        WriteLine(RUMessageText(
            28043, {{L"_SCHEMA_", schema}, {L"_REV_", row->GetAttributeByName(L"rev")}}));
    CString site = row->GetAttributeByName(L"mastership");
    if (!site.IsEmpty())
        WriteLine(RUMessageText(28048, {{L"_SITE_", site}}));
    CString state = row->GetAttributeByName(L"state");
    if (!state.IsEmpty())
        WriteLine(RUMessageText(28031, {{L"_STATE_", state}}));
    CString recordId = row->GetAttributeByName(L"recordid");
    if (!recordId.IsEmpty())
        WriteLine(RUMessageText(28102, {{L"_RECID_", recordId}}));
    for (int i = 0; i < row->GetNumberofSubElements(); ++i) {
        XmlElement *child = row->GetSubElement(i);
        // The key list is already printed on the row's own line; what else a row holds are its
        // columns.
        if (child != keyElem)
            WriteColumnText(child);
    }
    Unindent();
}

void RepairUtil::WriteColumnText(XmlElement *column) {
    CString path = column->GetAttributeByName(L"lmpath");
    // An empty path means that AddToReportTree got no object key, and then lmtype is missing as
    // well.
    if (path.IsEmpty())
        WriteLine(RUMessageText(28046, {{L"_COLNAME_", column->GetAttributeByName(L"name")}}));
    else
        WriteLine(RUMessageText(28047, {{L"_COLNAME_", column->GetAttributeByName(L"name")},
                                        {L"_LMTYPE_", column->GetAttributeByName(L"lmtype")},
                                        {L"_LMPATH_", path}}));
    Indent();
    for (int i = 0; i < column->GetNumberofSubElements(); ++i) {
        XmlElement *c = column->GetSubElement(i);
        WriteLine(RUMessageText(28028, {{L"_POS_", c->GetAttributeByName(L"pos")},
                                        {L"_SYMBOL_", c->GetAttributeByName(L"symbol")},
                                        {L"_UNICODE_", c->GetAttributeByName(L"unicode")}}));
    }
    Unindent();
}
