// The workspace writer: items, their ancestor folders, query and chart definitions.
#include "AdXMLBucketFormatter.h"

#include "TransportFailure.h"
#include "XmlText.h"
#include <LumarcXmlNamespaces.h>

#include <AdArchive.h>
#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdNumberText.h>
#include <AdQueryFunctions.h>
#include <AdStringUtil.h>
#include <lumarc/mfc/mem_file.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <vector>

using namespace lumarc::transport;
using namespace lumarc::xmlns;
// Builds a workspace document as a DOM tree, item by item, each placed inside folder elements for
// its ancestors. Both FormatBucket overloads reduce an item to a list of names, let
// GetParentElement find or create the folder chain, obtain the query definition if there is one,
// and leave AddBuilt to append the element unless its name is already there. They share
// m_pDocument and m_pRootElement, which must exist before the first item. Queries and charts are
// written by FormatQueryBucket, which hands their filter tree to the recursive FormatFilterNode.
XERCES_CPP_NAMESPACE_USE

namespace {

constexpr wchar_t kBucketFormatterSource[] = L"adxmlbucketformatter";
constexpr wchar_t kBucketFormatterClass[] = L"AdXMLBucketFormatter";

// The condition's own text becomes the message parameter, so CHECK(0 != bucket) reports "0 !=
// bucket" with the line of its use. The do and while wrapper makes it a single statement, which
// keeps it usable in an if without braces.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"" #cond, kBucketFormatterSource, __LINE__);  \
    } while (0)

// Writes the three low bytes in decimal, lowest first, and drops the top byte. 0x00FF8040 gives
// 64-128-255.
CString ColourText(DWORD value) {
    CString text;
    text.Format(L"%d-%d-%d", static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
    return text;
}

} // namespace

AdXMLBucketFormatter::AdXMLBucketFormatter(AdSessionPtr session)
    : AdXMLFormatter(L"workspace", kWorkspaceNamespaceUri, kWorkspacePrefix), m_pSession(session) {}

AdXMLBucketFormatter::~AdXMLBucketFormatter() { m_pSession = nullptr; }

// Climbs from the item to its topmost ancestor and then adds the names in reverse, so an item c in
// folder b in folder a gives a, b, c. GetParentElement and AddBuilt's callers rely on the item's
// own name being last.
void AdXMLBucketFormatter::GetBucketPathArray(CStringArray &names, AdBucketPtr bucket) {
    Converting(kWriteCategory, kBucketFormatterClass, L"GetBucketPathArray", kBucketFormatterSource,
               __LINE__, KeepText::LibraryAndFramework, [&] {
                   std::vector<CString> collected;
                   for (AdBucketPtr item = bucket; item != nullptr; item = item->GetParent())
                       collected.push_back(item->GetName());
                   for (auto name = collected.rbegin(); name != collected.rend(); ++name)
                       names.Add(*name);
               });
}

// Returns the element the item belongs in, creating missing folders on the way. The last name is
// the item's own and is not looked up, so a list of one name, or an empty one, gives the root.
DOMElement *AdXMLBucketFormatter::GetParentElement(CStringArray &names) {
    CHECK(0 != m_pRootElement);
    return Converting(kWriteCategory, kBucketFormatterClass, L"GetParentElement",
                      kBucketFormatterSource, __LINE__, KeepText::LibraryOnly, [&] {
                          DOMElement *current = m_pRootElement;
                          for (int i = 0; i + 1 < names.GetSize(); ++i) {
                              DOMElement *found =
                                  LookupBuiltElementByName(current, L"folder", names[i]);
                              if (found) {
                                  current = found;
                                  continue;
                              }
                              // Once one folder is missing, nothing can exist below it, so the
                              // rest of the chain is made without lookups, using the same index.
                              // For a, b, c, q with only a present, a is found at index 0, b and c
                              // are made at 1 and 2, and c is returned.
                              for (; i + 1 < names.GetSize(); ++i) {
                                  DOMElement *folder = FormatFolderBucket(names[i]);
                                  current->appendChild(folder);
                                  current = folder;
                              }
                              break;
                          }
                          return current;
                      });
}

