// The workspace reader and the query-definition builder of the workspace format.
#include "AdXMLBucketParser.h"

#include "TransportFailure.h"
#include "XmlText.h"

#include <AdArchive.h>
#include <AdBucketMgr.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdNumberText.h>
#include <AdQueryFunctions.h>
#include <AdSession.h>
#include <AdStringList.h>
#include <AdStringUtil.h>
#include <lumarc/mfc/mem_file.h>

#include "lumarc/store/Workspace.h"

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/dom/DOMNodeFilter.hpp>
#include <xercesc/dom/DOMTreeWalker.hpp>

#include <cstring>
#include <vector>

using namespace lumarc::transport;
// The code turns a workspace document, held as a Xerces DOM tree, into items ready for a store:
// folders, queries and charts. A caller loads text or a file, steps through the items with
// NextBucket, and gets the path, type and bytes of the current one from GetSerializedBucket. For a
// query or chart, BuildQueryDef fills a fresh definition, with BuildFilterNode for its conditions
// and BuildChartDef for its drawing options. The tree walker and current element are shared state:
// new input drops the walker, and NextBucket must find an item before GetSerializedBucket is
// called.
XERCES_CPP_NAMESPACE_USE

namespace {

constexpr wchar_t kBucketParserSource[] = L"adxmlbucketparser";
constexpr wchar_t kBucketParserClass[] = L"AdXMLBucketParser";
constexpr int kFolderDepthLimitReached = 29050;
constexpr int kDefinitionNotKept = 29051;

// The condition's own source text becomes the text of the exception, so rewording a condition
// changes what is reported. The do-while wrapper makes the macro a single statement, which keeps
// it correct in an if without braces.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"" #cond, kBucketParserSource, __LINE__);     \
    } while (0)

// An empty value counts the same as a missing one, so a CHECK on this demands actual text in the
// attribute.
bool Has(DOMElement *element, const wchar_t *name) {
    return AdIsNonEmpty(Attribute(element, name));
}

long Long(DOMElement *element, const wchar_t *name) {
    return AdStrToLong(Attribute(element, name));
}

// Sets an integer member from an attribute that is present and not empty.
void SetIf(DOMElement *element, const wchar_t *name, int &member) {
    // The null test lets callers pass the result of GetChildElementByName straight in. When the
    // element or the attribute is missing, the member keeps the value it had.
    if (element && Has(element, name))
        member = static_cast<int>(Long(element, name));
}

// Sets a share of the pie (a decimal from 0 to 100, whole numbers as older files have them) from
// an attribute that is present and not empty; anything else is a bad value, never stored.
void SetPercentIf(DOMElement *element, const wchar_t *name, double &member) {
    // There is no null test here as there is in SetIf, so the caller must already have found the
    // element.
    if (!Has(element, name))
        return;
    double percent = -1;
    const bool isDecimal = AdStrToDecimal(Attribute(element, name), percent) != FALSE;
    CHECK(isDecimal);
    // Both ends are allowed: 0, 12.5 and 100 are stored, while -1 and 100.5 throw. The member is
    // assigned after both checks, so a bad value leaves it as it was.
    CHECK(0 <= percent && percent <= 100);
    member = percent;
}

// "r-g-b" as 0x00BBGGRR; fewer than three parts is an error.
DWORD ColourValue(const CString &text) {
    CStringArray parts;
    AdSplitString(text, L"-", parts);
    // Parts after the third are ignored. The count must be tested before the parts are indexed
    // below.
    if (parts.GetSize() < 3)
        AdThrowMsgExcept(AdGetBadValue0MsgID(), L"parts.GetSize() >= 3", kBucketParserSource,
                         __LINE__);
    // The mask keeps the low eight bits, so a part can't spill into its neighbour: 256 becomes 0.
    DWORD red = AdStrToLong(parts[0]) & 0xFF;
    DWORD green = AdStrToLong(parts[1]) & 0xFF;
    DWORD blue = AdStrToLong(parts[2]) & 0xFF;
    // Red sits in the lowest byte. For example "255-128-0" gives 0xFF for red, 0x80 shifted to
    // 0x8000 for green and 0 for blue, together 0x000080FF.
    return red | (green << 8) | (blue << 16);
}

} // namespace

// Looks at direct children, not at deeper descendants, and returns the first match in document
// order or null. The parent must not be null.
DOMElement *GetChildElementByName(DOMElement *parent, const CString &localName) {
    for (DOMNode *child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && LocalName(child) == localName)
            return static_cast<DOMElement *>(child);
    }
    return nullptr;
}

