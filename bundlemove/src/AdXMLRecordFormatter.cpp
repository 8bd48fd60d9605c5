// The record writer: sub-query set-up, page building and the cutting of split pages.
#include "AdXMLRecordFormatter.h"

#include "AdXMLBucketParser.h"
#include "TransportFailure.h"
#include "TransportNamespaces.h"
#include "XmlText.h"

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdQueryFunctions.h>
#include <AdSets.h>
#include <AdStringList.h>
#include <AdStringUtil.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMLSSerializer.hpp>

using namespace lumarc::transport;
XERCES_CPP_NAMESPACE_USE

namespace {

constexpr wchar_t kSource[] = L"adxmlrecordformatter";
constexpr wchar_t kClass[] = L"AdXMLRecordFormatter";

// The parts of one history entry, in the order the platform joins them.
const wchar_t *const kHistoryParts[] = {L"history_id",  L"action_timestamp", L"user_name",
                                        L"action_name", L"old_state",        L"new_state"};

bool AllowedInXml(unsigned int c) {
    return c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

struct WriterHold {
    DOMLSSerializer *writer;
    ~WriterHold() {
        if (writer)
            writer->release();
    }
};

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"" #cond, kSource, __LINE__);                 \
    } while (0)

} // namespace

bool AdXMLRecordFormatter::NeedsEscape(const CString &text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        if (!AllowedInXml(static_cast<unsigned int>(text[i])))
            return true;
    }
    return false;
}

CString AdXMLRecordFormatter::Escape(const CString &text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        unsigned int c = static_cast<unsigned int>(text[i]);
        if (c == L'\\') {
            out += L"\\\\";
        } else if (!AllowedInXml(c)) {
            CString code;
            code.Format(L"\\u{%X}", c);
            out += code;
        } else {
            out += static_cast<wchar_t>(c);
        }
    }
    return out;
}

CString AdXMLRecordFormatter::Unescape(const CString &text) {
    CString out;
    for (int i = 0; i < text.GetLength(); ++i) {
        wchar_t c = text[i];
        if (c == L'\\' && i + 1 < text.GetLength() && text[i + 1] == L'\\') {
            out += L'\\';
            ++i;
        } else if (c == L'\\' && i + 2 < text.GetLength() && text[i + 1] == L'u' &&
                   text[i + 2] == L'{') {
            int close = text.Find(L'}', i + 3);
            if (close < 0) {
                out += c;
                continue;
            }
            out += static_cast<wchar_t>(wcstoul(text.Mid(i + 3, close - i - 3), nullptr, 16));
            i = close;
        } else {
            out += c;
        }
    }
    return out;
}

AdXMLRecordFormatter::AdXMLRecordFormatter(AdSessionPtr session) : m_session(session) {
    m_prefix = kRecordPrefix;
    m_namespaceUri = kRecordNamespaceUri;
}

AdXMLRecordFormatter::~AdXMLRecordFormatter() {
    m_session = nullptr;
    m_subQueries.clear();
    m_resultSet = nullptr;
}

AdXMLRecordFormatter::SubQuery *AdXMLRecordFormatter::FindSubQuery(const CString &typeName) {
    for (SubQuery &sub : m_subQueries) {
        if (!sub.columnForm && AdIsEqual(sub.query->GetPrimaryEntity()->GetName(), typeName))
            return &sub;
    }
    return nullptr;
}

void AdXMLRecordFormatter::AddSubQuery(AdEntityDef *type, AdFieldPath *column,
                                       const wchar_t *filterPath, AdFieldType_t fieldType,
                                       const CString &tag, bool columnForm) {
    AdQueryDefPtr sub = BuildQueryDef(m_session, type, 0);
    CHECK(0 != sub);
    if (column)
        sub->BuildField(column)->SetFieldPath(column);
    sub->BuildFilter(nullptr, type->GetFieldPath(filterPath, 0), AD_COMP_OP_EQ, nullptr, 0);
    m_subQueries.push_back({sub, fieldType, tag, columnForm, AdResultSetPtr()});
}

