// The record reader: records of record XML into name/value maps.
#include "AdXMLRecordParser.h"

#include "AdXMLRecordFormatter.h"
#include "TransportFailure.h"
#include "XmlText.h"

#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdStringList.h>
#include <KeMsgException.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMImplementationRegistry.hpp>
#include <xercesc/dom/DOMNamedNodeMap.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include <map>
#include <vector>

using namespace lumarc::transport;
XERCES_CPP_NAMESPACE_USE

namespace {

constexpr wchar_t kRecordParserSource[] = L"adxmlrecordparser";
constexpr wchar_t kRecordParserClass[] = L"AdXMLRecordParser";

// Names how a value in a record map was allocated. The map stores plain CObject pointers, so this
// kind decides the type a value is cast back to before it is deleted.
enum class Kind { Text, References, Attachments, History };

// The condition's own text goes into the exception, and the line number is that of the place that
// uses the macro. The do/while wrapper makes it one statement, so it can stand in an if without
// braces.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"" #cond, kRecordParserSource, __LINE__);     \
    } while (0)

bool Escaped(const DOMElement *element) {
    return Attribute(element, AdXMLRecordFormatter::kEscapedAttribute) == L"1";
}

// An element's text, with the escapes of characters XML cannot carry turned back.
CString ValueOf(const DOMElement *element) {
    CString text = TextOf(element);
    // The escapes are undone only when the element carries the mark. Text without it is returned
    // as it stands, even if part of it happens to look like an escape.
    return Escaped(element) ? AdXMLRecordFormatter::Unescape(text) : text;
}

// Collects the direct child elements in document order, leaving out the whitespace text and
// comments between them. The pointers still belong to the document, so the vector must not outlive
// it.
std::vector<DOMElement *> ChildElements(const DOMNode *parent) {
    std::vector<DOMElement *> out;
    for (DOMNode *child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE)
            out.push_back(static_cast<DOMElement *>(child));
    }
    return out;
}

// CPtrList does not own what its pointers refer to, so the maps have to be deleted before the
// list. GetNext moves the position on before the map it returned is deleted.
void FreeHistory(CPtrList *list) {
    for (POSITION at = list->GetHeadPosition(); at;)
        delete static_cast<CMapStringToString *>(list->GetNext(at));
    delete list;
}

// Frees a list built by GetAttachmentList. The type passed here must be the one the list was built
// with, because the field lookup tells a nested history list from a plain string. With a null type
// the values are all taken as strings, which fits: without a type the reader enters attributes
// alone.
void FreeAttachments(CPtrList *list, AdEntityDef *attachmentType) {
    for (POSITION at = list->GetHeadPosition(); at;) {
        auto *map = static_cast<CMapStringToOb *>(list->GetNext(at));
        for (POSITION it = map->GetStartPosition(); it;) {
            CString key;
            CObject *value = nullptr;
            map->GetNextAssoc(it, key, value);
            AdFieldDef *field = attachmentType ? attachmentType->LookupFieldDef(key) : nullptr;
            if (field && field->GetFieldType() == AD_FIELD_HISTORY)
                FreeHistory(reinterpret_cast<CPtrList *>(value));
            else
                delete reinterpret_cast<CString *>(value);
        }
        delete map;
    }
    delete list;
}

// Deletes a value as the type it was created with. A CString is not a CObject, so deleting through
// the stored pointer itself would be undefined behaviour. The field matters for attachments alone,
// where it leads to the attachment type.
void FreeValue(CObject *value, Kind kind, AdFieldDef *field) {
    switch (kind) {
    case Kind::Text:
        delete reinterpret_cast<CString *>(value);
        break;
    case Kind::References: {
        auto *list = reinterpret_cast<CPtrList *>(value);
        for (POSITION at = list->GetHeadPosition(); at;)
            delete static_cast<CString *>(list->GetNext(at));
        delete list;
        break;
    }
    case Kind::Attachments:
        FreeAttachments(reinterpret_cast<CPtrList *>(value),
                        field ? field->LookupReferenceEntityDef() : nullptr);
        break;
    case Kind::History:
        FreeHistory(reinterpret_cast<CPtrList *>(value));
        break;
    }
}

// Must stay in step with the branches of GetRecordMap: a field type that gets its own container
// there needs its own kind here, or the value is deleted as a CString. A null field means text, as
// for the record's attributes, which are entered without a field.
Kind KindOf(AdFieldDef *field) {
    if (!field)
        return Kind::Text;
    switch (field->GetFieldType()) {
    case AD_FIELD_REFERENCE_LIST:
        return Kind::References;
    case AD_FIELD_ATTACHMENTS:
        return Kind::Attachments;
    case AD_FIELD_HISTORY:
        return Kind::History;
    default:
        return Kind::Text;
    }
}

} // namespace