// Appends the matching direct children in document order and does not clear the list first. The
// list holds borrowed pointers: the elements still belong to the DOM document.
void GetChildElementsByName(DOMElement *parent, const CString &localName, CPtrList &out) {
    for (DOMNode *child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && LocalName(child) == localName)
            out.AddTail(child);
    }
}

// Field positions run from 1 up to and including the count, so a loop from 0 to count - 1 would
// miss the last field. Fields without a path are passed over.
int IsFieldExist(const CString &fieldPath, AdQueryDefPtr queryDef) {
    for (int position = 1; position <= queryDef->GetFieldCount(); ++position) {
        AdQueryFieldDef *field = queryDef->GetField(position);
        if (field && field->GetFieldPath() && field->GetFieldPath()->GetName() == fieldPath)
            return 1;
    }
    return 0;
}

// Adds one condition below the parent, or at the top when the parent is null, and calls itself for
// nested groups. The same map is handed down the whole recursion, so it ends up with the
// comparisons from every level, keyed by field path.
void BuildFilterNode(AdQueryDefPtr queryDef, AdFilterNode *parent, DOMElement *element,
                     CMapStringToPtr *filters) {
    Converting(
        kReadCategory, kBucketParserClass, L"BuildFilterNode", kBucketParserSource, __LINE__,
        KeepText::LibraryOnly, [&] {
            AdEntityDef *primary = queryDef->GetPrimaryEntity();
            if (LocalName(element) == L"fieldFilter") {
                CHECK(Has(element, L"path"));
                CString pathText = Attribute(element, L"path");
                AdFieldPath *path = primary->GetFieldPath(pathText, 0);
                DOMElement *compOp = GetChildElementByName(element, L"compOp");
                // A comparison without its operator is malformed.
                CHECK(0 != compOp);
                // The comparison is built without a value, because the document may give several.
                // They are added one by one below, in document order.
                AdFieldFilter *filter = queryDef->BuildFilter(
                    parent, path, AdStringToCompOp(TextOf(compOp)), nullptr, 0);
                // The test is for presence, not for content, so an empty useEditor attribute is
                // passed on too, where Has would skip it.
                if (element->hasAttribute(XStr(L"useEditor")))
                    filter->SetUseExpressionEditor(Long(element, L"useEditor"));
                CPtrList values;
                GetChildElementsByName(element, L"value", values);
                // GetNext returns the current entry and moves the position on, so the loop needs
                // no step of its own and ends when the position becomes null.
                for (POSITION at = values.GetHeadPosition(); at;)
                    filter->AddValue(TextOf(static_cast<DOMElement *>(values.GetNext(at))));
                if (DOMElement *prompt = GetChildElementByName(element, L"parameter"))
                    filter->SetPrompt(TextOf(prompt));
                // When two comparisons use the same path, the later one replaces the earlier in
                // the map, although both stay in the query. The key is the path as written in the
                // document, and BuildQueryDef looks up the trend filter with the same spelling.
                filters->SetAt(pathText, filter);
                return;
            }
            // Any element that is not a fieldFilter is treated as a boolean group and must name
            // its operator.
            CHECK(Has(element, L"operator"));
            AdFilterNode *node =
                queryDef->BuildFilter(parent, AdStringToBoolOp(Attribute(element, L"operator")), 0);
            for (DOMNode *child = element->getFirstChild(); child;
                 child = child->getNextSibling()) {
                if (child->getNodeType() != DOMNode::ELEMENT_NODE)
                    continue;
                CString name = LocalName(child);
                // The new node becomes the parent of its children. An "and" group with two
                // comparisons and an "or" group, for instance, gets three children, and the third
                // call repeats the process one level down. Child elements with other names are
                // skipped.
                if (name == L"fieldFilter" || name == L"filterNode")
                    BuildFilterNode(queryDef, node, static_cast<DOMElement *>(child), filters);
            }
        });
}

