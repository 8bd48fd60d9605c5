// The import engine: packet entry and dispatch, the record, update, history, attachment and
// duplicate roads, and the one convention by which each of them reports failures.
#include "AdImporter.h"

#include "AttachmentCopy.h"
#include "PacketWalk.h"
#include "RecordFields.h"

#include <AdDateTime.h>
#include <AdEntityDef.h>
#include <AdFieldDef.h>
#include <AdFileUtil.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdNumberText.h>
#include <AdQueryDef.h>
#include <AdQueryFunctions.h>
#include <AdStringList.h>
#include <AdStringUtil.h>
#include <AdUserDataFunctions.h>
#include <KeMessage.h>
#include <KeMsgException.h>

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Sqlite.h"
#include "lumarc/text.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

const wchar_t kImporterSource[] = L"AdImporter";
// Upper bound on the history lines given to one ImportHistoryEntries call. It limits a call, not a
// commit: ReallyImportHistory stages all blocks first and commits them together.
constexpr int kHistoryBlock = 500;
// These kinds are compared by plain equality with what GetFieldType returns, so their numbers must
// agree with the metadata library. SetupFieldValues picks the treatment of a field by them; apart
// from the two kinds it skips, a number matching none of them is set as plain text.
constexpr AdFieldType_t kSingleReference = 5;
constexpr AdFieldType_t kReferenceList = 6;
constexpr AdFieldType_t kAttachmentList = 7;
constexpr AdFieldType_t kHistoryField = 10;

using recintake::Trace;
using Params = std::initializer_list<std::pair<const wchar_t *, CString>>;

// The full text of one of recintake's messages with its parameters filled.
CString Message(int number, Params params) {
    KeMessage message(number);
    message.SetType(3);
    for (const auto &param : params)
        message.SetParam(param.first, param.second);
    return message.GetFullMsg();
}

// Why an attachment file was not taken ("" when the file could not be read at all).
CString RefusalOf(recintake::AttachmentCopy::Outcome outcome, const CString &path,
                  const CString &folder) {
    using Outcome = recintake::AttachmentCopy::Outcome;
    // An empty folder is shown as "." so that the message names a place instead of leaving a gap.
    const CString where = folder.IsEmpty() ? CString(L".") : folder;
    switch (outcome) {
    case Outcome::kOutsideFolder:
        return Message(15877, {{L"_path_", path}, {L"_folder_", where}});
    case Outcome::kNotRegular:
        return Message(15878, {{L"_path_", path}});
    case Outcome::kTooLarge:
        return Message(15879,
                       {{L"_path_", path},
                        {L"_limit_", AdStr(static_cast<long>(recintake::kAttachmentSizeLimit))}});
    // The empty text adds nothing to the message AddAttachment has already begun, so the user then
    // sees just the id of the attachment that failed.
    default:
        return CString();
    }
}

// Extends the error text by what was thrown, the engine's one rule for caught failures: the old
// text, a line feed, then the new part. Called only from inside a catch handler.
void AppendCaught(CString &errors) {
    try {
        // Throwing the current exception again lets the handlers below sort it by type, so one
        // function serves each catch (...) of the roads. With no exception being handled, a bare
        // throw ends the program through std::terminate. A plain int, such as the roads' own throw
        // 0, would end up as "unknown exception", so the roads that use it catch int first.
        throw;
    } catch (KeMsgException *exception) {
        errors += L"\n";
        errors += AdExtractFirstMsgAndDeleteException(exception);
    } catch (CException *exception) {
        wchar_t text[4096] = {0};
        exception->GetErrorMessage(text, 4096);
        // An MFC exception caught by pointer belongs to the handler, which must call Delete once
        // the message has been copied out. The thrown CString below is likewise freed here, after
        // its text was appended.
        exception->Delete();
        errors += L"\nCaught a CException: ";
        errors += text;
    } catch (CString *text) {
        errors += L"\nCaught a CString: ";
        errors += *text;
        delete text;
    } catch (...) {
        errors += L"\nCaught an unknown exception";
    }
}

// An import step's own calls on the store (its record id's reservation, its write transaction's
// beginning and commit) go through the one conversion of store failures every other store call
// of the roads goes through: a lock held past the wait, a full disk or a file at its size limit
// is then reported in the store's words, not as an unknown exception.
void HoldRecordId(const AdSessionPtr &session) {
    AdStoreCall([&] { lumarc::metadata::EngineOf(session.get()).HoldRecordDbId(); });
}

// The transaction lives in the caller's optional and the returned reference points into it, so the
// optional must outlive each use of the reference. A road that leaves without CommitStep lets the
// optional go out of scope, which gives up whatever was written in the step.
lumarc::store::Transaction &BeginStep(const AdSessionPtr &session,
                                      std::optional<lumarc::store::Transaction> &step) {
    AdStoreCall([&] {
        step.emplace(lumarc::metadata::EngineOf(session.get()).DataDb(),
                     lumarc::store::Transaction::Whole);
    });
    return *step;
}

void CommitStep(lumarc::store::Transaction &step) {
    AdStoreCall([&] { step.Commit(); });
}

// Reverts a record that a failed step left open; a failure of the revert itself only adds to the
// error text. Called from inside a catch handler.
void RevertOpenRecord(const AdEntityPtr &record, CString &errors) {
    // The record is null when the failure came before it was opened, and not editable once it has
    // been committed; in both cases there is nothing to revert. The try block keeps a failing
    // Revert from leaving the caller's handler, which still has its cleanup to do.
    try {
        if (record && record->IsEditable())
            record->Revert();
    } catch (...) {
        AppendCaught(errors);
    }
}

void FreeMaps(std::list<CMapStringToString *> &maps) {
    for (CMapStringToString *map : maps)
        delete map;
    maps.clear();
}

// Owns the maps a split gives, whatever way the element is left.
struct MapList {
    // The raw pointers have one owner at a time, which is why copying is deleted: two lists
    // holding the same maps would both delete them. Moving hands the list over and leaves the
    // source empty, so the destructor of the moved-from object frees nothing.
    std::list<CMapStringToString *> maps;
    MapList() = default;
    explicit MapList(std::list<CMapStringToString *> &&taken) : maps(std::move(taken)) {}
    MapList(const MapList &) = delete;
    MapList &operator=(const MapList &) = delete;
    MapList(MapList &&other) noexcept : maps(std::move(other.maps)) {}
    ~MapList() { FreeMaps(maps); }
};

// Looks the key up exactly as spelled, and gives an empty text when it is absent, so a caller
// cannot tell a missing key from an empty value.
CString Value(const CMapStringToString &map, const wchar_t *key) {
    CString value;
    map.Lookup(key, value);
    return value;
}

// Walks the whole map because its hash lookup tells upper from lower case. Should two names differ
// only in case, the one the map's own order brings first wins. A missing name gives an empty text,
// as in Value.
CString ValueNoCase(const CMapStringToString &map, const wchar_t *key) {
    POSITION pos = map.GetStartPosition();
    while (pos != nullptr) {
        CString name, value;
        map.GetNextAssoc(pos, name, value);
        if (name.CompareNoCase(key) == 0)
            return value;
    }
    return CString();
}