void AdXMLRecordFormatter::FormatRecord(AdResultSetPtr resultSet) {
    CHECK(resultSet != 0);
    m_resultSet = resultSet;
    AdQueryDefPtr query = resultSet->GetQueryDef();
    AdEntityDef *primary = resultSet->GetPrimaryEntity();
    const CString dbidName = primary->GetDbIdFieldDef()->GetName();
    for (int position = query->GetFieldCount(); position >= 1; --position) {
        AdQueryFieldDef *field = query->GetField(position);
        if (!field || !field->GetFieldPath())
            continue;
        AdFieldPath *path = field->GetFieldPath();
        AdFieldDef *last = path->GetFieldDef();
        const AdFieldType_t type = field->GetFieldType();
        if (type == AD_FIELD_REFERENCE_LIST) {
            AddSubQuery(primary, path, dbidName, type, path->GetName(), false);
            query->RemoveField(position);
        } else if (type == AD_FIELD_ATTACHMENTS || type == AD_FIELD_HISTORY) {
            AdEntityDef *referenced = last ? last->LookupReferenceEntityDef() : nullptr;
            if (!referenced) {
                AddSubQuery(primary, path, dbidName, type, path->GetName(), true);
            } else if (SubQuery *found = FindSubQuery(referenced->GetName())) {
                AdFieldDefSetPtr keys = referenced->GetUniqueKeyFieldDefs();
                for (int k = 0; k < keys->GetLength(); ++k) {
                    CString key = keys->GetItem(k)->GetName();
                    if (!IsFieldExist(key, found->query))
                        found->query->BuildField(referenced->GetFieldPath(key, 0));
                }
            } else {
                AddSubQuery(referenced, nullptr, L"entity_dbid", type, path->GetName(), false);
                AdFieldDefSetPtr keys = referenced->GetUniqueKeyFieldDefs();
                for (int k = 0; k < keys->GetLength(); ++k)
                    m_subQueries.back().query->BuildField(
                        referenced->GetFieldPath(keys->GetItem(k)->GetName(), 0));
            }
            query->RemoveField(position);
        } else if (type == AD_FIELD_DBID) {
            m_dbIdColumn = 1;
        } else if (type != AD_FIELD_DISPLAY_ID && last) {
            AdEntityDef *owner = last->GetEntityDef();
            if (owner && owner != primary) {
                AdFieldDef *holder = primary->LookupFieldDef(owner->GetName());
                if (holder && (holder->GetFieldType() == AD_FIELD_HISTORY ||
                               holder->GetFieldType() == AD_FIELD_ATTACHMENTS)) {
                    AdFieldPath *inner = owner->GetFieldPath(last->GetName(), 0);
                    if (SubQuery *found = FindSubQuery(owner->GetName())) {
                        if (!IsFieldExist(inner->GetName(), found->query))
                            found->query->BuildField(inner);
                    } else {
                        AddSubQuery(owner, inner, L"entity_dbid", holder->GetFieldType(),
                                    owner->GetName(), false);
                    }
                    query->RemoveField(position);
                }
            }
        }
    }
    if (!m_dbIdColumn)
        query->BuildField(primary->GetFieldPath(dbidName, 0));
    resultSet->SetOption(1);
    resultSet->Execute();
    int status = AD_ROW_NONE;
    resultSet->MoveFirst(status);
    m_hasNext = status == AD_ROW_OK || status == AD_ROW_DELETED ? 1 : 0;
}

void AdXMLRecordFormatter::SetText(DOMElement *element, const CString &text) {
    if (NeedsEscape(text)) {
        element->setAttribute(XStr(kEscapedAttribute), XStr(L"1"));
        element->setTextContent(XStr(Escape(text)));
    } else {
        element->setTextContent(XStr(text));
    }
}