// Searches the direct children only, since the same name may occur again in other folders. A null
// parent gives null.
DOMElement *AdXMLBucketFormatter::LookupBuiltElementByName(DOMElement *parent,
                                                           const CString &elementName,
                                                           const CString &itemName) {
    if (!parent)
        return nullptr;
    for (DOMNode *child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        // The cast below is valid only for element nodes, so text and comments have to be passed
        // over first.
        if (child->getNodeType() != DOMNode::ELEMENT_NODE)
            continue;
        auto *element = static_cast<DOMElement *>(child);
        // Case is ignored, so folders Reports and reports under one parent share an element, which
        // keeps the spelling of whichever came first.
        if (WStr(element->getNodeName()).CompareNoCase(elementName) == 0 &&
            Attribute(element, L"name").CompareNoCase(itemName) == 0)
            return element;
    }
    return nullptr;
}

// The new element belongs to the document but has no place in the tree until the caller appends
// it.
DOMElement *AdXMLBucketFormatter::FormatFolderBucket(const CString &name) {
    CHECK(0 != m_pDocument);
    return Converting(kWriteCategory, kBucketFormatterClass, L"FormatFolderBucket",
                      kBucketFormatterSource, __LINE__, KeepText::LibraryOnly, [&] {
                          DOMElement *folder = m_pDocument->createElement(XStr(L"folder"));
                          folder->setAttribute(XStr(L"name"), XStr(name));
                          return folder;
                      });
}

void AdXMLBucketFormatter::FormatFilterNode(AdFilterNode *node, DOMElement *parent) {
    Converting(
        kWriteCategory, kBucketFormatterClass, L"FormatFilterNode", kBucketFormatterSource,
        __LINE__, KeepText::LibraryOnly, [&] {
            // The node's dynamic type decides its form: a field filter becomes a fieldFilter leaf,
            // and anything else is written as a filterNode whose children are handled by
            // recursion.
            auto *comparison = dynamic_cast<AdFieldFilter *>(node);
            if (!comparison) {
                // A boolean node, even one without children, stays a boolean node.
                DOMElement *element = m_pDocument->createElement(XStr(L"filterNode"));
                element->setAttribute(XStr(L"operator"), XStr(AdBoolOpToString(node->GetBoolOp())));
                for (int i = 0; i < node->NumChildren(); ++i)
                    FormatFilterNode(node->GetChild(i), element);
                // Appending after the recursion still keeps siblings in order, because each child
                // has been added to this element in turn.
                parent->appendChild(element);
                return;
            }
            DOMElement *element = m_pDocument->createElement(XStr(L"fieldFilter"));
            element->setAttribute(XStr(L"path"), XStr(comparison->GetFieldPath()->GetName()));
            element->setAttribute(XStr(L"useEditor"),
                                  XStr(AdStr(comparison->GetUseExpressionEditor())));
            DOMElement *op = m_pDocument->createElement(XStr(L"compOp"));
            op->setTextContent(XStr(AdCompOpToString(comparison->GetCompOp())));
            element->appendChild(op);
            // Each value gets an element of its own, in stored order, so no separator is needed. A
            // comparison without values carries just its operator.
            const CStringArray &values = comparison->GetValues();
            for (int i = 0; i < values.GetSize(); ++i) {
                DOMElement *value = m_pDocument->createElement(XStr(L"value"));
                value->setTextContent(XStr(values[i]));
                element->appendChild(value);
            }
            if (!comparison->GetPrompt().IsEmpty()) {
                DOMElement *prompt = m_pDocument->createElement(XStr(L"parameter"));
                prompt->setTextContent(XStr(comparison->GetPrompt()));
                element->appendChild(prompt);
            }
            parent->appendChild(element);
        });
}