// Whether a text fits the fixed UTF-16 field of the store's history block it stands for (room
// for its units and the terminating zero): longer texts are refused, never cut.
template <size_t N> bool Fits(const char16_t (&)[N], std::wstring_view text) {
    // No character takes more than two UTF-16 units: a short text fits without being measured.
    if (text.size() * 2 <= N - 1)
        return true;
    // One unit of N is kept for the terminating zero. For a field of 51 units there is room for
    // 50: a text of 25 characters passes the test above unmeasured, since 25 * 2 = 50, while one
    // of 30 is measured here and fits if it takes 30 units but not if each character needs a
    // surrogate pair, which makes 60.
    return lumarc::text::Utf16Length(text) <= N - 1;
}

// A view need not end in a zero, so the length is passed along instead of letting CString search
// for the end.
CString TextOf(std::wstring_view text) {
    return CString(text.data(), static_cast<int>(text.size()));
}

// Case folding keeps a text's length in characters: texts of other lengths are never the same.
bool SameNoCase(const CString &text, const CString &other) {
    return text.GetLength() == other.GetLength() && text.CompareNoCase(other) == 0;
}

// The word BLANK, in any case, is how a packet asks for a field to be cleared. A truly empty value
// cannot say this, because SetupRecordMap drops empty values and the field is then left as it is.
// The text is not trimmed here: the reference kinds trim before asking, plain fields do not.
BOOL IsBlank(const CString &value) {
    return value.GetLength() == 5 && value.CompareNoCase(L"BLANK") == 0;
}

// A parsed time as the store's history takes it, "YYYY-MM-DD HH:MM:SS": the digits written
// straight for the four-digit years the parser gives, the formatter for anything else.
CString TimestampText(const AdDateTime &when) {
    const int year = when.GetYear();
    // The digit writer below has exactly four places for the year and would lose the leading
    // digits of a longer one.
    if (year < 1000 || year > 9999)
        return when.Format(L"%Y-%m-%d %H:%M:%S");
    wchar_t text[] = L"0000-00-00 00:00:00";
    // Writes the digits from the right and pads with zeros: put(5, 7, 2) sets '7' at index 6, then
    // '0' at index 5, giving "07". The separators of the template are at 4, 7, 10, 13 and 16,
    // which none of the calls below touches.
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<wchar_t>(L'0' + value % 10);
    };
    put(0, year, 4);
    put(5, when.GetMonth(), 2);
    put(8, when.GetDay(), 2);
    put(11, when.GetHour(), 2);
    put(14, when.GetMinute(), 2);
    put(17, when.GetSecond(), 2);
    return CString(text, 19);
}

} // namespace

// The defaults describe a plain record import that creates what it cannot find, yet none of them
// is used until a configuration packet has been accepted: while m_bConfigured is FALSE, Import
// refuses data packets.
AdImporter::AdImporter()
    : m_pEntityDef(nullptr), m_strImportDataType(L"record"),
      m_mapRecord(std::make_unique<recintake::RecordFields>()), m_bImportState(FALSE),
      m_bUpdateRecord(FALSE), m_bReplaceRefList(FALSE), m_bUpdateInsert(TRUE), m_bConfigured(FALSE),
      m_pRecordParser(nullptr) {
    Trace(kImporterSource, L"Constructor");
}

AdImporter::~AdImporter() {
    Trace(kImporterSource, L"Destructor");
    delete m_pRecordParser;
    DiscardHistory();
}

// A null folder is stored as an empty one, so the rest of the importer has just one form of "no
// folder" to handle.
void AdImporter::SetAttachmentFolder(const wchar_t *folder) {
    m_attachmentFolder = folder != nullptr ? folder : L"";
}

void AdImporter::SetSession(AdSessionPtr session) {
    Trace(kImporterSource, L"SetSession");
    m_pSession = session;
}

// Takes one packet, which is either configuration or data. A configuration packet sets the members
// that steer later calls; a data packet is read with those settings and sent down the record,
// history or attachment road. The settings stay in force from call to call, so one configuration
// can serve many data packets. The result is empty on success and otherwise the error text;
// failures caught here are turned into text instead of being thrown at the caller.
CString AdImporter::Import(const wchar_t *packet) {
    CString errors;
    // Measuring a whole packet costs a pass over it: only for the trace.
    if (recintake::TraceOn())
        Trace(kImporterSource, L"Import begins, xml_packet length = %d",
              static_cast<int>(
                  lumarc::text::Utf16Length(std::wstring_view(packet != nullptr ? packet : L""))));
    try {
        // The readers walk UTF-8; characters no UTF-8 can hold become U+FFFD, as the code page
        // converter would make them.
        const std::string utf8 = lumarc::text::ToUtf8(packet != nullptr ? packet : L"");
        const char *bytes = utf8.c_str();
        AdImportConfigurationDataParser configuration;
        configuration.SetInputData(bytes);
        if (configuration.IsConfigurationData()) {
            Trace(kImporterSource, L"Import IsConfigurationData");
            CString recordType = configuration.GetRecordType();
            AdEntityDef *entityDef = nullptr;
            try {
                // The record type is looked up before the members are touched. An unknown type,
                // whether reported by an exception or by a null result, is answered with message
                // 15873, while the library's own words go just to the trace.
                entityDef = GetEntityDef(m_pSession, recordType);
                if (entityDef == nullptr)
                    AdThrowMsgExcept(AdGetBadValue0MsgID(), L"entityDef != 0", L"adimporter",
                                     __LINE__);
            } catch (KeMsgException *exception) {
                CString core = AdExtractFirstMsgAndDeleteException(exception);
                errors = Message(15873, {{L"_datatype_", recordType}});
                Trace(kImporterSource, L"Import ends with error: %s, Core error: %s",
                      errors.GetString(), core.GetString());
                return errors;
            }
            CString dataType = configuration.GetImportDataType();
            if (dataType.CompareNoCase(L"record") != 0 && dataType.CompareNoCase(L"history") != 0 &&
                dataType.CompareNoCase(L"attachments") != 0) {
                // An unknown kind would make every later data packet a silent no-op.
                errors = Message(15880, {{L"_value_", dataType}});
                Trace(kImporterSource, L"Import ends with error: %s", errors.GetString());
                return errors;
            }
            // The members are assigned after the record type and the data kind have passed their
            // checks, so a packet refused by either check leaves the earlier configuration in
            // force.
            m_pEntityDef = entityDef;
            m_originalID = configuration.GetOriginalID();
            m_duplicateID = configuration.GetDuplicateID();
            m_strImportDataType = dataType;
            m_bImportState = configuration.GetImportState();
            m_bUpdateRecord = configuration.GetUpdateRecord();
            m_bReplaceRefList = configuration.GetReplaceRefList();
            m_bUpdateInsert = configuration.GetUpdateInsert();
            configuration.GetRecordReferenceMapping(m_mapRecordReference);
            m_bConfigured = TRUE;
        } else {
            Trace(kImporterSource, L"Import is record data");
            if (!m_bConfigured) {
                errors = Message(15867, {});
                Trace(kImporterSource, L"Import ends with error: %s", errors.GetString());
                return errors;
            }
            // Lines queued for an earlier packet carry that packet's record ids and must not be
            // written along with this one.
            DiscardHistory();
            std::unique_ptr<AdImportRecordParser> reader(new AdImportRecordParser);
            m_pRecordParser = reader.get();
            m_pRecordParser->SetInputData(bytes);
            try {
                if (m_strImportDataType.CompareNoCase(L"record") == 0) {
                    // All records of the packet share one error text. Both roads stop right after
                    // SetupRecordMap when that text is not empty, so once a record has failed,
                    // those after it are read but not imported; the ones before it stay committed.
                    while (m_pRecordParser->NextRecord()) {
                        if (m_bUpdateRecord)
                            UpdateRecord(errors);
                        else
                            ImportRecord(errors);
                    }
                } else if (m_strImportDataType.CompareNoCase(L"history") == 0) {
                    ImportHistory(errors);
                } else if (m_strImportDataType.CompareNoCase(L"attachments") == 0) {
                    ImportAttachment(errors);
                }
            } catch (...) {
                // The parser is owned by the local reader, while the destructor of the importer
                // deletes whatever m_pRecordParser holds. The member is therefore cleared before
                // reader frees the parser, or the same object would be deleted twice. The normal
                // way out below does the same.
                m_pRecordParser = nullptr;
                throw;
            }
            m_pRecordParser = nullptr;
        }
    } catch (...) {
        AppendCaught(errors);
        // What was thrown may have passed over a road's own cleanup, so the field map and the
        // queued history are emptied here before the next packet can meet them.
        CleanupRecordMap();
        DiscardHistory();
    }
    if (errors.IsEmpty()) {
        Trace(kImporterSource, L"Import ends successfully.");
        return CString();
    }
    Trace(kImporterSource, L"Import ends with error: %s", errors.GetString());
    return errors;
}