AdXMLRecordParser::AdXMLRecordParser(AdSessionPtr session) : m_session(session) {}

AdXMLRecordParser::~AdXMLRecordParser() { m_session = nullptr; }

// The node list belongs to the parsed document and is valid only as long as that document is.
// Without a root element it is null, which NextRecord treats as no records.
void AdXMLRecordParser::TakeRecordNodes() {
    m_pRecordNodes = m_pRootElement ? m_pRootElement->getChildNodes() : nullptr;
}

// A Xerces document is given back through release(), not delete, so the unique_ptr that holds the
// kept record needs this deleter.
void AdXMLRecordParser::ReleaseDocument::operator()(DOMDocument *document) const {
    document->release();
}

// Copies the current record into a small document of its own, so that it no longer depends on the
// parsed one. Nothing is done when there is no current record or when it already lives in the kept
// document, as after two inputs in a row without a NextRecord between them.
void AdXMLRecordParser::KeepCurrentRecord() {
    if (!m_pNextRecordElement || m_pNextRecordElement->getOwnerDocument() == m_keptRecord.get())
        return;
    Converting(kReadCategory, kRecordParserClass, L"KeepCurrentRecord", kRecordParserSource,
               __LINE__, KeepText::LibraryOnly, [&] {
                   DOMImplementation *core =
                       DOMImplementationRegistry::getDOMImplementation(XStr(L"Core"));
                   CHECK(0 != core);
                   std::unique_ptr<DOMDocument, ReleaseDocument> kept(core->createDocument());
                   // A node cannot be appended to a document other than its owner, so it is
                   // imported first; true takes the whole subtree along.
                   DOMNode *copy = kept->importNode(m_pNextRecordElement, true);
                   kept->appendChild(copy);
                   // The members change only after the copy is complete. If a step before this
                   // throws, the new document is released and the current record stays as it was.
                   // Moving the unique_ptr does not move the document, so the pointer to the copy
                   // remains valid.
                   m_pNextRecordElement = copy;
                   m_keptRecord = std::move(kept);
               });
}

void AdXMLRecordParser::SetInputData(const wchar_t *text) {
    // The current record stays current; the record nodes of an earlier document go with it,
    // also when this parse fails.
    KeepCurrentRecord();
    m_pRecordNodes = nullptr;
    AdXMLParser::SetInputData(text);
    TakeRecordNodes();
}

void AdXMLRecordParser::SetInputFile(const CString &path) {
    TraceLine(kReadCategory, 1, kRecordParserClass, L"SetInputFile", L"input file is: %s", path);
    KeepCurrentRecord();
    // Cleared before the parse, as in SetInputData: if parsing throws, TakeRecordNodes is not
    // reached, and NextRecord finds a null list and returns 0.
    m_pRecordNodes = nullptr;
    AdXMLParser::SetInputFile(path);
    TakeRecordNodes();
}

// Moves to the next element child of the root and returns 1, or 0 when none is left; the last
// record found then stays current. The position is advanced before it is tested, so the search
// resumes after the previous hit. With children text, record, text, record, a hit at 1 is followed
// by one at 3, and the next call reaches 4, the length, and returns 0.
int AdXMLRecordParser::NextRecord() {
    m_found = 0;
    if (!m_pRecordNodes || m_pRecordNodes->getLength() == 0)
        return 0;
    for (++m_position; m_position < m_pRecordNodes->getLength(); ++m_position) {
        DOMNode *node = m_pRecordNodes->item(m_position);
        if (node->getNodeType() == DOMNode::ELEMENT_NODE) {
            m_pNextRecordElement = node;
            // Released only after the current element has been pointed at the new node, since
            // until then it may lie in the kept document.
            m_keptRecord.reset();
            m_found = 1;
            return 1;
        }
    }
    // Holds the position at the end, so that further calls step past it and return 0 again.
    m_position = m_pRecordNodes->getLength();
    return 0;
}

// The record element's local name is the name of its record type. A record must be current, so
// NextRecord has to have returned 1 before.
AdEntityDef *AdXMLRecordParser::GetEntityDef() {
    CHECK(0 != m_pNextRecordElement);
    return GetEntityDefOrFamily(m_session, LocalName(m_pNextRecordElement));
}