void AdXMLRecordFormatter::WriteSubQuery(SubQuery &sub, const CString &dbid, DOMElement *fields) {
    AdFilterNode *top = sub.query->GetTopFilterNode();
    CHECK(0 != top);
    CHECK(0 == top->NumChildren());
    auto *filter = static_cast<AdFieldFilter *>(top);
    filter->ClearValues();
    filter->AddValue(dbid);
    if (sub.rows == nullptr) {
        sub.rows = BuildResultSet(m_session, sub.query);
        sub.rows->SetOption(1);
    }
    AdResultSetPtr rows = sub.rows;
    rows->Execute();
    int status = AD_ROW_NONE;
    rows->MoveFirst(status);
    const long columns = rows->GetColumnCount();
    DOMElement *element = m_pDocument->createElement(XStr(sub.tag));
    for (; status == AD_ROW_OK || status == AD_ROW_DELETED; rows->MoveNext(status)) {
        if (sub.columnForm) {
            CString whole;
            rows->GetColumnText(1, whole, 0);
            CStringArray lines;
            AdSplitTextIntoLines(whole, lines);
            for (int l = 0; l < lines.GetSize(); ++l) {
                if (lines[l].IsEmpty())
                    continue;
                if (sub.type == AD_FIELD_ATTACHMENTS) {
                    DOMElement *item = m_pDocument->createElement(XStr(L"inline"));
                    if (NeedsEscape(lines[l]))
                        item->setAttribute(XStr(kEscapedAttribute), XStr(L"1"));
                    item->setAttribute(XStr(L"filename"),
                                       XStr(NeedsEscape(lines[l]) ? Escape(lines[l]) : lines[l]));
                    element->appendChild(item);
                } else {
                    DOMElement *event = m_pDocument->createElement(XStr(L"event"));
                    CStringArray parts;
                    AdSplitString(lines[l], L"\t", parts);
                    for (int p = 0; p < parts.GetSize() && p < 6; ++p) {
                        DOMElement *part = m_pDocument->createElement(XStr(kHistoryParts[p]));
                        SetText(part, parts[p]);
                        event->appendChild(part);
                    }
                    element->appendChild(event);
                }
            }
            continue;
        }
        if (sub.type == AD_FIELD_REFERENCE_LIST) {
            CString text;
            rows->GetColumnText(columns, text, 0);
            CStringArray lines;
            AdSplitTextIntoLines(text, lines);
            for (int l = 0; l < lines.GetSize(); ++l) {
                if (lines[l].IsEmpty())
                    continue;
                DOMElement *value = m_pDocument->createElement(XStr(L"value"));
                SetText(value, lines[l]);
                element->appendChild(value);
            }
        } else if (sub.type == AD_FIELD_ATTACHMENTS) {
            DOMElement *item = m_pDocument->createElement(XStr(L"inline"));
            for (long c = 1; c <= columns; ++c) {
                AdQueryFieldDef *column = sub.query->GetFieldByResultPosition(c);
                if (!column)
                    continue;
                CString text;
                rows->GetColumnText(c, text, 0);
                if (NeedsEscape(text)) {
                    item->setAttribute(XStr(kEscapedAttribute), XStr(L"1"));
                    text = Escape(text);
                }
                item->setAttribute(XStr(column->GetFieldPath()->GetName()), XStr(text));
            }
            element->appendChild(item);
        } else {
            DOMElement *event = m_pDocument->createElement(XStr(L"event"));
            for (long c = 1; c <= columns; ++c) {
                AdQueryFieldDef *column = sub.query->GetFieldByResultPosition(c);
                if (!column)
                    continue;
                CString text;
                rows->GetColumnText(c, text, 0);
                DOMElement *part =
                    m_pDocument->createElement(XStr(column->GetFieldPath()->GetName()));
                SetText(part, text);
                event->appendChild(part);
            }
            element->appendChild(event);
        }
    }
    fields->appendChild(element);
}