void BuildChartDef(DOMElement *element, AdQueryDefPtr queryDef) {
    Converting(kReadCategory, kBucketParserClass, L"BuildChartDef", kBucketParserSource, __LINE__,
               KeepText::LibraryOnly, [&] {
                   // A definition without a chart part is left alone, and the element is then not
                   // checked either.
                   AdChartDef *chart = queryDef->GetChartDef();
                   if (!chart)
                       return;
                   // The type is the one required attribute. The settings after it are optional,
                   // and those not in the document keep what the chart definition already held.
                   CHECK(Has(element, L"type"));
                   chart->ChartType = static_cast<int>(Long(element, L"type"));
                   SetIf(element, L"orientation", chart->Orientation);
                   SetIf(element, L"transpose", chart->Transpose);
                   SetIf(element, L"color", chart->Color);
                   SetIf(element, L"gridX", chart->ShowXGrid);
                   SetIf(element, L"gridY", chart->ShowYGrid);
                   if (DOMElement *footer = GetChildElementByName(element, L"footer")) {
                       chart->Footer = TextOf(footer);
                       SetIf(footer, L"show", chart->ShowFooter);
                   }
                   if (DOMElement *header = GetChildElementByName(element, L"header")) {
                       chart->Title = TextOf(header);
                       SetIf(header, L"show", chart->ShowHeader);
                       SetIf(header, L"border", chart->HeaderBorder);
                   }
                   // The dimension may be null here, which SetIf accepts. The same holds for the
                   // bar and annotation elements further down.
                   DOMElement *dimension = GetChildElementByName(element, L"dimension");
                   SetIf(dimension, L"depth", chart->Depth);
                   SetIf(dimension, L"inclination", chart->Inclination);
                   SetIf(dimension, L"rotation", chart->Rotation);
                   // Both axes have the same shape, so one lambda fills the title and the field of
                   // either. A missing axis, title or field path leaves its target unchanged.
                   auto axis = [&](const wchar_t *name, CString &title, CString &field) {
                       if (DOMElement *axisElement = GetChildElementByName(element, name)) {
                           if (DOMElement *t = GetChildElementByName(axisElement, L"title"))
                               title = TextOf(t);
                           if (DOMElement *f = GetChildElementByName(axisElement, L"fieldPath"))
                               field = TextOf(f);
                       }
                   };
                   axis(L"xAxis", chart->XAxisLabel, chart->XField);
                   axis(L"yAxis", chart->YAxisLabel, chart->YField);
                   if (DOMElement *legend = GetChildElementByName(element, L"legend")) {
                       SetIf(legend, L"anchor", chart->LegendPlacement);
                       CPtrList paths;
                       GetChildElementsByName(legend, L"path", paths);
                       // The order of the path elements decides their meaning: the first is the
                       // first legend field and the second is the second. FindIndex counts from 0,
                       // so index 1 is the second entry. Further paths are ignored.
                       if (paths.GetCount() >= 1)
                           chart->Legend1Field = TextOf(static_cast<DOMElement *>(paths.GetHead()));
                       if (paths.GetCount() >= 2)
                           chart->Legend2Field =
                               TextOf(static_cast<DOMElement *>(paths.GetAt(paths.FindIndex(1))));
                   }
                   DOMElement *bar = GetChildElementByName(element, L"bar");
                   SetIf(bar, L"width", chart->ClusterWidth);
                   SetIf(bar, L"overlap", chart->ClusterOverlap);
                   // The guard is required in this block, because SetPercentIf reads the element
                   // without testing it for null.
                   if (DOMElement *pie = GetChildElementByName(element, L"pie")) {
                       SetIf(pie, L"threshold", chart->Threshold);
                       SetPercentIf(pie, L"cutoff", chart->Cutoff);
                       SetPercentIf(pie, L"percentile", chart->Percentile);
                       SetIf(pie, L"order", chart->PieOrder);
                   }
                   if (DOMElement *c = GetChildElementByName(element, L"BGColor"))
                       chart->BGColor = ColourValue(TextOf(c));
                   if (DOMElement *c = GetChildElementByName(element, L"GBGColor"))
                       chart->GraphBGColor = ColourValue(TextOf(c));
                   if (DOMElement *c = GetChildElementByName(element, L"DABGColor"))
                       chart->DataAreaColor = ColourValue(TextOf(c));
                   if (DOMElement *border = GetChildElementByName(element, L"border")) {
                       // The element's text carries the border setting and its attribute the
                       // width, so the two are read separately. The marker below is laid out the
                       // same way.
                       chart->ChartBorder = static_cast<int>(AdStrToLong(TextOf(border)));
                       SetIf(border, L"width", chart->BorderWidth);
                   }
                   if (DOMElement *marker = GetChildElementByName(element, L"marker")) {
                       chart->Marker = static_cast<int>(AdStrToLong(TextOf(marker)));
                       SetIf(marker, L"type", chart->MarkerType);
                   }
                   DOMElement *annotation = GetChildElementByName(element, L"annotation");
                   SetIf(annotation, L"show", chart->ShowAnnotations);
                   SetIf(annotation, L"rotateX", chart->RotateXLabels);
                   if (DOMElement *start = GetChildElementByName(element, L"start"))
                       chart->StartText = TextOf(start);
               });
}