// Writes both kinds, with IsChart choosing the tag. AddBuilt looks for duplicates by the item's
// type instead, so the two have to agree for a repeated item to be noticed. The element is
// returned unattached.
DOMElement *AdXMLBucketFormatter::FormatQueryBucket(const CString &name, AdQueryDefPtr queryDef) {
    CHECK(0 != queryDef);
    return Converting(
        kWriteCategory, kBucketFormatterClass, L"FormatQueryBucket", kBucketFormatterSource,
        __LINE__, KeepText::LibraryOnly, [&] {
            const bool chart = queryDef->IsChart();
            DOMDocument *doc = m_pDocument;
            // A child is attached as soon as it is made, so the order of the calls below is the
            // order of elements in the document.
            auto child = [&](DOMElement *parent, const wchar_t *tag) {
                DOMElement *made = doc->createElement(XStr(tag));
                parent->appendChild(made);
                return made;
            };
            // The element is returned so that attributes can be set on it in the same expression,
            // as the footer and border do.
            auto text = [&](DOMElement *parent, const wchar_t *tag, const CString &content) {
                DOMElement *made = child(parent, tag);
                made->setTextContent(XStr(content));
                return made;
            };
            auto set = [&](DOMElement *element, const wchar_t *name, const CString &value) {
                element->setAttribute(XStr(name), XStr(value));
            };
            DOMElement *element = doc->createElement(XStr(chart ? L"chart" : L"query"));
            set(element, L"name", name);
            set(element, L"record", queryDef->GetPrimaryEntity()->GetName());
            set(element, L"translateReference", AdStr(queryDef->GetTranslateReferenceFields()));
            if (!queryDef->GetDeclaredSQL().IsEmpty())
                text(element, L"declaredSql", queryDef->GetDeclaredSQL());
            if (AdFilterNode *top = queryDef->GetTopFilterNode())
                FormatFilterNode(top, element);
            // Field positions count from 1, so the last one equals GetFieldCount.
            for (int position = 1; position <= queryDef->GetFieldCount(); ++position) {
                AdQueryFieldDef *field = queryDef->GetField(position);
                // A field is identified in the document by its path, so one without a path is left
                // out, and the fields after it follow on without a gap.
                if (!field || !field->GetFieldPath())
                    continue;
                DOMElement *fieldElement = child(element, L"field");
                set(fieldElement, L"path", field->GetFieldPath()->GetName());
                set(fieldElement, L"display", AdStr(field->GetIsShown()));
                if (!field->GetLabelValue().IsEmpty())
                    text(fieldElement, L"label", field->GetLabelValue());
                // Sort type 0 stands for an unsorted field and writes no element. The priority
                // attribute therefore appears only on fields that take part in sorting.
                if (field->GetSortType() != 0) {
                    DOMElement *sort =
                        text(fieldElement, L"sort", AdSortToString(field->GetSortType()));
                    set(sort, L"priority", AdStr(field->GetSortOrder()));
                }
                // Grouping, function and aggregate are written for charts alone; a function or
                // aggregate of 0 means none and is left out.
                if (chart) {
                    set(fieldElement, L"groupBy", AdStr(field->IsGroupBy()));
                    if (field->GetFunction() != 0)
                        text(fieldElement, L"function", AdDbFunctionToString(field->GetFunction()));
                    if (field->GetAggregate() != 0)
                        text(fieldElement, L"aggregate",
                             AdDbAggregateToString(field->GetAggregate()));
                }
            }
            // The chart definition is asked for only past this point, so a plain query never
            // touches it.
            if (!chart)
                return element;
            AdChartDef *def = queryDef->GetChartDef();
            set(element, L"type", AdStr(def->ChartType));
            set(element, L"orientation", AdStr(def->Orientation));
            set(element, L"transpose", AdStr(def->Transpose));
            set(element, L"color", AdStr(def->Color));
            set(element, L"gridX", AdStr(def->ShowXGrid));
            set(element, L"gridY", AdStr(def->ShowYGrid));
            // The show flag hangs on the footer element, so an empty footer loses its flag too.
            // The header is written even when its title is empty, since it also carries the border
            // setting.
            if (!def->Footer.IsEmpty())
                set(text(element, L"footer", def->Footer), L"show", AdStr(def->ShowFooter));
            DOMElement *header = text(element, L"header", def->Title);
            set(header, L"show", AdStr(def->ShowHeader));
            set(header, L"border", AdStr(def->HeaderBorder));
            DOMElement *dimension = child(element, L"dimension");
            set(dimension, L"depth", AdStr(def->Depth));
            set(dimension, L"inclination", AdStr(def->Inclination));
            set(dimension, L"rotation", AdStr(def->Rotation));
            // The title is optional, but fieldPath is written even when empty, so each axis
            // element has one.
            auto axis = [&](const wchar_t *tag, const CString &title, const CString &path) {
                DOMElement *axisElement = child(element, tag);
                if (!title.IsEmpty())
                    text(axisElement, L"title", title);
                text(axisElement, L"fieldPath", path);
            };
            axis(L"xAxis", def->XAxisLabel, def->XField);
            axis(L"yAxis", def->YAxisLabel, def->YField);
            // The anchor is written only if at least one legend field is set. Each field that is
            // set adds a path element, the first before the second.
            if (!def->Legend1Field.IsEmpty() || !def->Legend2Field.IsEmpty()) {
                DOMElement *legend = child(element, L"legend");
                set(legend, L"anchor", AdStr(def->LegendPlacement));
                if (!def->Legend1Field.IsEmpty())
                    text(legend, L"path", def->Legend1Field);
                if (!def->Legend2Field.IsEmpty())
                    text(legend, L"path", def->Legend2Field);
            }
            if (def->IsBar()) {
                DOMElement *bar = child(element, L"bar");
                set(bar, L"width", AdStr(def->ClusterWidth));
                set(bar, L"overlap", AdStr(def->ClusterOverlap));
            }
            if (def->IsPie()) {
                DOMElement *pie = child(element, L"pie");
                set(pie, L"threshold", AdStr(def->Threshold));
                set(pie, L"cutoff", AdStrDecimal(def->Cutoff));
                set(pie, L"percentile", AdStrDecimal(def->Percentile));
                set(pie, L"order", AdStr(def->PieOrder));
            }
            // The three areas use ColourText, so their content is decimal bytes joined by hyphens.
            text(element, L"BGColor", ColourText(def->BGColor));
            text(element, L"GBGColor", ColourText(def->GraphBGColor));
            text(element, L"DABGColor", ColourText(def->DataAreaColor));
            set(text(element, L"border", AdStr(def->ChartBorder)), L"width",
                AdStr(def->BorderWidth));
            set(text(element, L"marker", AdStr(def->Marker)), L"type", AdStr(def->MarkerType));
            DOMElement *annotation = child(element, L"annotation");
            set(annotation, L"show", AdStr(def->ShowAnnotations));
            set(annotation, L"rotateX", AdStr(def->RotateXLabels));
            if (!def->StartText.IsEmpty())
                text(element, L"start", def->StartText);
            // A trend type of 0 means the chart has no trend, and the whole element is left out.
            if (queryDef->GetTrendType() != 0) {
                DOMElement *trend = child(element, L"trend");
                set(trend, L"type", AdTrendTypeToString(queryDef->GetTrendType()));
                set(trend, L"intervalCount", AdStr(queryDef->GetTrendIntervalCount()));
                set(trend, L"intervalSize", AdStr(queryDef->GetTrendIntervalSize()));
                // An empty start date is omitted, whereas the end date is written even if empty.
                if (!queryDef->GetTrendStartDate().IsEmpty())
                    text(trend, L"start", queryDef->GetTrendStartDate());
                text(trend, L"end", queryDef->GetTrendEndDate());
                // Only the field path of the trend filter goes here, without its operator or
                // values.
                if (AdFieldFilter *filter = queryDef->GetTrendFilter())
                    text(trend, L"fieldFilterPath", filter->GetFieldPath()->GetName());
                text(trend, L"function", AdDbFunctionToString(queryDef->GetTrendIntervalFunc()));
            }
            return element;
        });
}

