// The record-store engine's one exception type and the numbers of the store's messages.
//
// The engine never formats text for people: a failure carries a message number and named
// parameters, and the platform libraries above it (lmmetadata, lmuserdata) turn it into a
// KeMessage whose text comes from the store's string table (strings.tsv beside this engine).
#pragma once

#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace lumarc::store {

// Numbers of the store's messages. Their texts live in strings.tsv; the placeholders each text
// uses are the parameter names given here.
namespace msg {
enum : int {
    kDatabaseFailure = 12100,         // detail: the SQLite text
    kInjectedFault = 12101,           // operation, call
    kLogonRefused = 12102,            // login
    kUnknownDatabase = 12103,         // database
    kNoAccessToDatabase = 12104,      // login, database
    kDesignerRightRequired = 12105,   // login
    kUnknownConnectionSet = 12106,    // dbset
    kUnknownRecordType = 12107,       // name
    kUnknownField = 12108,            // record_type, field
    kUnknownRecord = 12109,           // record_type, key
    kUnknownSchema = 12110,           // schema
    kUnknownAction = 12111,           // record_type, action
    kUnknownState = 12112,            // record_type, state
    kUnknownReplica = 12113,          // replica
    kUnknownUser = 12114,             // login
    kUnknownHook = 12115,             // record_type, hook
    kUnknownList = 12116,             // list
    kNameInUse = 12117,               // name
    kReservedName = 12118,            // name
    kSchemaCheckedOutByOther = 12120, // schema, login
    kSchemaNotCheckedOut = 12121,     // schema
    kNoWorkingSchema = 12122,         // (none)
    kNotInEditMode = 12123,           // record
    kActionNotLegal = 12124,          // record, action, state
    kMasteredElsewhere = 12125,       // record, site
    kRecordChangedMeanwhile = 12126,  // record
    kRecordDeleted = 12127,           // record
    kAlreadyEditing = 12128,          // record
    kFieldReadOnly = 12130,           // field
    kNotANumber = 12131,              // field, value
    kNotADate = 12132,                // field, value
    kTextTooLong = 12133,             // field, length
    kNotInChoiceList = 12134,         // field, value
    kMandatoryEmpty = 12135,          // field
    kUnknownReference = 12136,        // field, value, record_type
    kNotAList = 12137,                // field
    kValueNotInList = 12138,          // field, value
    kDuplicateKey = 12139,            // record_type, key
    kKeyEmpty = 12140,                // record_type, field
    kValidationFailed = 12141,        // record, details (one problem per line)
    kNotRepresentable = 12142,        // field, codepage
    kDuplicateOfItself = 12143,       // record
    kDuplicateCycle = 12144,          // record, original
    kNotADuplicate = 12145,           // record
    kAttachmentUnreadable = 12146,    // path
    kUnknownAttachment = 12147,       // field, attachment
    kNotAnAttachmentField = 12148,    // field
    kWrongActionKind = 12149,         // action
    kHookFailed = 12150,              // hook, text
    kHookSyntax = 12151,              // line, text
    kHistoryEntryInvalid = 12152,     // index, reason
    kInvalidTimestamp = 12153,        // value
    kPasswordRequired = 12154,        // (none)
    kNotPermitted = 12155,            // login
    kFileExists = 12160,              // path, advice ("" or a sentence after the first)
    kFileMissing = 12161,             // path
    kDatabaseLocked = 12162,          // database
    kUnsupportedVendor = 12163,       // vendor
    kSameLocation = 12164,            // path
    kNoRepositoryRegistered = 12165,  // (none)
    kNotARepository = 12166,          // path
    kNotAUserDatabase = 12167,        // path
    kUnknownCodePage = 12168,         // codepage
    kRevisionNotNewer = 12169,        // database, rev
    kSchemaInvalid = 12170,           // schema, details
    kTextNotRepresentable = 12171,    // field (placeholder of IsStringInDataCodePage)
    kStatelessWithoutKey = 12172,     // record_type
    kStateBasedWithoutStates = 12173, // record_type
    kReferenceWithoutType = 12174,    // record_type, field
    kActionTargetMissing = 12175,     // record_type, action
    kNoSubmitAction = 12176,          // record_type
    kKeyFieldMissing = 12177,         // record_type, field
    kSystemDefinition = 12178,        // name (system definitions cannot be removed)
    kCannotDeleteReferenced = 12179,  // record_type, by
    kInvalidFieldType = 12180,        // field, type
    kNoDefaultRecordType = 12181,     // (none)
    kNotLoggedOn = 12182,             // (none)
    kUnknownGroup = 12183,            // group
    kPlatformFailure = 12184,         // detail (a failure that came without a message number)
    kInvalidEmail = 12185,            // value
    kUnsafeDatabaseName = 12186,      // name
    kFolderOpenToOthers = 12187,      // folder
    // Workspace items and folders.
    kBucketNameInvalid = 12300,     // name
    kBucketNameTaken = 12301,       // name, folder
    kBucketPathAmbiguous = 12302,   // path, name
    kNotAFolder = 12303,            // name
    kUnknownBucket = 12304,         // id
    kUnknownBucketType = 12305,     // type
    kFolderCycle = 12306,           // name
    kNoPermissionChange = 12307,    // folder
    kFolderNotWritable = 12308,     // folder
    kTopLevelNotWritable = 12309,   // (none)
    kBucketNameControl = 12310,     // position
    kBucketNameTooLong = 12311,     // limit, length
    kPermissionKindInvalid = 12312, // kind
    kBucketKindMixed = 12313,       // type
    kBucketOwnerNotGiven = 12314,   // (none)
    kBucketNameNonXml = 12315,      // position, code
    kFolderTooDeep = 12316,         // name, limit
    kBucketKindNotOne = 12317,      // type
    kBucketNotYours = 12318,        // name
    kFolderKeepsKind = 12319,       // name
    kBucketKindNotYours = 12320,    // name
    kBucketLeavesTree = 12321,      // name, type
};
} // namespace msg

using MessageParams = std::vector<std::pair<std::wstring, std::wstring>>;

class StoreError : public std::exception {
public:
    explicit StoreError(int message, MessageParams params = {}, std::string detail = {});

    int Message() const { return message_; }
    const MessageParams &Params() const { return params_; }
    // A diagnostic text for logs (the SQLite text of a database failure); never shown to people.
    const std::string &Detail() const { return detail_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    int message_;
    MessageParams params_;
    std::string detail_;
    std::string what_;
};

// One problem of a record or schema check: a message and its parameters.
struct Problem {
    int message = 0;
    MessageParams params;
};

[[noreturn]] void Fail(int message, MessageParams params = {});

// kFileExists of `path`, with `advice` (what the file is and what the person may do, starting with
// a space) after the first sentence, or none.
[[noreturn]] void FailFileExists(const std::wstring &path, const std::wstring &advice = {});

} // namespace lumarc::store