// Fills an existing definition from a query or chart element. The steps build on one another:
// fields first, then filters, then the trend filter, which must be one of the filters just built,
// and the chart settings last.
void BuildQueryDef(DOMElement *element, AdQueryDefPtr queryDef) {
    CHECK(0 != queryDef);
    CHECK(0 != element);
    Converting(
        kReadCategory, kBucketParserClass, L"BuildQueryDef", kBucketParserSource, __LINE__,
        KeepText::LibraryOnly, [&] {
            const bool chart = queryDef->IsChart();
            AdEntityDef *primary = queryDef->GetPrimaryEntity();
            if (element->hasAttribute(XStr(L"translateReference")))
                queryDef->SetTranslateReferenceFields(Long(element, L"translateReference"));
            if (DOMElement *sql = GetChildElementByName(element, L"declaredSql"))
                queryDef->SetDeclaredSQL(TextOf(sql));
            // For a plain query this stays null even when the document has a trend element, which
            // switches off both trend blocks in this function.
            DOMElement *trend = chart ? GetChildElementByName(element, L"trend") : nullptr;
            if (trend) {
                if (Has(trend, L"type"))
                    queryDef->SetTrendType(AdStringToTrendType(Attribute(trend, L"type")));
                if (Has(trend, L"intervalCount"))
                    queryDef->SetTrendIntervalCount(Long(trend, L"intervalCount"));
                if (Has(trend, L"intervalSize"))
                    queryDef->SetTrendIntervalSize(Long(trend, L"intervalSize"));
                if (DOMElement *start = GetChildElementByName(trend, L"start"))
                    queryDef->SetTrendStartDate(TextOf(start));
                if (DOMElement *end = GetChildElementByName(trend, L"end"))
                    queryDef->SetTrendEndDate(TextOf(end));
                if (DOMElement *function = GetChildElementByName(trend, L"function"))
                    queryDef->SetTrendIntervalFunc(AdStringToDbFunction(TextOf(function)));
            }
            CPtrList fields;
            GetChildElementsByName(element, L"field", fields);
            for (POSITION at = fields.GetHeadPosition(); at;) {
                auto *fieldElement = static_cast<DOMElement *>(fields.GetNext(at));
                CHECK(Has(fieldElement, L"path"));
                CString pathText = Attribute(fieldElement, L"path");
                // A path that the definition already has is skipped, so of two field elements with
                // the same path the first counts, and the label, sort and other settings of the
                // second are not read.
                if (IsFieldExist(pathText, queryDef))
                    continue;
                // The path is resolved against the primary entity, and one that does not resolve
                // stops the read before a field is built on it.
                AdFieldPath *path = primary->GetFieldPath(pathText, 0);
                CHECK(0 != path);
                AdQueryFieldDef *field = queryDef->BuildField(path);
                field->SetFieldPath(path);
                if (Has(fieldElement, L"display"))
                    field->SetIsShown(static_cast<int>(Long(fieldElement, L"display")));
                if (DOMElement *label = GetChildElementByName(fieldElement, L"label"))
                    field->SetLabel(TextOf(label));
                if (DOMElement *sort = GetChildElementByName(fieldElement, L"sort")) {
                    field->SetSortType(AdStringToSort(TextOf(sort)));
                    if (Has(sort, L"priority"))
                        field->SetSortOrder(static_cast<int>(Long(sort, L"priority")));
                }
                // Grouping, function and aggregate are read for charts. In a query element they
                // are ignored.
                if (chart) {
                    if (Has(fieldElement, L"groupBy"))
                        field->SetIsGroupBy(static_cast<int>(Long(fieldElement, L"groupBy")));
                    if (DOMElement *function = GetChildElementByName(fieldElement, L"function"))
                        field->SetFunction(AdStringToDbFunction(TextOf(function)));
                    if (DOMElement *aggregate = GetChildElementByName(fieldElement, L"aggregate"))
                        field->SetAggregate(AdStringToDbAggregate(TextOf(aggregate)));
                }
            }
            // The map lives for this call and does not own the filters it points to.
            CMapStringToPtr filters;
            // Either form may stand directly under the element: a lone comparison, or a group.
            // Both are built with no parent, and at most the first of each kind is taken.
            if (DOMElement *comparison = GetChildElementByName(element, L"fieldFilter"))
                BuildFilterNode(queryDef, nullptr, comparison, &filters);
            if (DOMElement *node = GetChildElementByName(element, L"filterNode"))
                BuildFilterNode(queryDef, nullptr, node, &filters);
            // This has to come after the filters are built, since the trend refers to one of them
            // by path. A path that matches no comparison is an error and is not ignored.
            if (trend) {
                if (DOMElement *path = GetChildElementByName(trend, L"fieldFilterPath")) {
                    void *found = nullptr;
                    const bool foundTrendFilter = filters.Lookup(TextOf(path), found);
                    CHECK(foundTrendFilter);
                    // The map stores plain void pointers. The cast is valid because
                    // BuildFilterNode puts nothing but AdFieldFilter pointers into it, so other
                    // node types must not be added there.
                    queryDef->SetTrendFilter(static_cast<AdFieldFilter *>(found));
                }
            }
            if (chart)
                BuildChartDef(element, queryDef);
        });
}