void AdImporter::DiscardHistory() { m_history.clear(); }

// Gives the result set back to the session and clears the caller's pointer, so a second call on
// the same pointer does nothing. The roads can thus call it on each way out without tracking
// whether a lookup was made.
void AdImporter::ReleaseResults(AdResultSetPtr &results) {
    if (results) {
        UnbuildResultSet(m_pSession, results);
        results = nullptr;
    }
}

// Commits only what has passed validation; a message id of 0 means success in both steps. A
// failure replaces the error text rather than adding to it. With framed set, the library's text is
// wrapped in 15869 (validation) or 15870 (commit); without it, as UpdateRecord asks, the text is
// passed on bare. The record is not reverted here: that is left to the caller.
BOOL AdImporter::ValidateAndCommit(AdEntityPtr record, BOOL framed, CString &errors) {
    KeMessage validation;
    record->Validate(validation);
    if (validation.GetID() != 0) {
        errors = framed ? Message(15869, {{L"_coreinfo_", validation.GetFullMsg()}})
                        : validation.GetFullMsg();
        return FALSE;
    }
    KeMessage commit;
    record->Commit(commit);
    if (commit.GetID() != 0) {
        errors =
            framed ? Message(15870, {{L"_coreinfo_", commit.GetFullMsg()}}) : commit.GetFullMsg();
        return FALSE;
    }
    return TRUE;
}

// ---- the record road -------------------------------------------------------------------------