// Appends the item's element unless the parent already has one with that tag and name, so the
// first item written wins. Types other than 1, 2 and 4, and queries or charts without a
// definition, add nothing.
void AdXMLBucketFormatter::AddBuilt(DOMElement *parent, unsigned long type, const CString &name,
                                    AdQueryDefPtr queryDef) {
    Converting(kWriteCategory, kBucketFormatterClass, L"FormatBucket", kBucketFormatterSource,
               __LINE__, KeepText::LibraryOnly, [&] {
                   DOMElement *built = nullptr;
                   if (type == 4) {
                       // The folder may already be there as an ancestor made by GetParentElement
                       // for an earlier item; reusing it keeps that item's element in place.
                       if (!LookupBuiltElementByName(parent, L"folder", name))
                           built = FormatFolderBucket(name);
                   } else if ((type == 1 || type == 2) && queryDef != nullptr) {
                       const wchar_t *tag = type == 1 ? L"query" : L"chart";
                       if (!LookupBuiltElementByName(parent, tag, name))
                           built = FormatQueryBucket(name, queryDef);
                   }
                   if (built)
                       parent->appendChild(built);
               });
}

void AdXMLBucketFormatter::FormatBucket(AdBucketPtr bucket) {
    CHECK(0 != bucket);
    CStringArray names;
    GetBucketPathArray(names, bucket);
    // Ancestor folders enter the tree here, before the definition is read. They stay there if
    // GetQueryDef throws or if the item itself gets no element.
    DOMElement *pParentElement = GetParentElement(names);
    CHECK(0 != pParentElement);
    const int type = bucket->GetType();
    AdQueryDefPtr queryDef;
    // An item without stored data keeps a null definition, which AddBuilt takes as nothing to
    // write.
    if ((type == 1 || type == 2) && bucket->GetDataSize() > 0)
        queryDef = bucket->GetQueryDef();
    AddBuilt(pParentElement, static_cast<unsigned long>(type), bucket->GetName(), queryDef);
}