// Takes one string from each child element, whatever its name, in document order. An element
// without children gives an empty list, not null. The caller owns the list and its strings;
// FreeValue frees them as Kind::References.
CPtrList *AdXMLRecordParser::GetReferenceList(DOMElement *element) {
    return Converting(kReadCategory, kRecordParserClass, L"GetReferenceList", kRecordParserSource,
                      __LINE__, KeepText::LibraryOnly, [&] {
                          // The 10 is the block size in which the list allocates its nodes, not a
                          // limit on its length.
                          auto *list = new CPtrList(10);
                          for (DOMElement *child : ChildElements(element))
                              list->AddTail(new CString(ValueOf(child)));
                          return list;
                      });
}

// Builds one map per child element, keyed by the local names of that child's own children. The
// strings are held by value, so when a part occurs twice the later text simply replaces the
// earlier. The caller frees the result with FreeHistory.
CPtrList *AdXMLRecordParser::GetHistoryList(DOMElement *element) {
    return Converting(kReadCategory, kRecordParserClass, L"GetHistoryList", kRecordParserSource,
                      __LINE__, KeepText::LibraryOnly, [&] {
                          auto *list = new CPtrList(10);
                          for (DOMElement *event : ChildElements(element)) {
                              auto *map = new CMapStringToString(10);
                              list->AddTail(map);
                              for (DOMElement *part : ChildElements(event))
                                  map->SetAt(LocalName(part), ValueOf(part));
                          }
                          return list;
                      });
}

CPtrList *AdXMLRecordParser::GetAttachmentList(AdEntityDef *entityDef, DOMElement *element) {
    return Converting(
        kReadCategory, kRecordParserClass, L"GetAttachmentList", kRecordParserSource, __LINE__,
        KeepText::LibraryOnly, [&] {
            auto *list = new CPtrList(10);
            try {
                for (DOMElement *item : ChildElements(element)) {
                    auto *map = new CMapStringToOb(10);
                    // The map joins the list before it is filled, so the catch block below also
                    // frees a half-filled one.
                    list->AddTail(map);
                    // An attribute cannot carry a mark of its own, so the mark on the item covers
                    // all its attributes. Child elements are marked separately, which ValueOf
                    // checks.
                    const bool escaped = Escaped(item);
                    DOMNamedNodeMap *attributes = item->getAttributes();
                    for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                        DOMNode *attribute = attributes->item(i);
                        CString name = LocalName(attribute);
                        // The mark describes how the other attributes are written and is not a
                        // value of the attachment.
                        if (name == AdXMLRecordFormatter::kEscapedAttribute)
                            continue;
                        CString value = WStr(attribute->getNodeValue());
                        if (escaped)
                            value = AdXMLRecordFormatter::Unescape(value);
                        // SetAt would overwrite the stored pointer without freeing what it refers
                        // to. At this stage the map holds attribute texts alone, so an earlier
                        // value can be deleted as a CString.
                        CObject *old = nullptr;
                        if (map->Lookup(name, old))
                            delete reinterpret_cast<CString *>(old);
                        map->SetAt(name, reinterpret_cast<CObject *>(new CString(value)));
                    }
                    // The platform may keep attachments without a record type of their own:
                    // then an attachment is its attributes alone.
                    if (!entityDef)
                        continue;
                    for (DOMElement *child : ChildElements(item)) {
                        CString name = LocalName(child);
                        AdFieldDef *field = entityDef->LookupFieldDef(name);
                        // Without a definition there is no field type to choose between a history
                        // list and a text, so the child is skipped.
                        if (!field)
                            continue;
                        CObject *old = nullptr;
                        if (map->Lookup(name, old))
                            delete reinterpret_cast<CString *>(old);
                        if (field->GetFieldType() == AD_FIELD_HISTORY)
                            map->SetAt(name, reinterpret_cast<CObject *>(GetHistoryList(child)));
                        else
                            map->SetAt(name,
                                       reinterpret_cast<CObject *>(new CString(ValueOf(child))));
                    }
                }
            } catch (...) {
                FreeAttachments(list, entityDef);
                throw;
            }
            return list;
        });
}