// Folders nest as deep as the store holds them, counted apart from the other elements: an item's
// own elements (a query's filter nests a level for each boolean node) take the readers' whole
// element depth below the deepest folder, so every item the store holds reads back wherever it
// lies, and a document's depth stays bounded by the two limits together.
AdXMLBucketParser::AdXMLBucketParser(AdSessionPtr session) : m_session(session) {
    CountNestingApart(L"folder", lumarc::store::kMaxFolderDepth, kFolderDepthLimitReached);
}

// This body runs before the base class destructor. The walker was made by the document and is
// therefore released first.
AdXMLBucketParser::~AdXMLBucketParser() {
    if (m_pDOMTreeWalker)
        m_pDOMTreeWalker->release();
    m_session = nullptr;
}

// Needs a parsed document with a root element. The walker starts at that root, so the first
// nextNode call gives the root's first descendant element and not the root itself.
void AdXMLBucketParser::MakeWalker() {
    CHECK(0 != m_pRootElement);
    Converting(kReadCategory, kBucketParserClass, L"SetInputData", kBucketParserSource, __LINE__,
               KeepText::LibraryOnly, [&] {
                   if (m_pDOMTreeWalker)
                       m_pDOMTreeWalker->release();
                   // Cleared before the new walker is made: if createTreeWalker throws, the member
                   // must not keep pointing at the released walker, which the destructor would
                   // release again.
                   m_pDOMTreeWalker = nullptr;
                   m_pDOMTreeWalker = m_pDocument->createTreeWalker(
                       m_pRootElement, DOMNodeFilter::SHOW_ELEMENT, nullptr, true);
               });
}

// The walker belongs to the earlier document, so it goes before the base class parses a new one.
// If parsing throws, the member is null and NextBucket fails its check instead of walking a stale
// tree.
void AdXMLBucketParser::SetInputData(const wchar_t *text) {
    if (m_pDOMTreeWalker)
        m_pDOMTreeWalker->release();
    m_pDOMTreeWalker = nullptr;
    AdXMLParser::SetInputData(text);
    MakeWalker();
}

void AdXMLBucketParser::SetInputFile(const CString &path) {
    if (m_pDOMTreeWalker)
        m_pDOMTreeWalker->release();
    m_pDOMTreeWalker = nullptr;
    AdXMLParser::SetInputFile(path);
    MakeWalker();
}

// Moves on from where the last call stopped, in document order, so a folder is delivered before
// the items inside it. Elements of other names, such as a query's fields, are stepped over. A
// result of 0 means the walk is over, and the current element is then not updated.
int AdXMLBucketParser::NextBucket() {
    CHECK(0 != m_pDOMTreeWalker);
    m_found = 0;
    for (DOMNode *node = m_pDOMTreeWalker->nextNode(); node; node = m_pDOMTreeWalker->nextNode()) {
        CString name = LocalName(node);
        if (name == L"folder" || name == L"query" || name == L"chart") {
            m_pNextBktElement = static_cast<DOMElement *>(node);
            m_found = 1;
            break;
        }
    }
    return m_found;
}