void AdXMLRecordFormatter::FormatDOMTree(unsigned long pageSize) {
    Converting(
        kWriteCategory, kClass, L"FormatRecord", kSource, __LINE__, KeepText::LibraryOnly, [&] {
            AdQueryDefPtr query = m_resultSet->GetQueryDef();
            const CString typeName = m_resultSet->GetPrimaryEntity()->GetName();
            const long columns = m_resultSet->GetColumnCount();
            unsigned long written = 0;
            while (m_hasNext == 1 && written < pageSize) {
                CString dbid;
                DOMElement *record = m_pDocument->createElement(XStr(typeName));
                DOMElement *fields = m_pDocument->createElement(XStr(L"fields"));
                record->appendChild(fields);
                for (long c = 1; c <= columns; ++c) {
                    AdQueryFieldDef *field = query->GetFieldByResultPosition(c);
                    if (!field || !field->GetFieldPath())
                        continue;
                    DOMElement *element =
                        m_pDocument->createElement(XStr(field->GetFieldPath()->GetName()));
                    CString value;
                    m_resultSet->GetColumnText(c, value, 0);
                    if (field->GetFieldType() == AD_FIELD_DBID) {
                        CHECK(AdIsNonEmpty(value));
                        dbid = value;
                        if (m_dbIdColumn) {
                            SetText(element, value);
                            fields->appendChild(element);
                        } else {
                            element->release();
                        }
                        continue;
                    }
                    AdFieldDef *last = field->GetFieldPath()->GetFieldDef();
                    // Only a multi-line text with a choice list is split into lines; a short
                    // text keeps its value as the element's text, as every other type does.
                    const bool choices = last && field->GetFieldType() == AD_FIELD_MULTILINE_TEXT &&
                                         last->IsChoiceListDefined();
                    if (!value.IsEmpty() && choices) {
                        CStringArray lines;
                        AdSplitTextIntoLines(value, lines);
                        for (int l = 0; l < lines.GetSize(); ++l) {
                            if (lines[l].IsEmpty())
                                continue;
                            DOMElement *item = m_pDocument->createElement(XStr(L"value"));
                            SetText(item, lines[l]);
                            element->appendChild(item);
                        }
                    } else if (!value.IsEmpty()) {
                        SetText(element, value);
                    }
                    fields->appendChild(element);
                }
                CHECK(AdIsNonEmpty(dbid));
                for (SubQuery &sub : m_subQueries)
                    WriteSubQuery(sub, dbid, fields);
                m_pRootElement->appendChild(record);
                ++written;
                int status = AD_ROW_NONE;
                m_resultSet->MoveNext(status);
                m_hasNext = status == AD_ROW_OK || status == AD_ROW_DELETED ? 1 : 0;
            }
        });
}

void AdXMLRecordFormatter::CreatePageDocument() {
    ReleaseDocument();
    CreateDocument(L"records");
}

CString AdXMLRecordFormatter::WriteToString(int splitXml, unsigned long pageSize) {
    CHECK(pageSize != 0);
    if (!m_pDocument)
        CreatePageDocument();
    WriterHold hold{GetDOMWriter(L"UTF-16")};
    FormatDOMTree(pageSize);
    CString text = SerializeToString(hold.writer, kClass);
    if (splitXml) {
        if (!m_firstPage) {
            for (int cut = 0; cut < 2; ++cut) {
                int close = text.Find(L'>');
                text = close < 0 ? CString() : text.Mid(close + 2);
            }
        }
        m_firstPage = 0;
        if (HasNext()) {
            CString rootTag = m_prefix.IsEmpty() || m_namespaceUri.IsEmpty()
                                  ? CString(L"records")
                                  : m_prefix + L":records";
            // The line break before the root end tag, the tag and the final line break.
            int cut = 2 + rootTag.GetLength() + 3;
            text = text.Left(text.GetLength() - cut);
        }
    }
    ReleaseDocument();
    return text;
}

void AdXMLRecordFormatter::WriteToFile(const CString &path, unsigned long pageSize) {
    CHECK(pageSize != 0);
    TraceLine(kWriteCategory, 1, kClass, L"WriteToFile", L" output file is: %s", path);
    CreatePageDocument();
    WriterHold hold{GetDOMWriter(L"UTF-8")};
    FormatDOMTree(pageSize);
    SerializeToFile(hold.writer, path, kClass);
    ReleaseDocument();
}