// Adds the current record to the map, first its attributes and then its fields, and returns the
// map's total count, which includes entries that were there before the call. The caller owns the
// values and frees them with ReleaseRecordMap.
long AdXMLRecordParser::GetRecordMap(CMapStringToOb &map) {
    CHECK(0 != m_pNextRecordElement);
    AdEntityDef *pEntityDef = GetEntityDef();
    CHECK(0 != pEntityDef);
    // What this call entered, so that a replaced value and a failed record can be freed.
    std::map<CString, std::pair<Kind, AdFieldDef *>> entered;
    auto enter = [&](const CString &key, CObject *value, Kind kind, AdFieldDef *field) {
        // Only a value entered by this call is freed on replacement, because its kind is known. If
        // a field has the name of an attribute, the attribute's text is deleted as Kind::Text and
        // the field's value and kind take its place.
        auto known = entered.find(key);
        CObject *old = nullptr;
        if (known != entered.end() && map.Lookup(key, old))
            FreeValue(old, known->second.first, known->second.second);
        map.SetAt(key, value);
        entered[key] = {kind, field};
    };
    auto *record = static_cast<DOMElement *>(m_pNextRecordElement);
    try {
        Converting(
            kReadCategory, kRecordParserClass, L"GetRecordMap", kRecordParserSource, __LINE__,
            KeepText::LibraryAndFramework, [&] {
                DOMNamedNodeMap *attributes = record->getAttributes();
                for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                    DOMNode *attribute = attributes->item(i);
                    enter(LocalName(attribute),
                          reinterpret_cast<CObject *>(new CString(WStr(attribute->getNodeValue()))),
                          Kind::Text, nullptr);
                }
                for (DOMElement *fields : ChildElements(record)) {
                    // A record may hold several "fields" elements, whose contents are merged into
                    // the one map. Any other child element ends the read with an exception.
                    if (LocalName(fields) != L"fields") {
                        KeMessage invalid(29042);
                        invalid.SetType(3);
                        AdThrowMsgExcept(invalid, L"", kRecordParserSource, __LINE__);
                    }
                    for (DOMElement *element : ChildElements(fields)) {
                        CString name = LocalName(element);
                        AdFieldDef *field = pEntityDef->LookupFieldDef(name);
                        // Fields the record type does not define are skipped without an error.
                        if (!field)
                            continue;
                        const AdFieldType_t type = field->GetFieldType();
                        CObject *value = nullptr;
                        // A short text with a choice list holds its value as text; files
                        // written before that split it into "value" children like a
                        // multi-line text, and are still read.
                        if ((type == AD_FIELD_TEXT || type == AD_FIELD_MULTILINE_TEXT) &&
                            field->IsChoiceListDefined() && !ChildElements(element).empty()) {
                            // Two children holding a and b become one joined string, so the value
                            // is still a single CString and is freed as Kind::Text. An element
                            // with plain text has no child elements and takes the last branch
                            // instead.
                            CStringArray values;
                            for (DOMElement *child : ChildElements(element))
                                values.Add(ValueOf(child));
                            auto *joined = new CString();
                            AdCStringArrayToCString(values, *joined, nullptr);
                            value = reinterpret_cast<CObject *>(joined);
                        } else if (type == AD_FIELD_REFERENCE_LIST) {
                            value = reinterpret_cast<CObject *>(GetReferenceList(element));
                        } else if (type == AD_FIELD_ATTACHMENTS) {
                            value = reinterpret_cast<CObject *>(
                                GetAttachmentList(field->LookupReferenceEntityDef(), element));
                        } else if (type == AD_FIELD_HISTORY) {
                            value = reinterpret_cast<CObject *>(GetHistoryList(element));
                        } else {
                            value = reinterpret_cast<CObject *>(new CString(ValueOf(element)));
                        }
                        enter(name, value, KindOf(field), field);
                    }
                }
            });
    } catch (CException *) {
        // Undoes what this call entered before passing the exception on. Keys are unique in this
        // list, so no value is freed twice, and removing them leaves no dangling pointers for a
        // later ReleaseRecordMap.
        for (const auto &entry : entered) {
            CObject *value = nullptr;
            if (map.Lookup(entry.first, value))
                FreeValue(value, entry.second.first, entry.second.second);
            map.RemoveKey(entry.first);
        }
        throw;
    }
    return static_cast<long>(map.GetCount());
}

// Frees the values of a map filled by GetRecordMap and leaves it empty for reuse. The kinds are
// worked out again from the field definitions, so the type must be the one the record was read
// with; with a null type each value is deleted as a CString.
void AdXMLRecordParser::ReleaseRecordMap(CMapStringToOb &map, AdEntityDef *entityDef) {
    for (POSITION at = map.GetStartPosition(); at;) {
        CString key;
        CObject *value = nullptr;
        map.GetNextAssoc(at, key, value);
        AdFieldDef *field = entityDef ? entityDef->LookupFieldDef(key) : nullptr;
        FreeValue(value, KindOf(field), field);
    }
    // The map does not own its values, so this drops just the keys and the pointers, which have
    // been dangling since the loop.
    map.RemoveAll();
}

// The library compiles as one unit: the next source defines its own CHECK.
#undef CHECK