// Takes a path and the serialized definition instead of a bucket, so the type given by the caller
// decides how the bytes are treated. Null or zero-size data for a query or chart leaves the
// definition null.
void AdXMLBucketFormatter::FormatBucket(const CString &path, unsigned long type, void *data,
                                        unsigned int size) {
    CHECK(0 != m_pSession);
    CStringArray names;
    AdBucketMgr::BucketPathToStringArray(path, names);
    DOMElement *pParentElement = GetParentElement(names);
    CHECK(0 != pParentElement);
    AdQueryDefPtr queryDef;
    if ((type == 1 || type == 2) && data && size != 0) {
        // The file works directly on the caller's buffer, so data has to stay valid until the
        // archive is closed. The archive reads text in the session's data character set.
        CMemFile file(static_cast<BYTE *>(data), size, 0);
        AdArchive archive(&file, CArchive::load, 4096, m_pSession->GetDataCharset());
        queryDef = OpenQueryDef(m_pSession, archive);
        archive.Close();
    }
    // An empty path names no item: only an item that would get an element needs a name.
    const bool builds = type == 4 || ((type == 1 || type == 2) && queryDef != nullptr);
    // The builds flag repeats the type tests of AddBuilt, and a new item type has to be added to
    // both. Leaving here for an empty list also keeps the index below from becoming -1.
    if (names.GetSize() == 0) {
        if (builds)
            AfxThrowInvalidArgException();
        return;
    }
    AddBuilt(pParentElement, type, names[names.GetSize() - 1], queryDef);
}

// The library compiles as one unit: the next source defines its own CHECK.
#undef CHECK