BOOL AdImporter::ImportRecord(CString &errors, lumarc::store::Transaction *step) {
    Trace(kImporterSource, L"ImportRecord begins");
    AdEntityPtr record;
    try {
        SetupRecordMap(errors);
        if (!errors.IsEmpty()) {
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        {
            // The record and its history land in one write transaction: both or neither. It
            // also spares the field lookups a read transaction each. No reservation of record
            // ids may join it, so the record's id is reserved before it opens. Every failure
            // gives up the whole step, so the writes inside it take no savepoints of their own.
            std::optional<lumarc::store::Transaction> own;
            // The order matters: the id is reserved first, then the transaction opens. Inside it
            // AddHistory already needs the record's id, before the record itself is committed.
            if (step == nullptr) {
                HoldRecordId(m_pSession);
                step = &BeginStep(m_pSession, own);
            }
            // A null id asks for a new record; the other roads pass the id their lookup found and
            // open that record. m_strState is empty unless the configuration imports states and
            // the element names one.
            record = ImportEntity(m_pSession, m_pEntityDef, m_strState, nullptr);
            if (!SetupFieldValues(record, errors) || !ValidateAndCommit(record, TRUE, errors)) {
                // The queued lines belong to the record being given up; left in the queue, they
                // could be written under its id by a later call.
                DiscardHistory();
                record->Revert();
                CleanupRecordMap();
                Trace(kImporterSource, L"ImportRecord ends with error: %s", errors.GetString());
                return FALSE;
            }
            // The record's commit has succeeded but the transaction is still open. Returning here
            // without CommitStep takes the record back together with its history.
            if (!ReallyImportHistory(errors) || !errors.IsEmpty()) {
                CleanupRecordMap();
                Trace(kImporterSource, L"ImportRecord ends with error: %s", errors.GetString());
                return FALSE;
            }
            CommitStep(*step);
        }
        // The link is made after the step has been committed, so a failure here is reported while
        // the record and its history stay stored.
        if ((!m_duplicateID.IsEmpty() && !MarkDuplicates(record, errors)) || !errors.IsEmpty()) {
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        CleanupRecordMap();
        Trace(kImporterSource, L"ImportRecord ends");
        return TRUE;
    } catch (...) {
        AppendCaught(errors);
        DiscardHistory();
        if (record && record->IsEditable())
            record->Revert();
        CleanupRecordMap();
        Trace(kImporterSource, L"ImportRecord ends with error: %s", errors.GetString());
        return FALSE;
    }
}

// Reads the parser's current element into m_mapRecord and takes out what must not be set as a
// field: empty values, the state and the duplicate's id. The original id is copied to its member
// but stays in the map, so it is also stored in the record. Just m_strState is reset here; the two
// id values are cleared by CleanupRecordMap, which each road must run on its way out, or an
// element without an id would be looked up by its predecessor's.
void AdImporter::SetupRecordMap(CString &errors) {
    Trace(kImporterSource, L"SetupRecordMap begins");
    try {
        recintake::RecordFields &fields = *m_mapRecord;
        m_pRecordParser->GetRecordFields(fields);
        m_strState.Empty();
        CString stateField;
        // SetupRecordMap looks for a state field only in record types of kind 1. For the others
        // stateField stays empty, and so does m_strState.
        bool stateful = m_pEntityDef->GetType() == 1;
        if (stateful) {
            if (AdFieldDef *state = m_pEntityDef->GetStateFieldDef())
                stateField = state->GetName();
        }
        std::vector<int> removed;
        for (int at = fields.First(); at != recintake::RecordFields::kNone; at = fields.Next(at)) {
            const CString &name = fields.At(at).key;
            const CString &value = fields.At(at).value;
            if (value.IsEmpty()) {
                removed.push_back(at);
            } else if (!stateField.IsEmpty() && SameNoCase(name, stateField)) {
                // The state leaves the map whether or not it is to be imported. It travels through
                // ImportEntity by way of m_strState and is not set as an ordinary field.
                m_strState = m_bImportState ? value : CString();
                removed.push_back(at);
            } else if (!m_originalID.IsEmpty() && SameNoCase(name, m_originalID)) {
                m_originalID_value = value;
            } else if (!m_duplicateID.IsEmpty() && SameNoCase(name, m_duplicateID)) {
                m_duplicateID_value = value;
                removed.push_back(at);
            }
        }
        // Removal waits until the walk is over, so that Next is not asked to go on from an entry
        // that is already gone.
        for (int at : removed)
            fields.Remove(at);
        Trace(kImporterSource, L"SetupRecordMap ends");
    } catch (...) {
        AppendCaught(errors);
        Trace(kImporterSource, L"SetupRecordMap ends with error: %s", errors.GetString());
    }
}

// Copies the map into the open record, each field by its kind, and stops at the first failure;
// what was set before that is undone by the caller's Revert. The record library reports through
// returned texts, where empty means success, and for that reason errors must be empty on entry:
// otherwise the loop would end after the first field it handles.
BOOL AdImporter::SetupFieldValues(AdEntityPtr record, CString &errors) {
    Trace(kImporterSource, L"SetupFieldValues begins");
    try {
        const recintake::RecordFields &fields = *m_mapRecord;
        for (int at = fields.First(); at != recintake::RecordFields::kNone; at = fields.Next(at)) {
            const recintake::RecordFields::Field *field = &fields.At(at);
            const CString &name = field->key;
            AdFieldType_t kind = record->GetFieldType(name);
            CString referenced;
            // A mapped field does not hold the key the store expects but a value of some other
            // field of the referenced record; referenced is the name of that field, and
            // ResolveReference turns the value into the key. Unmapped references are set as they
            // came.
            bool mapped = m_mapRecordReference.Lookup(name, referenced) != FALSE;
            if (kind == kSingleReference) {
                CString value = field->value;
                value.Trim();
                if (value.IsEmpty())
                    continue;
                // BLANK becomes an empty text, which clears the reference and is not looked up, as
                // no record could match it. A value of nothing but spaces was skipped above and
                // leaves the field alone.
                if (IsBlank(value))
                    value.Empty();
                if (mapped && !value.IsEmpty() &&
                    !ResolveReference(record, name, value, referenced, errors))
                    break;
                errors = record->SetFieldValue(name, value, 1);
            } else if (kind == kReferenceList) {
                CString value = field->value;
                value.Trim();
                if (IsBlank(value))
                    value.Empty();
                CStringArray pieces;
                m_pRecordParser->SplitReferenceListValue(value, pieces);
                // With replacement on, the old entries go before the new ones are added, so BLANK
                // empties the list. With it off, the pieces are added to what is there and BLANK
                // changes nothing.
                if (m_bReplaceRefList) {
                    CStringArray old;
                    // The old values are copied out first, since deleting entries changes the very
                    // list they come from.
                    record->GetFieldValue(name)->GetValue(old);
                    for (INT_PTR i = 0; i < old.GetSize(); ++i)
                        record->DeleteFieldValue(name, old[i], 1);
                }
                for (INT_PTR i = 0; i < pieces.GetSize() && errors.IsEmpty(); ++i) {
                    CString piece = pieces[i];
                    piece.Trim();
                    if (piece.IsEmpty())
                        continue;
                    if (mapped && !ResolveReference(record, name, piece, referenced, errors))
                        break;
                    errors = record->AddFieldValue(name, piece, 1);
                }
            } else if (kind == kAttachmentList) {
                MapList attachments(m_pRecordParser->ExtractAttachmentData(field->value));
                AddAttachment(record, name, attachments.maps, errors);
            } else if (kind == kHistoryField) {
                // The lines are just checked and queued here. They reach the store when the road
                // calls ReallyImportHistory, after the record has been committed.
                AddHistory(record->GetDbId(), m_pRecordParser->SplitHistoryLines(field->value),
                           errors);
            } else if (kind == 8 || kind == 11) {
                continue;
            } else {
                const CString &value = field->value;
                if (value.IsEmpty())
                    continue;
                errors = record->SetFieldValue(name, IsBlank(value) ? L"" : value.GetString(), 1);
            }
            if (!errors.IsEmpty())
                break;
        }
        if (!errors.IsEmpty()) {
            Trace(kImporterSource, L"SetupFieldValues ends with error: %s", errors.GetString());
            return FALSE;
        }
        Trace(kImporterSource, L"SetupFieldValues ends");
        return TRUE;
    } catch (...) {
        AppendCaught(errors);
        Trace(kImporterSource, L"SetupFieldValues ends with error: %s", errors.GetString());
        return FALSE;
    }
}

// Picks the key by which the referenced record type is known and lets IsReferenceIDValid swap
// value for it. Types of kind 1 use "ID" and types with a single unique key use that key. With
// several unique keys, just a part labelled dbid is translated. A field without a referenced type,
// or a type without a usable key label, leaves value as it is and counts as success. FALSE means
// errors has been set.
BOOL AdImporter::ResolveReference(AdEntityPtr record, const CString &fieldName, CString &value,
                                  const CString &referencedField, CString &errors) {
    AdFieldDef *fieldDef = record->GetEntityDef()->GetFieldDef(fieldName, 0);
    AdEntityDef *target = fieldDef != nullptr ? fieldDef->GetReferenceEntityDef() : nullptr;
    if (target == nullptr)
        return TRUE;
    if (target->GetType() == 1)
        return IsReferenceIDValid(record, fieldName, value, referencedField, L"ID", errors);
    if (target->NumUniqueKeyFieldDefs() > 1) {
        CStringArray labels;
        target->GetUniqueKeyFieldDefLabels(labels);
        for (INT_PTR i = 0; i < labels.GetSize(); ++i) {
            if (labels[i].CompareNoCase(L"dbid") != 0)
                continue;
            CStringArray words;
            // The first word is taken as the value to look up and the rest is kept. If "A7 North"
            // comes in and the record found by "A7" has the dbid 1234, value becomes "1234 North".
            AdSplitString(value, L" ", words);
            if (words.GetSize() == 0)
                continue;
            CString first = words[0];
            if (!IsReferenceIDValid(record, fieldName, first, referencedField, L"DBID", errors))
                return FALSE;
            CString rebuilt = first;
            for (INT_PTR w = 1; w < words.GetSize(); ++w)
                rebuilt += L" " + words[w];
            value = rebuilt;
        }
        return TRUE;
    }
    CStringArray labels;
    target->GetUniqueKeyFieldDefLabels(labels);
    CString key = labels.GetSize() > 0 ? labels[0] : CString();
    return IsReferenceIDValid(record, fieldName, value, referencedField, key, errors);
}

// Finds the one record whose referencedFieldName equals fieldValue and replaces fieldValue by that
// record's unique key. An empty field name, value or key name is accepted without a lookup. No
// match and several matches are both errors, and fieldValue is then left unchanged.
BOOL AdImporter::IsReferenceIDValid(AdEntityPtr record, CString fieldName, CString &fieldValue,
                                    CString referencedFieldName, CString uniqueKey,
                                    CString &errors) {
    Trace(kImporterSource,
          L"IsReferenceIDValid begins, fieldName: %s, fieldValue: %s, referencedFieldName: %s, "
          L"uniqueKey: %s",
          fieldName.GetString(), fieldValue.GetString(), referencedFieldName.GetString(),
          uniqueKey.GetString());
    AdResultSetPtr results;
    AdQueryDefPtr query;
    try {
        if (!record)
            AdThrowMsgExcept(AdGetBadValue0MsgID(), L"impEntity != 0", L"adimporter", 272);
        if (fieldName.IsEmpty() || fieldValue.IsEmpty() || uniqueKey.IsEmpty()) {
            Trace(kImporterSource, L"IsReferenceIDValid ends");
            return TRUE;
        }
        AdEntityDef *target =
            record->GetEntityDef()->GetFieldDef(fieldName, 0)->GetReferenceEntityDef();
        query = BuildQueryDef(m_pSession, target, 0);
        // The unique key is the one field asked for, so it is column 1 when the row is read below.
        query->BuildField(target->GetFieldPath(uniqueKey, 0));
        query->BuildFilter(nullptr, referencedFieldName, AD_COMP_OP_EQ, fieldValue, 1);
        results = BuildResultSet(m_pSession, query);
        // Starts as "no match" and is corrected by what the rows show: 15868 when there is a
        // second row, 0 when there is exactly one. A missing result set therefore also ends as
        // 15865.
        int number = 15865;
        if (results) {
            results->Execute();
            int status = 1;
            results->MoveFirst(status);
            if (status == 1) {
                CString key;
                // The key must be read before MoveNext, which is called just to see whether a
                // second record matches and leaves the first row behind.
                results->GetColumnText(1, key, 0);
                int second = 0;
                results->MoveNext(second);
                if (second == 1) {
                    number = 15868;
                } else {
                    fieldValue = key;
                    number = 0;
                }
            }
        }
        ReleaseResults(results);
        UnbuildQueryDef(m_pSession, query);
        if (number == 0) {
            Trace(kImporterSource, L"IsReferenceIDValid ends");
            return TRUE;
        }
        errors = Message(number,
                         {{L"_entitydef_", record->GetEntityDef()->GetName()},
                          {L"_fieldname_", fieldName},
                          {L"_refentitydef_", record->GetFieldReferencedEntityDefName(fieldName)}});
    } catch (...) {
        AppendCaught(errors);
        results = nullptr;
    }
    Trace(kImporterSource, L"IsReferenceIDValid ends with error: %s", errors.GetString());
    return FALSE;
}

// Clears what belongs to a single element: its fields, its state and its two id values. The
// configuration stays, since the next element needs it, and so does the queued history, which has
// its own DiscardHistory.
void AdImporter::CleanupRecordMap() {
    Trace(kImporterSource, L"CleanupRecordMap");
    m_mapRecord->Clear();
    m_strState.Empty();
    m_duplicateID_value.Empty();
    m_originalID_value.Empty();
}

// ---- history ---------------------------------------------------------------------------------

BOOL AdImporter::IsHistoryFieldEmpty(const CString &historyId, const wchar_t *fieldName,
                                     const CString &value, long lineNumber, CString &errors) {
    if (!AdIsEmpty(value))
        return FALSE;
    CString line;
    line.Format(L"%ld", lineNumber);
    CString inner = Message(15875, {{L"_field_name_", fieldName},
                                    {L"_linenum_", line},
                                    {L"_id_", m_originalID},
                                    {L"_idvalue_", m_originalID_value}});
    errors += Message(15872, {{L"_historyid_", historyId}, {L"_coreinfo_", inner}});
    errors += L"\n";
    return TRUE;
}

// Checks the lines of one record and queues the good ones in m_history; nothing is written to the
// store here. A bad line is reported and skipped, and the rest are still checked, so one run shows
// the faults of them all. Good lines stay queued beside the errors, which means the caller has to
// discard the queue when errors is not empty.
void AdImporter::AddHistory(long recordDbId, const std::vector<AdHistoryLine> &lines,
                            CString &errors) {
    Trace(kImporterSource, L"AddHistory begins");
    try {
        // What is the same for every line is measured once.
        static const AdHistory kBlock{};
        const CString typeName = m_pEntityDef->GetName();
        const bool originalIdFits = Fits(kBlock.m_originalIdField, m_originalID.GetString());
        const bool typeNameFits = Fits(kBlock.m_entityDefName, typeName.GetString());
        const long typeId = m_pEntityDef->GetDbId();
        CString actionText;
        long lineNumber = 0;
        for (const AdHistoryLine &line : lines) {
            // Counted from 1 and raised before any check, so rejected lines count too and the
            // number in a message is the line's place in the element.
            ++lineNumber;
            // Only the messages of a bad line show its number.
            auto number = [lineNumber] {
                CString text;
                text.Format(L"%ld", lineNumber);
                return text;
            };
            // The line's fields in the order of AdHistoryLine.
            const std::wstring_view historyId = line.fields[0];
            const std::wstring_view user = line.fields[2];
            const std::wstring_view actionName = line.fields[3];
            const std::wstring_view oldState = line.fields[4];
            const std::wstring_view newState = line.fields[5];
            const std::wstring_view comments = line.fields[6];
            auto reject = [&](const CString &inner, bool replace) {
                CString text =
                    Message(15872, {{L"_historyid_", TextOf(historyId)}, {L"_coreinfo_", inner}});
                if (replace) {
                    errors = text;
                } else {
                    errors += text;
                    errors += L"\n";
                }
                Trace(kImporterSource, L"AddHistory error: %s", errors.GetString());
            };
            AdDateTime when;
            actionText.SetString(line.fields[1].data(), static_cast<int>(line.fields[1].size()));
            if (!when.ParseDateTime(actionText, 0)) {
                reject(Message(15861, {{L"_value_", actionText},
                                       {L"_linenum_", number()},
                                       {L"_id_", m_originalID},
                                       {L"_idvalue_", m_originalID_value}}),
                       false);
                continue;
            }
            const CString action = TimestampText(when);
            auto empty = [&](const wchar_t *field, std::wstring_view value) {
                return value.empty() &&
                       IsHistoryFieldEmpty(TextOf(historyId), field, CString(), lineNumber, errors);
            };
            // The chain stops at the first empty field, so a line with no user and no old state is
            // reported once, for the user. Comments are not in the list because they may be empty.
            if (empty(L"user_name", user) || empty(L"action_name", actionName) ||
                empty(L"old_state", oldState) || empty(L"new_state", newState)) {
                Trace(kImporterSource, L"AddHistory error: %s", errors.GetString());
                continue;
            }
            // A text longer than the store's history block holds rejects the line rather than
            // being cut.
            const std::pair<const wchar_t *, bool> fits[] = {
                {L"original_id", originalIdFits},
                {L"record_type", typeNameFits},
                {L"action_timestamp", Fits(kBlock.m_actionTimestamp, action.GetString())},
                {L"user_name", Fits(kBlock.m_userName, user)},
                {L"action_name", Fits(kBlock.m_actionName, actionName)},
                {L"old_state", Fits(kBlock.m_oldState, oldState)},
                {L"new_state", Fits(kBlock.m_newState, newState)},
                {L"comments", Fits(kBlock.m_comments, comments)}};
            const wchar_t *tooLong = nullptr;
            // Keeps the first field that does not fit: if both the user name and the comments are
            // too long, the message names user_name. The first two entries are the same for each
            // line, so a too long original id field or type name rejects them all.
            for (const auto &fit : fits)
                if (!fit.second && tooLong == nullptr)
                    tooLong = fit.first;
            if (tooLong != nullptr) {
                reject(Message(15881, {{L"_field_name_", tooLong}, {L"_linenum_", number()}}),
                       false);
                continue;
            }
            // The entry is added after the last check, so a rejected line leaves no half-filled
            // entry in the queue.
            lumarc::store::HistoryEntry &entry = m_history.emplace_back();
            entry.recordDbId = recordDbId;
            entry.recordTypeId = typeId;
            entry.actionTimestamp.assign(action.GetString(),
                                         static_cast<size_t>(action.GetLength()));
            entry.user = user;
            entry.action = actionName;
            entry.oldState = oldState;
            entry.newState = newState;
            entry.comments = comments;
        }
        Trace(kImporterSource, L"AddHistory ends");
    } catch (...) {
        AppendCaught(errors);
        Trace(kImporterSource, L"AddHistory ends with error: %s", errors.GetString());
    }
}

// Writes the queued lines and leaves the queue empty whichever way it ends. An empty queue is a
// success, as records often bring no history. It does not open the transaction that ties the lines
// to their record: each road opens that first and commits it afterwards.
BOOL AdImporter::ReallyImportHistory(CString &errors) {
    Trace(kImporterSource, L"ReallyImportHistory begins");
    if (m_history.empty()) {
        Trace(kImporterSource, L"ReallyImportHistory ends with no history imported");
        return TRUE;
    }
    try {
        // Every block is staged before the one commit, so a refused block commits nothing. The
        // lines are the store's from here on: their texts are moved, not copied.
        CString reported;
        const int count = static_cast<int>(m_history.size());
        // With 1200 lines the blocks start at 0, 500 and 1000 and hold 500, 500 and min(500, 1200
        // - 1000) = 200 lines. A text in reported ends the loop before the next block is handed
        // over.
        for (int first = 0; first < count && reported.IsEmpty(); first += kHistoryBlock) {
            const auto begin = m_history.begin() + first;
            std::vector<lumarc::store::HistoryEntry> block(
                std::make_move_iterator(begin),
                std::make_move_iterator(begin + std::min(kHistoryBlock, count - first)));
            CArray<int, int> results;
            ImportHistoryEntries(m_pSession, std::move(block), results, reported);
        }
        if (!reported.IsEmpty()) {
            // Blocks before the refused one may already be staged in the session; they are dropped
            // here so that a later commit does not write them.
            RevertImportHistory(m_pSession);
            errors = reported;
            DiscardHistory();
            Trace(kImporterSource, L"ReallyImportHistory error: %s", errors.GetString());
            return FALSE;
        }
        CommitImportHistory(m_pSession);
        DiscardHistory();
        Trace(kImporterSource, L"ReallyImportHistory ends");
        return TRUE;
    } catch (KeMsgException *exception) {
        RevertImportHistory(m_pSession);
        errors = AdExtractFirstMsgAndDeleteException(exception);
        Trace(kImporterSource, L"ReallyImportHistory error: %s", errors.GetString());
    } catch (CException *exception) {
        wchar_t text[4096] = {0};
        exception->GetErrorMessage(text, 4096);
        exception->Delete();
        errors = CString(L"Caught a CException: \n") + text;
        Trace(kImporterSource, L"ReallyImportHistory ends with error: %s", errors.GetString());
    } catch (CString *text) {
        errors = L"Caught a CString: ";
        delete text;
        Trace(kImporterSource, L"ReallyImportHistory ends with error: %s", errors.GetString());
    } catch (...) {
        errors += L"\nCaught an unknown exception";
        Trace(kImporterSource, L"ReallyImportHistory ends with error: %s", errors.GetString());
    }
    DiscardHistory();
    return FALSE;
}

// Adds history lines to records that already exist, one element at a time, found by their original
// id. Elements without lines are skipped. The first failing element ends the packet: elements
// before it stay committed, those after it are not read. Expected failures leave through throw 0
// with errors already set; anything else is put into words by AppendCaught.
BOOL AdImporter::ImportHistory(CString &errors) {
    Trace(kImporterSource, L"ImportHistory begins: m_originalID=%s", m_originalID.GetString());
    while (m_pRecordParser->NextRecord()) {
        AdResultSetPtr results;
        AdEntityPtr record;
        try {
            SetupRecordMap(errors);
            if (!errors.IsEmpty())
                throw 0;
            CString history = m_mapRecord->ValueNoCase(L"history");
            std::vector<AdHistoryLine> lines = m_pRecordParser->SplitHistoryLines(history);
            if (lines.empty()) {
                CleanupRecordMap();
                continue;
            }
            // OpenByOriginalId returns a record or throws, so record needs no null check
            // afterwards.
            record = OpenByOriginalId(results, errors);
            long dbid = record->GetDbId();
            DiscardHistory();
            AddHistory(dbid, lines, errors);
            // A rejected line hands over none of the element's lines, so a corrected packet
            // sent again does not store the accepted ones twice.
            if (!errors.IsEmpty())
                DiscardHistory();
            if (!errors.IsEmpty())
                throw 0;
            {
                // The lines and the record's commit land together: when the commit fails no
                // line stays behind, so the element sent again does not store them twice.
                std::optional<lumarc::store::Transaction> step;
                lumarc::store::Transaction &together = BeginStep(m_pSession, step);
                if (!ReallyImportHistory(errors))
                    throw 0;
                // Comes after the new lines are in the store and before the step is committed, so
                // its change is taken back with them if the record's commit fails.
                UpdateImportHistoryExpiredTimestamp(m_pSession, m_pEntityDef, dbid);
                if (!ValidateAndCommit(record, TRUE, errors))
                    throw 0;
                CommitStep(together);
            }
            ReleaseResults(results);
            CleanupRecordMap();
        } catch (int) {
            DiscardHistory();
            if (record && record->IsEditable())
                record->Revert();
            ReleaseResults(results);
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportHistory ends with error: %s", errors.GetString());
            return FALSE;
        } catch (...) {
            AppendCaught(errors);
            DiscardHistory();
            RevertOpenRecord(record, errors);
            results = nullptr;
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportHistory ends with error: %s", errors.GetString());
            return FALSE;
        }
    }
    Trace(kImporterSource, L"ImportHistory ends successfully");
    return TRUE;
}

// ---- attachments -----------------------------------------------------------------------------

void AdImporter::AddAttachment(AdEntityPtr record, CString fieldName,
                               std::list<CMapStringToString *> &attachments, CString &errors) {
    Trace(kImporterSource, L"AddAttachment begins, field name: %s, attachments size: %d",
          fieldName.GetString(), static_cast<int>(attachments.size()));
    try {
        CStringArray existing;
        AdFieldInfoPtr info = record->GetFieldValue(fieldName);
        // For other states of the field, existing stays empty and no old attachment is looked for.
        if (info->GetValueStatus() == 2)
            info->GetValue(existing);
        for (CMapStringToString *attachment : attachments) {
            CString path = ValueNoCase(*attachment, L"filename");
            CString name = AdBasename(path);
            // The file is taken through a copy checked against the attachment folder, and it is
            // the path of the copy that goes to the record, not the path from the packet. The copy
            // object must live until AddAttachment has returned.
            recintake::AttachmentCopy copy(m_attachmentFolder.GetString(), path.GetString());
            if (copy.Result() != recintake::AttachmentCopy::Outcome::kCopied) {
                // The text is replaced rather than extended, so after several failures it tells of
                // the last one. The loop still goes on to the remaining files, and the caller sees
                // from the text that the record must not be committed.
                errors = Message(15866, {{L"_attachmentid_", Value(*attachment, L"dbid")}});
                errors += L"\n";
                errors += RefusalOf(copy.Result(), path, m_attachmentFolder);
                Trace(kImporterSource, L"AddAttachment error: %s", errors.GetString());
                continue;
            }
            CString description = ValueNoCase(*attachment, L"description");
            // A file with the name of one already attached replaces it, so a packet sent again
            // does not pile up copies. The name is taken from the second line of the stored text
            // and compared without its folder or case: "/old/Log.txt" gives way to "log.txt".
            for (INT_PTR i = 0; i < existing.GetSize(); ++i) {
                CStringArray lines;
                AdSplitString(existing[i], L"\n", lines);
                if (lines.GetSize() > 1 && AdBasename(lines[1]).CompareNoCase(name) == 0) {
                    record->DeleteAttachment(fieldName, existing[i]);
                    // Also taken out of the local list, so that a later file of the same name in
                    // this packet does not try to delete it again. The break right after keeps the
                    // loop from running on with shifted indexes.
                    existing.RemoveAt(i);
                    break;
                }
            }
            CString core =
                record->AddAttachment(fieldName, CString(copy.Path().c_str()), description);
            if (!core.IsEmpty()) {
                errors = Message(15866, {{L"_attachmentid_", Value(*attachment, L"dbid")}});
                errors += L"\n";
                Trace(kImporterSource, L"AddAttachment error: %s, Core error: %s",
                      errors.GetString(), core.GetString());
            }
        }
        Trace(kImporterSource, L"AddAttachment ends");
    } catch (...) {
        AppendCaught(errors);
        Trace(kImporterSource, L"AddAttachment ends with error: %s", errors.GetString());
    }
}

// Adds files to records that already exist, and follows ImportHistory in its lookup and its throw
// 0 convention. Other fields of the element are ignored. An element's files are committed
// together: one that fails has the whole record reverted and ends the packet.
BOOL AdImporter::ImportAttachment(CString &errors) {
    Trace(kImporterSource, L"ImportAttachment begins");
    while (m_pRecordParser->NextRecord()) {
        AdResultSetPtr results;
        AdEntityPtr record;
        std::list<std::pair<CString, MapList>> fields;
        try {
            SetupRecordMap(errors);
            if (!errors.IsEmpty())
                throw 0;
            CStringArray names;
            m_pEntityDef->GetAttachmentFieldDefNames(names);
            const recintake::RecordFields &recordFields = *m_mapRecord;
            for (int at = recordFields.First(); at != recintake::RecordFields::kNone;
                 at = recordFields.Next(at)) {
                const CString &key = recordFields.At(at).key;
                const CString &value = recordFields.At(at).value;
                for (INT_PTR i = 0; i < names.GetSize(); ++i) {
                    if (key.CompareNoCase(names[i]) == 0) {
                        // The attachment data is split before the record is looked up, so an
                        // element with none costs no query. MapList frees the maps even if the
                        // lookup then throws.
                        fields.emplace_back(key,
                                            MapList(m_pRecordParser->ExtractAttachmentData(value)));
                        break;
                    }
                }
            }
            if (fields.empty()) {
                CleanupRecordMap();
                continue;
            }
            record = OpenByOriginalId(results, errors);
            for (auto &field : fields)
                AddAttachment(record, field.first, field.second.maps, errors);
            if (!errors.IsEmpty() || !ValidateAndCommit(record, TRUE, errors))
                throw 0;
            ReleaseResults(results);
            CleanupRecordMap();
        } catch (int) {
            if (record && record->IsEditable())
                record->Revert();
            ReleaseResults(results);
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportAttachment ends with error: %s", errors.GetString());
            return FALSE;
        } catch (...) {
            AppendCaught(errors);
            RevertOpenRecord(record, errors);
            results = nullptr;
            CleanupRecordMap();
            Trace(kImporterSource, L"ImportAttachment ends with error: %s", errors.GetString());
            return FALSE;
        }
    }
    Trace(kImporterSource, L"ImportAttachment ends successfully");
    return TRUE;
}

// ---- lookups by original id and the update road ----------------------------------------------

AdResultSetPtr AdImporter::GetResultSetWhere(AdEntityDef *entityDef, CString fieldName,
                                             CString value, CString &errors) {
    Trace(kImporterSource, L"GetResultSetWhere begins: filed=%s, value=%s", fieldName.GetString(),
          value.GetString());
    try {
        AdFieldDef *fieldDef = entityDef->GetFieldDef(fieldName, 0);
        // Thrown inside this function's own try block, so a wrong field name in the configuration
        // comes back as error text, not as an exception.
        if (fieldDef == nullptr)
            AdThrowMsgExcept(AdGetBadValue0MsgID(),
                             L"original-id field " + fieldName + L" of " + entityDef->GetName() +
                                 L" exists",
                             L"adimporter", __LINE__);
        AdQueryDefPtr query = BuildQueryDef(m_pSession, entityDef, 0);
        // Puts the dbid in column 1, where FindByOriginalId reads it.
        query->SetDbIdFirst(1);
        query->BuildFilter(nullptr, fieldDef->GetName(), AD_COMP_OP_EQ, value, 1);
        AdResultSetPtr results = BuildResultSet(m_pSession, query);
        // The callers need to know just whether there is none, one or more than one match, so a
        // cap on the rows cannot change their decision.
        results->SetRowLimit(100);
        results->Prepare();
        results->Execute();
        int status = 1;
        results->MoveFirst(status);
        UnbuildQueryDef(m_pSession, query);
        if (status == 1) {
            Trace(kImporterSource, L"GetResultSetWhere ends successfully");
            return results;
        }
        Trace(kImporterSource, L"GetResultSetWhere ends");
        return AdResultSetPtr();
    } catch (KeMsgException *exception) {
        errors += L"\n";
        errors += AdExtractFirstMsgAndDeleteException(exception);
    } catch (CException *exception) {
        wchar_t text[4096] = {0};
        exception->GetErrorMessage(text, 4096);
        exception->Delete();
        errors = CString(L"Caught a CException: \n") + text;
    } catch (CString *text) {
        errors = L"Caught a CString: ";
        delete text;
    } catch (...) {
        errors += L"\nCaught an unknown exception";
    }
    Trace(kImporterSource, L"GetResultSetWhere ends with error: %s", errors.GetString());
    return AdResultSetPtr();
}

// Sorts a lookup into none, one, many or failed. An empty field name or value counts as none
// without a query. dbidText holds the first match's id, which settles on one record only when the
// answer is kOne. The result set stays open in results, also for kMany, and the caller must
// release it.
AdImporter::Found AdImporter::FindByOriginalId(const CString &fieldName, const CString &value,
                                               AdResultSetPtr &results, CString &dbidText,
                                               CString &errors) {
    if (fieldName.IsEmpty() || value.IsEmpty())
        return Found::kNone;
    // GetResultSetWhere returns null both when nothing matches and when it fails, so a change in
    // the error text is what reveals a failure. Comparing with the old text allows errors to hold
    // something already.
    CString before = errors;
    results = GetResultSetWhere(m_pEntityDef, fieldName, value, errors);
    if (errors != before)
        return Found::kFailed;
    if (!results)
        return Found::kNone;
    // The cursor's count stays unknown (-1) until its end is reached; one more row decides.
    results->GetColumnText(1, dbidText, 0);
    long count = results->GetRowCount();
    if (count < 0) {
        int status = 0;
        // Moving on loses the first row, which is why the id was read above. If the count is -1
        // and another row follows, count becomes 2 and the answer is kMany; if none follows it
        // becomes 1 and the answer is kOne.
        results->MoveNext(status);
        count = status == 1 ? 2 : 1;
    }
    if (count == 1)
        return Found::kOne;
    return count > 1 ? Found::kMany : Found::kNone;
}

// Opens, for an import that adds to a record, the one record the element's original id finds;
// anything but exactly one match is reported and ends the element (throw 0, as the roads do).
AdEntityPtr AdImporter::OpenByOriginalId(AdResultSetPtr &results, CString &errors) {
    if (m_pEntityDef->GetType() == 1)
        m_strState.Empty();
    CString dbidText;
    Found found = FindByOriginalId(m_originalID, m_originalID_value, results, dbidText, errors);
    if (found != Found::kOne) {
        ReportLookup(found, m_originalID, m_originalID_value, errors);
        throw 0;
    }
    return ImportEntity(m_pSession, m_pEntityDef, m_strState, dbidText);
}

// Turns a lookup that did not find exactly one record into a message: 15874 for several matches,
// 15871 for none. After kFailed the error text already says what went wrong and is kept.
void AdImporter::ReportLookup(Found found, const CString &fieldName, const CString &value,
                              CString &errors) {
    if (found == Found::kFailed)
        return;
    errors = Message(
        found == Found::kMany ? 15874 : 15871,
        {{L"_datatype_", m_pEntityDef->GetName()}, {L"_field_", fieldName}, {L"_value_", value}});
}

// Updates the record that the element's original id finds. If there is none, it is created when
// m_bUpdateInsert is set and reported when it is not; several matches are always an error. An
// element without an original id counts as not found, so with m_bUpdateInsert set it makes a new
// record.
BOOL AdImporter::UpdateRecord(CString &errors) {
    Trace(kImporterSource, L"UpdateRecord begins: m_originalID=%s, m_originalID_value=%s",
          m_originalID.GetString(), m_originalID_value.GetString());
    AdResultSetPtr results;
    AdEntityPtr record;
    try {
        SetupRecordMap(errors);
        if (!errors.IsEmpty()) {
            CleanupRecordMap();
            Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        // The lookup by original id and the create or update it decides on are one step, in one
        // write transaction: other imports, the record form and the mail handler wait for it, so
        // no two of them both find nothing and both create, and the record's change and its
        // history are made permanent together. A record it creates takes an id reserved before
        // the transaction opens, as no reservation may join one.
        if (m_bUpdateInsert)
            HoldRecordId(m_pSession);
        std::optional<lumarc::store::Transaction> open;
        lumarc::store::Transaction &step = BeginStep(m_pSession, open);
        CString dbidText;
        Found found = FindByOriginalId(m_originalID, m_originalID_value, results, dbidText, errors);
        // The id is already in dbidText, so the result set is given back before any of the
        // branches can return.
        ReleaseResults(results);
        if (found == Found::kNone && m_bUpdateInsert) {
            // The record road reads the element again, clears the map itself and ends the step.
            CleanupRecordMap();
            // ImportRecord commits the shared step itself on success. If it fails the step is left
            // uncommitted and given up when open goes out of scope here, so neither the record nor
            // its history remains.
            return ImportRecord(errors, &step);
        }
        if (found != Found::kOne) {
            ReportLookup(found, m_originalID, m_originalID_value, errors);
            CleanupRecordMap();
            Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        record = ImportEntity(m_pSession, m_pEntityDef, m_strState, dbidText);
        if (!SetupFieldValues(record, errors) || !ValidateAndCommit(record, FALSE, errors)) {
            record->Revert();
            DiscardHistory();
            CleanupRecordMap();
            Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        if (!ReallyImportHistory(errors) || !errors.IsEmpty()) {
            CleanupRecordMap();
            Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        // Up to this point a return gives up the record's change and its history together. The
        // duplicate link that follows is outside the step, as on the record road, and its failure
        // does not take them back.
        CommitStep(step);
        if ((!m_duplicateID.IsEmpty() && !MarkDuplicates(record, errors)) || !errors.IsEmpty()) {
            CleanupRecordMap();
            Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
            return FALSE;
        }
        CleanupRecordMap();
        Trace(kImporterSource, L"UpdateRecord ends successfully");
        return TRUE;
    } catch (...) {
        AppendCaught(errors);
        DiscardHistory();
        RevertOpenRecord(record, errors);
        results = nullptr;
        CleanupRecordMap();
        Trace(kImporterSource, L"UpdateRecord ends with error: %s", errors.GetString());
        return FALSE;
    }
}

// ---- duplicate links -------------------------------------------------------------------------

BOOL AdImporter::MarkDuplicates(AdEntityPtr record, CString &errors) {
    Trace(kImporterSource, L"MarkDuplicates begins");
    if (m_duplicateID.IsEmpty() || m_duplicateID_value.IsEmpty() || m_originalID.IsEmpty()) {
        Trace(kImporterSource, L"MarkDuplicates ends successfully");
        return TRUE;
    }
    AdResultSetPtr results;
    try {
        CString parentDbid;
        Found found =
            FindByOriginalId(m_originalID, m_duplicateID_value, results, parentDbid, errors);
        if (found != Found::kOne) {
            ReportLookup(found, m_originalID, m_duplicateID_value, errors);
            ReleaseResults(results);
            Trace(kImporterSource, L"MarkDuplicates ends with error: %s", errors.GetString());
            return FALSE;
        }
        try {
            AdEntityPtr parent = GetEntity(m_pSession, m_pEntityDef, parentDbid);
            AdActionDef *duplicate = record->GetEntityDef()->LookupActionDef(4);
            MarkEntityAsDuplicate(m_pSession, record, parent, duplicate, 1);
        } catch (KeMsgException *exception) {
            CString core = AdExtractFirstMsgAndDeleteException(exception);
            errors = Message(15864, {{L"_parentid_", L"dbid"},
                                     {L"_parentidvalue_", parentDbid},
                                     {L"_entityid_", m_originalID},
                                     {L"_entityidvalue_", m_originalID_value}});
            if (record->IsEditable())
                record->Revert();
            ReleaseResults(results);
            Trace(kImporterSource, L"MarkDuplicates ends with error: %s. \n Core error: %s",
                  errors.GetString(), core.GetString());
            return FALSE;
        }
        // The link is a change to the record like any other and needs a commit of its own, since
        // the record's first commit came before it.
        if (!ValidateAndCommit(record, TRUE, errors)) {
            if (record->IsEditable())
                record->Revert();
            ReleaseResults(results);
            Trace(kImporterSource, L"MarkDuplicates ends with error: %s", errors.GetString());
            return FALSE;
        }
        ReleaseResults(results);
        Trace(kImporterSource, L"MarkDuplicates ends successfully");
        return TRUE;
    } catch (...) {
        AppendCaught(errors);
        // A second failure while reverting is added to the text instead of leaving the handler, so
        // the trace and the FALSE result still reach the calling road.
        try {
            if (record->IsEditable())
                record->Revert();
        } catch (...) {
            AppendCaught(errors);
        }
        results = nullptr;
        Trace(kImporterSource, L"MarkDuplicates ends with error: %s", errors.GetString());
        return FALSE;
    }
}