// Climbs from the element to the root, collecting quoted names, and then joins them in reverse. A
// query "Open" in folder "Team" is collected as Open, Team and becomes Team/Open, apart from any
// quoting. The root's own name is left out, and each element below it on the way must have a name.
CString AdXMLBucketParser::GetBucketPath(DOMElement *element) {
    return Converting(kReadCategory, kBucketParserClass, L"GetBucketPath", kBucketParserSource,
                      __LINE__, KeepText::LibraryAndFramework, [&] {
                          std::vector<CString> names;
                          CHECK(Has(element, L"name"));
                          // Names are quoted one at a time, before joining, so that the separators
                          // added below stay distinct from the text of a name.
                          names.push_back(AdBucketMgr::QuoteName(Attribute(element, L"name")));
                          for (DOMNode *parent = element->getParentNode();
                               parent && parent != m_pRootElement &&
                               parent->getNodeType() == DOMNode::ELEMENT_NODE;
                               parent = parent->getParentNode()) {
                              auto *parentElement = static_cast<DOMElement *>(parent);
                              CHECK(Has(parentElement, L"name"));
                              names.push_back(
                                  AdBucketMgr::QuoteName(Attribute(parentElement, L"name")));
                          }
                          CString path;
                          for (auto name = names.rbegin(); name != names.rend(); ++name)
                              path += (path.IsEmpty() ? L"" : L"/") + *name;
                          return path;
                      });
}

// Fills the outputs for the item NextBucket found. The type is 4 for a folder, 1 for a query and 2
// for a chart. The data block comes from new[] and passes to the caller, who must release it with
// delete[].
void AdXMLBucketParser::GetSerializedBucket(CString &path, unsigned long *type,
                                            CString &recordTypeName, unsigned char **data,
                                            long *size) {
    // The path is worked out first because the failure message below names the item by it. The
    // other results are reset next, so an exception later on leaves type 0, no block and size 0.
    path = GetBucketPath(m_pNextBktElement);
    *type = 0;
    *data = nullptr;
    *size = 0;
    CString name = LocalName(m_pNextBktElement);
    // A folder has no definition: its data stays null, its size 0, and recordTypeName is not
    // touched.
    if (name == L"folder") {
        *type = 4;
        return;
    }
    CHECK(Has(m_pNextBktElement, L"record"));
    recordTypeName = Attribute(m_pNextBktElement, L"record");
    AdEntityDef *pEntityDef = GetEntityDefOrFamily(m_session, recordTypeName);
    CHECK(0 != pEntityDef);
    const bool query = name == L"query";
    AdQueryDefPtr definition = AdQueryMgr::Get(m_session)->BuildQueryDef(pEntityDef, query ? 0 : 1);
    BuildQueryDef(m_pNextBktElement, definition);
    // A definition is handed out only when it is written and reads back as stored: a document's
    // filter may nest deeper than a stored query keeps (the writer refuses it), and an item that
    // did not read back would be stored unreadable. Either refusal names the item.
    unsigned char *block = nullptr;
    long length = 0;
    try {
        CMemFile file(1024);
        {
            // The archive buffers its output. It is closed and destroyed in this inner scope so
            // that every byte is in the file before the length is taken and the buffer detached.
            AdArchive archive(&file, CArchive::store, 4096, m_session->GetDataCharset());
            definition->Serialize(archive);
            archive.Close();
        }
        length = static_cast<long>(file.GetLength());
        // Detach hands over the memory file's buffer, which MFC allocates with malloc. It is
        // copied into a new[] block and then freed, so the caller gets memory that matches
        // delete[].
        BYTE *buffer = file.Detach();
        // At least one byte is allocated, so the block is a real one even when the length is 0.
        block = new unsigned char[length > 0 ? length : 1];
        if (length > 0)
            std::memcpy(block, buffer, length);
        std::free(buffer);
        // This file is laid over the block without copying or owning it, so the bytes read back
        // are the very ones handed out, and the block outlives the file.
        CMemFile stored(block, static_cast<UINT>(length), 0);
        AdArchive archive(&stored, CArchive::load, 4096, m_session->GetDataCharset());
        OpenQueryDef(m_session, archive);
    } catch (CException *failure) {
        // The block is still null when writing failed before the copy, and delete[] accepts that.
        // The outputs were not yet set, so the caller is not left with a pointer to freed memory.
        delete[] block;
        KeMessage message(kDefinitionNotKept);
        message.SetParam(L"path", path).SetParam(L"reason", TextOfAndDelete(failure));
        ThrowConverted(message, kReadCategory, kBucketParserClass, L"GetSerializedBucket",
                       kBucketParserSource, __LINE__);
    }
    *type = query ? 1 : 2;
    *data = block;
    *size = length;
}

// The library compiles as one unit: the next source defines its own CHECK.
#undef CHECK
