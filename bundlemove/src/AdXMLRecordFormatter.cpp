// The record writer: sub-query set-up, the text of each page written straight from the rows, and
// the cutting of split pages.
#include "AdXMLRecordFormatter.h"

#include "AdXMLBucketParser.h"
#include "PrettyXmlText.h"
#include "TransportFailure.h"
#include "XmlText.h"
#include <LumarcXmlNamespaces.h>

#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdMessageUtil.h>
#include <AdQueryFunctions.h>
#include <AdSets.h>
#include <AdStringUtil.h>

#include "lumarc/ReplacingFile.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

using namespace lumarc::transport;
using namespace lumarc::xmlns;
// Writes the rows of a query as XML records, page by page, as text and without a DOM tree.
// FormatRecord comes first: it divides the query's fields into plain columns, list columns carried
// by the main query and sub-queries run per record, then executes the query and stands on the
// first row. WriteToString and WriteToFile go through WritePage for declaration and root,
// FormatPage for the records and WriteSubQuery for their lists. The pages share one forward-only
// cursor, so each starts where the last one ended. Text with characters that cannot be carried is
// escaped and marked by an attribute.
XERCES_CPP_NAMESPACE_USE

namespace {

constexpr wchar_t kRecordFormatterSource[] = L"adxmlrecordformatter";
constexpr wchar_t kRecordFormatterClass[] = L"AdXMLRecordFormatter";

// The parts of one history entry, in the order the platform joins them.
const wchar_t *const kHistoryParts[] = {L"history_id",  L"action_timestamp", L"user_name",
                                        L"action_name", L"old_state",        L"new_state"};

// Carriage return, 0xD, is legal in XML but counts as not allowed here: a reader turns a literal
// one into a line feed, so it has to travel as an escape to survive. Surrogate values and 0xFFFE
// and 0xFFFF are outside the ranges too.
bool AllowedInXml(unsigned int c) {
    return c == 0x9 || c == 0xA || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The condition's own text becomes the message, widened by the L"" in front of it. The do/while
// form makes the macro a single statement, so it can stand in an if without braces.
#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond))                                                                               \
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"" #cond, kRecordFormatterSource, __LINE__);  \
    } while (0)

} // namespace

namespace {

// A backslash alone does not ask for escaping. Such text is written as it is and without the mark,
// so a reader must unescape marked text only, or it would halve double backslashes that belong to
// the value.
bool NeedsEscapeIn(const wchar_t *at, const wchar_t *end) {
    for (; at < end; ++at) {
        if (!AllowedInXml(static_cast<unsigned int>(*at)))
            return true;
    }
    return false;
}

CString EscapeOf(const wchar_t *at, const wchar_t *end) {
    CString out;
    for (; at < end; ++at) {
        const unsigned int c = static_cast<unsigned int>(*at);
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

// Calls `each(begin, end)` for every line of the text that is not empty: CR, LF and CRLF end a
// line. (The entries of a list, one a line, where an empty line holds no entry.)
template <typename Each> void ForEachLine(const wchar_t *at, const wchar_t *end, Each &&each) {
    while (at < end) {
        const wchar_t *stop = at;
        while (stop < end && *stop != L'\r' && *stop != L'\n')
            ++stop;
        if (stop > at)
            each(at, stop);
        // Steps over one line-end character. In CRLF the LF then starts an empty line, which is
        // skipped: "a", CRLF, CRLF, "b" calls each for a and b. At the end of the text nothing is
        // added, so the pointer does not run past it.
        at = stop + (stop < end ? 1 : 0);
    }
}

const wchar_t *StartOf(const CString &text) { return text.GetString(); }
// The end comes from the length, not from a terminator, so a zero character inside the text is
// examined like any other. Both pointers hold only while the text is unchanged.
const wchar_t *EndOf(const CString &text) { return text.GetString() + text.GetLength(); }

} // namespace

bool AdXMLRecordFormatter::NeedsEscape(const CString &text) {
    return NeedsEscapeIn(StartOf(text), EndOf(text));
}

CString AdXMLRecordFormatter::Escape(const CString &text) {
    return EscapeOf(StartOf(text), EndOf(text));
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
            // Without a closing brace the backslash is kept as plain text, and the characters
            // behind it are copied one by one.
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

// Sets the namespace and prefix of the root element; there are no rows to write until FormatRecord
// has been called.
AdXMLRecordFormatter::AdXMLRecordFormatter(AdSessionPtr session)
    : m_session(session), m_page(std::make_unique<PageText>()) {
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
        // Carried fields have no query, and column-form sub-queries run on the primary record
        // type, so neither can take further fields of the entry's type.
        if (sub.query && !sub.columnForm &&
            AdIsEqual(sub.query->GetPrimaryEntity()->GetName(), typeName))
            return &sub;
    }
    return nullptr;
}

// FormatPage uses this to keep a carried column out of the plain fields, since WriteSubQuery
// writes it.
bool AdXMLRecordFormatter::IsCarried(const AdQueryFieldDef *field) const {
    for (const SubQuery &sub : m_subQueries)
        if (sub.carried == field)
            return true;
    return false;
}

namespace {

// Whether the main query can read the field with the record, its rows and their order unchanged.
bool CanCarry(const AdQueryFieldDef *field) {
    return field->GetIsShown() && field->GetSortType() == AD_SORT_NONE &&
           field->GetAggregate() == AD_AGGREGATE_NONE && !field->IsGroupBy();
}

} // namespace

// Sets up a query that is run again for each record. The equality filter on filterPath starts
// without a value, and WriteSubQuery fills in the record's dbid. With a null column the caller
// adds the fields itself.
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
    // Goes from the last field to the first because RemoveField moves the later ones up: after
    // field 4 of 5 is removed, positions 3 to 1 are still right. As a result the sub-queries stand
    // in reverse field order.
    for (int position = query->GetFieldCount(); position >= 1; --position) {
        AdQueryFieldDef *field = query->GetField(position);
        if (!field || !field->GetFieldPath())
            continue;
        AdFieldPath *path = field->GetFieldPath();
        AdFieldDef *last = path->GetFieldDef();
        const AdFieldType_t type = field->GetFieldType();
        // True for fields whose entries are kept as text in one column: reference lists, and
        // attachments or history without a record type of their own.
        const bool ownColumn = type == AD_FIELD_REFERENCE_LIST ||
                               ((type == AD_FIELD_ATTACHMENTS || type == AD_FIELD_HISTORY) &&
                                !(last && last->LookupReferenceEntityDef()));
        if (ownColumn && CanCarry(field)) {
            // No query is stored for a carried field; the last member marks it, and its column
            // number is filled in below. The field also stays in the main query.
            m_subQueries.push_back({nullptr, type, path->GetName(), type != AD_FIELD_REFERENCE_LIST,
                                    AdResultSetPtr(), field});
        } else if (type == AD_FIELD_REFERENCE_LIST) {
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
                // No column is given, so the unique key fields are added to the new sub-query
                // right below.
                AddSubQuery(referenced, nullptr, L"entity_dbid", type, path->GetName(), false);
                AdFieldDefSetPtr keys = referenced->GetUniqueKeyFieldDefs();
                for (int k = 0; k < keys->GetLength(); ++k)
                    m_subQueries.back().query->BuildField(
                        referenced->GetFieldPath(keys->GetItem(k)->GetName(), 0));
            }
            query->RemoveField(position);
        } else if (type == AD_FIELD_DBID) {
            // Remembers that the dbid was asked for and has to be written. A dbid added further
            // down serves the sub-queries and stays out of the output.
            m_dbIdColumn = 1;
        } else if (type != AD_FIELD_DISPLAY_ID && last) {
            AdEntityDef *owner = last->GetEntityDef();
            if (owner && owner != primary) {
                // A field reached through another record type belongs to a history or attachments
                // list when the primary type has a field of such a type under the owner's name.
                // Other fields of foreign types stay in the main query.
                AdFieldDef *holder = primary->LookupFieldDef(owner->GetName());
                if (holder && (holder->GetFieldType() == AD_FIELD_HISTORY ||
                               holder->GetFieldType() == AD_FIELD_ATTACHMENTS)) {
                    // The path is rebuilt from the owner, because the sub-query runs on that type
                    // and not on the primary one.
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
    // Only a sub-query run per record needs its dbid. In a grouped query an added dbid field would
    // group the rows by record too, so it is added there as it always was.
    bool grouped = false;
    for (int position = 1; position <= query->GetFieldCount(); ++position) {
        const AdQueryFieldDef *field = query->GetField(position);
        grouped = grouped ||
                  (field && (field->IsGroupBy() || field->GetAggregate() != AD_AGGREGATE_NONE));
    }
    // Carried fields are read from the current row and need no dbid, so a query with nothing but
    // those goes without it. FormatPage insists on a dbid exactly when this is set.
    m_needsDbId = grouped || std::any_of(m_subQueries.begin(), m_subQueries.end(),
                                         [](const SubQuery &sub) { return !sub.carried; });
    if (!m_dbIdColumn && m_needsDbId)
        query->BuildField(primary->GetFieldPath(dbidName, 0));
    // Result positions are looked up last, after fields were removed and the dbid was possibly
    // added, since both can shift them.
    for (SubQuery &sub : m_subQueries)
        if (sub.carried)
            sub.column = query->GetResultPositionByField(sub.carried);
    resultSet->SetOption(AD_RESULT_FORWARD_ONLY);
    resultSet->Execute();
    int status = AD_ROW_NONE;
    resultSet->MoveFirst(status);
    // A deleted row still counts as a row here, as it does wherever this class moves a cursor.
    m_hasNext = status == AD_ROW_OK || status == AD_ROW_DELETED ? 1 : 0;
}

// The mark is an attribute, so it must be written before any text of the element; call this right
// after Begin.
void AdXMLRecordFormatter::SetText(PrettyXmlText &out, const wchar_t *text, const wchar_t *end) {
    if (NeedsEscapeIn(text, end)) {
        out.Attribute(kEscapedAttribute, L"1");
        out.Text(EscapeOf(text, end));
    } else {
        out.Text(text, static_cast<size_t>(end - text));
    }
}

void AdXMLRecordFormatter::WriteLines(const SubQuery &sub, const CString &text,
                                      PrettyXmlText &out) {
    ForEachLine(StartOf(text), EndOf(text), [&](const wchar_t *line, const wchar_t *end) {
        if (sub.type == AD_FIELD_REFERENCE_LIST) {
            out.Begin(L"value");
            SetText(out, line, end);
            out.End();
        } else if (sub.type == AD_FIELD_ATTACHMENTS) {
            out.Begin(L"inline");
            // The file name goes into an attribute, so SetText does not fit; the mark and the
            // escaping are done by hand, with the same test.
            const bool escape = NeedsEscapeIn(line, end);
            if (escape)
                out.Attribute(kEscapedAttribute, L"1");
            out.Attribute(L"filename", escape ? EscapeOf(line, end)
                                              : CString(line, static_cast<int>(end - line)));
            out.End();
        } else {
            // A history entry: its parts separated by TAB, empty ones too, the first six written.
            out.Begin(L"event");
            const wchar_t *part = line;
            // A line with the parts 7, T, U, Submit, an empty one and Open gives six elements, the
            // fifth empty. A shorter line ends at its last part, so 7 and T give two elements.
            for (int p = 0; p < 6; ++p) {
                const wchar_t *stop = std::find(part, end, L'\t');
                out.Begin(kHistoryParts[p]);
                SetText(out, part, stop);
                out.End();
                if (stop == end)
                    break;
                part = stop + 1;
            }
            out.End();
        }
    });
}

// Writes one list element for the current record. It is written even if there are no entries, so
// an empty list still shows in the output.
void AdXMLRecordFormatter::WriteSubQuery(SubQuery &sub, const CString &dbid, PrettyXmlText &out) {
    out.Begin(sub.tag);
    // The text comes from the main cursor's present row, so this must run before FormatPage moves
    // on. The dbid is not used and may be empty.
    if (sub.carried) {
        CString text;
        m_resultSet->GetColumnText(sub.column, text, 0);
        WriteLines(sub, text, out);
        out.End();
        return;
    }
    AdFilterNode *top = sub.query->GetTopFilterNode();
    CHECK(0 != top);
    // AddSubQuery builds a single filter. The check makes sure that the top node is that filter
    // and not a group of several, which the cast below depends on.
    CHECK(0 == top->NumChildren());
    auto *filter = static_cast<AdFieldFilter *>(top);
    // The value of the previous record is removed first; otherwise the sub-query would go on
    // matching the entries of earlier records too.
    filter->ClearValues();
    filter->AddValue(dbid);
    // The result set is built for the first record and then executed again with the new filter
    // value, which spares a new one per record.
    if (sub.rows == nullptr) {
        sub.rows = BuildResultSet(m_session, sub.query);
        sub.rows->SetOption(AD_RESULT_FORWARD_ONLY);
    }
    AdResultSetPtr rows = sub.rows;
    rows->Execute();
    int status = AD_ROW_NONE;
    rows->MoveFirst(status);
    const long columns = rows->GetColumnCount();
    for (; status == AD_ROW_OK || status == AD_ROW_DELETED; rows->MoveNext(status)) {
        if (sub.columnForm || sub.type == AD_FIELD_REFERENCE_LIST) {
            // The one text column: the first of the entries kept in a column, the last (behind
            // the dbid when asked for) of a reference list.
            CString text;
            rows->GetColumnText(sub.columnForm ? 1 : columns, text, 0);
            WriteLines(sub, text, out);
            continue;
        }
        // Entries of a record type of their own: the element's names must live until its end.
        std::vector<CString> names;
        std::vector<CString> texts;
        for (long c = 1; c <= columns; ++c) {
            AdQueryFieldDef *column = sub.query->GetFieldByResultPosition(c);
            // Result positions count from 1, and one without a query field is passed over. Name
            // and text are added together, so the same index fits both lists.
            if (!column)
                continue;
            names.push_back(column->GetFieldPath()->GetName());
            texts.emplace_back();
            rows->GetColumnText(c, texts.back(), 0);
        }
        if (sub.type == AD_FIELD_ATTACHMENTS) {
            out.Begin(L"inline");
            for (size_t i = 0; i < names.size(); ++i) {
                if (NeedsEscape(texts[i])) {
                    out.Attribute(kEscapedAttribute, L"1");
                    texts[i] = Escape(texts[i]);
                }
                out.Attribute(names[i], texts[i]);
            }
            out.End();
        } else {
            // Each column becomes an element of its own, escaped and marked separately, so one
            // unusual value does not affect its neighbours.
            out.Begin(L"event");
            for (size_t i = 0; i < names.size(); ++i) {
                out.Begin(names[i]);
                SetText(out, StartOf(texts[i]), EndOf(texts[i]));
                out.End();
            }
            out.End();
        }
    }
    out.End();
}

// Writes up to pageSize records from the row the cursor stands on and leaves it on the first row
// not written. Fewer are written when the rows run out, and m_hasNext then becomes 0.
void AdXMLRecordFormatter::FormatPage(PrettyXmlText &out, unsigned long pageSize) {
    Converting(kWriteCategory, kRecordFormatterClass, L"FormatRecord", kRecordFormatterSource,
               __LINE__, KeepText::LibraryOnly, [&] {
                   AdQueryDefPtr query = m_resultSet->GetQueryDef();
                   const CString typeName = m_resultSet->GetPrimaryEntity()->GetName();
                   // What each result column writes, found once for the page.
                   struct Column {
                       AdQueryFieldDef *field = nullptr; // none: not written
                       CString name;
                       bool dbid = false;
                       // Only a multi-line text with a choice list is split into lines; a short
                       // text keeps its value as the element's text, as every other type does.
                       bool choices = false;
                   };
                   // Index c of this table describes result column c + 1. The entries are not
                   // moved while records are written, so the names passed to the writer stay valid
                   // until their elements end.
                   std::vector<Column> columns(static_cast<size_t>(m_resultSet->GetColumnCount()));
                   for (size_t c = 0; c < columns.size(); ++c) {
                       AdQueryFieldDef *field =
                           query->GetFieldByResultPosition(static_cast<int>(c + 1));
                       // An entry left empty here is skipped in the record loop: columns without a
                       // field, and carried ones, which follow behind the plain fields.
                       if (!field || !field->GetFieldPath() || IsCarried(field))
                           continue;
                       AdFieldDef *last = field->GetFieldPath()->GetFieldDef();
                       columns[c] = {field, field->GetFieldPath()->GetName(),
                                     field->GetFieldType() == AD_FIELD_DBID,
                                     last && field->GetFieldType() == AD_FIELD_MULTILINE_TEXT &&
                                         last->IsChoiceListDefined()};
                   }
                   unsigned long written = 0;
                   CString value;
                   while (m_hasNext == 1 && written < pageSize) {
                       CString dbid;
                       out.Begin(typeName);
                       out.Begin(L"fields");
                       for (size_t c = 0; c < columns.size(); ++c) {
                           const Column &column = columns[c];
                           if (!column.field)
                               continue;
                           m_resultSet->GetColumnText(static_cast<long>(c + 1), value, 0);
                           if (column.dbid) {
                               // An empty dbid would make the sub-queries look for the wrong
                               // entries, so it stops the page.
                               CHECK(AdIsNonEmpty(value));
                               dbid = value;
                               // When the dbid was added just for the sub-queries it is kept for
                               // them and not shown as a field.
                               if (m_dbIdColumn) {
                                   out.Begin(column.name);
                                   SetText(out, StartOf(value), EndOf(value));
                                   out.End();
                               }
                               continue;
                           }
                           // The element is written for an empty value as well, so each record
                           // shows the same set of plain fields.
                           out.Begin(column.name);
                           if (!value.IsEmpty() && column.choices) {
                               ForEachLine(StartOf(value), EndOf(value),
                                           [&](const wchar_t *line, const wchar_t *end) {
                                               out.Begin(L"value");
                                               SetText(out, line, end);
                                               out.End();
                                           });
                           } else if (!value.IsEmpty()) {
                               SetText(out, StartOf(value), EndOf(value));
                           }
                           out.End();
                       }
                       // The dbid may stand in any column, so its presence can be checked only
                       // after the whole row has been read; the sub-queries below depend on it.
                       CHECK(!m_needsDbId || AdIsNonEmpty(dbid));
                       for (SubQuery &sub : m_subQueries)
                           WriteSubQuery(sub, dbid, out);
                       out.End(); // fields
                       out.End(); // the record
                       ++written;
                       int status = AD_ROW_NONE;
                       m_resultSet->MoveNext(status);
                       // The cursor is already moved on when the page ends, so it is known without
                       // another read whether a further page is needed.
                       m_hasNext = status == AD_ROW_OK || status == AD_ROW_DELETED ? 1 : 0;
                   }
               });
}

void AdXMLRecordFormatter::WritePage(PageText &text, const wchar_t *encoding,
                                     unsigned long pageSize, bool continued) {
    // The prefix is used only if a namespace is there to declare it; otherwise the root is plain
    // "records". WriteToString builds the same name to work out its cut, so the two must change
    // together.
    const CString root = m_prefix.IsEmpty() || m_namespaceUri.IsEmpty() ? CString(L"records")
                                                                        : m_prefix + L":records";
    PrettyXmlText out(text);
    if (continued) {
        // Takes up the writing inside a root that an earlier page opened, without a start tag. The
        // End at the bottom closes the root in both cases.
        out.ContinueRoot(root.GetString(), static_cast<size_t>(root.GetLength()));
    } else {
        text.Append(L"<?xml version=\"1.0\" encoding=\"");
        // Only names the encoding in the declaration; the page itself stays wide text, and
        // WriteToFile converts it.
        text.Append(encoding);
        text.Append(L"\" standalone=\"no\" ?>\n");
        out.Begin(root);
        if (!m_namespaceUri.IsEmpty())
            out.Attribute(m_prefix.IsEmpty() ? L"xmlns" : (L"xmlns:" + m_prefix).GetString(),
                          m_namespaceUri);
    }
    FormatPage(out, pageSize);
    out.End();
}

// With splitXml the pages, joined in order, make one document: the first opens the root, the last
// closes it, and the ones between carry records alone. Without it each call returns a complete
// document for its page.
CString AdXMLRecordFormatter::WriteToString(int splitXml, unsigned long pageSize) {
    CHECK(pageSize != 0);
    // A later page of a split export goes on behind the declaration and the root start tag of
    // the first, without them; with no record left it is empty.
    const bool continued = splitXml && !m_firstPage;
    if (continued && !HasNext())
        return CString();
    CString page;
    PageText &text = *m_page;
    // Asks for the size of the previous page plus a sixteenth, as pages tend to be alike: after
    // 1600 characters the request is 1700.
    text.WriteInto(page, m_lastPageSize + m_lastPageSize / 16);
    WritePage(text, L"UTF-16", pageSize, continued);
    size_t to = text.Size();
    // Taken before the cut, because the buffer has to hold the whole page including the end tag.
    m_lastPageSize = to;
    if (splitXml) {
        m_firstPage = 0;
        // Decided after the page was written, when the cursor shows whether more follows. The last
        // page keeps its end tag, and so does a single page that holds everything.
        if (HasNext()) {
            const CString rootTag = m_prefix.IsEmpty() || m_namespaceUri.IsEmpty()
                                        ? CString(L"records")
                                        : m_prefix + L":records";
            // The line break before the root end tag, the tag and the final line break.
            const size_t cut = static_cast<size_t>(2 + rootTag.GetLength() + 3);
            // For the root "records" the cut is 2 + 7 + 3 = 12: a line break, </, seven letters, >
            // and the final line break. The test keeps the unsigned subtraction from wrapping.
            to = to > cut ? to - cut : 0;
        }
    }
    // Ends the writing into page and sets its final length, so it must come before the return.
    text.Release(to);
    return page;
}

// Writes the next page as a complete document with its own declaration and root, without regard to
// the split state of WriteToString.
void AdXMLRecordFormatter::WriteToFile(const CString &path, unsigned long pageSize) {
    CHECK(pageSize != 0);
    TraceLine(kWriteCategory, 1, kRecordFormatterClass, L"WriteToFile", L" output file is: %s",
              path);
    // The target is judged before the page is taken from the rows: a refused file costs no
    // records, and a FIFO is never opened.
    lumarc::files::ReplacingFile file(lumarc::text::ToUtf8(path.GetString()));
    if (const int error = file.Open())
        ThrowFileNotWritten(path, error, kRecordFormatterClass, L"adxmlformatter", __LINE__);
    PageText &text = *m_page;
    // The page buffer is shared with WriteToString and kept between calls, so it is emptied before
    // use.
    text.Clear();
    WritePage(text, L"UTF-8", pageSize, false);
    int error = 0;
    text.ForEachPart(0, text.Size(), [&](std::wstring_view part) {
        const std::string bytes = lumarc::text::ToUtf8(part);
        // The first error is kept and the remaining parts are not written, so no file with a gap
        // in it can be committed.
        if (error == 0)
            error = file.Write(bytes.data(), bytes.size());
    });
    // Commit puts the new file in place and runs only if all parts were written. On a failure the
    // old file stays, but the page's records are already behind the cursor.
    if (error == 0)
        error = file.Commit();
    if (error != 0)
        ThrowFileNotWritten(path, error, kRecordFormatterClass, L"adxmlformatter", __LINE__);
}

// The library compiles as one unit: the next source defines its own CHECK.
#undef CHECK
