// Builds the sample installation through the engine's own operations, so that its records have
// the history, links and attachments that real work would leave.
#include "lumarc/store/SampleInstallation.h"

#include "lumarc/store/FileOps.h"
#include "lumarc/store/Locations.h"
#include "lumarc/store/Record.h"
#include "lumarc/store/Repository.h"
#include "lumarc/store/SchemaDesign.h"
#include "lumarc/store/Session.h"
#include "lumarc/store/Setup.h"
#include "lumarc/store/StoreError.h"

#include "lumarc/text.h"

#include <winbase.h>
#include <winreg.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace lumarc::store::sample {
namespace {

namespace fs = std::filesystem;

// Staging folders are hidden ("."), so that no listing of connection sets shows one; the owning
// process id follows the prefix.
constexpr char kStagingPrefix[] = ".sample-staging-";

// DesignSchema turns each of these names into a short text field of Email_Rule, even
// Is_Active_Rule, which AddRecords sets to the text "1". The rule's name, filter_query and the
// user and group lists are not here because they need another type or a key, and are added by
// hand.
const wchar_t *const kEmailRuleTextFields[] = {
    L"version",        L"entity_def",    L"Operator_Value", L"action_types",   L"actions",
    L"source_states",  L"target_states", L"change_fields",  L"to_addr_fields", L"cc_addr_fields",
    L"to_additional",  L"cc_additional", L"from_addr",      L"subject_fields", L"display_fields",
    L"include_defect", L"show_previous", L"cc_actioner",    L"Is_Active_Rule",
};

// Fills `model` in place, taking new definition ids from `ids`. The model must already hold the
// types users and groups, whose ids are read without a check. The order matters because later
// parts refer to earlier ones by id or name: lists before the fields that use them, Customer and
// Text before Defect, a type's states before its actions.
void DesignSchema(SchemaModel &model, const DefinitionIds &ids) {
    AddList(model, ids, L"Severities");
    AddList(model, ids, L"Platforms");
    long usersId = model.FindType(L"users")->id;
    long groupsId = model.FindType(L"groups")->id;

    RecordTypeDef &customer = AddRecordType(model, ids, L"Customer", RecordKind::Stateless);
    AddField(customer, ids, L"name", FieldType::ShortText).requiredness = Requiredness::Mandatory;
    AddField(customer, ids, L"phone", FieldType::ShortText);
    AddField(customer, ids, L"email", FieldType::ShortText);
    AddField(customer, ids, L"notes", FieldType::MultiLineText);
    AddUniqueKeyField(customer, L"name", 1);
    AddAction(customer, ids, L"Submit", ActionKind::Submit);
    AddAction(customer, ids, L"modify", ActionKind::Modify);
    AddAction(customer, ids, L"Delete", ActionKind::Delete);
    // Only the number is kept, for the reference field that Defect gets later. The same is done
    // for Text, so that no reference to a record type is used once the next type has been added to
    // the model.
    long customerId = customer.id;

    RecordTypeDef &response = AddRecordType(model, ids, L"Text", RecordKind::Stateless);
    AddField(response, ids, L"subject", FieldType::ShortText).requiredness =
        Requiredness::Mandatory;
    AddField(response, ids, L"body", FieldType::MultiLineText);
    AddUniqueKeyField(response, L"subject", 1);
    AddAction(response, ids, L"Submit", ActionKind::Submit);
    AddAction(response, ids, L"modify", ActionKind::Modify);
    long textId = response.id;

    RecordTypeDef &rule = AddRecordType(model, ids, L"Email_Rule", RecordKind::Stateless);
    AddField(rule, ids, L"name", FieldType::ShortText).requiredness = Requiredness::Mandatory;
    for (const wchar_t *name : kEmailRuleTextFields)
        AddField(rule, ids, name, FieldType::ShortText);
    AddField(rule, ids, L"filter_query", FieldType::MultiLineText);
    for (const wchar_t *name : {L"to_users", L"cc_users"})
        AddField(rule, ids, name, FieldType::ReferenceList).referenceTypeId = usersId;
    for (const wchar_t *name : {L"to_groups", L"cc_groups"})
        AddField(rule, ids, name, FieldType::ReferenceList).referenceTypeId = groupsId;
    AddUniqueKeyField(rule, L"name", 1);
    AddAction(rule, ids, L"Submit", ActionKind::Submit);
    AddAction(rule, ids, L"modify", ActionKind::Modify);
    AddAction(rule, ids, L"delete", ActionKind::Delete);

    RecordTypeDef &defect = AddRecordType(model, ids, L"Defect", RecordKind::StateBased);
    for (const wchar_t *state : {L"Submitted", L"Opened", L"Resolved", L"Closed", L"Duplicate"})
        AddState(defect, ids, state);
    FieldDef &headline = AddField(defect, ids, L"headline", FieldType::ShortText);
    headline.requiredness = Requiredness::Mandatory;
    headline.maxLength = 125;
    AddField(defect, ids, L"description", FieldType::MultiLineText);
    AddField(defect, ids, L"problem_description", FieldType::MultiLineText);
    FieldDef &severity = AddField(defect, ids, L"severity", FieldType::ShortText);
    severity.requiredness = Requiredness::Mandatory;
    severity.listId = model.FindList(L"Severities")->id;
    severity.limitToList = true;
    // The field is mandatory and limited to its list, so the default has to be one of the members
    // that BuildInto gives "Severities". AddRecords relies on it: the defect "Crash on save
    // (again)" is committed with no severity set.
    severity.defaultValue = L"3-Average";
    AddField(defect, ids, L"priority", FieldType::Integer);
    AddField(defect, ids, L"owner", FieldType::Reference).referenceTypeId = usersId;
    AddField(defect, ids, L"customer", FieldType::Reference).referenceTypeId = customerId;
    AddField(defect, ids, L"related", FieldType::ReferenceList).referenceTypeId = defect.id;
    AddField(defect, ids, L"responses", FieldType::ReferenceList).referenceTypeId = textId;
    AddField(defect, ids, L"attachments", FieldType::AttachmentList);
    AddField(defect, ids, L"due_date", FieldType::DateTime);
    FieldDef &resolution = AddField(defect, ids, L"resolution", FieldType::ShortText);
    FieldDef &platform = AddField(defect, ids, L"platform", FieldType::ShortText);
    platform.listId = model.FindList(L"Platforms")->id;
    // The requiredness is stored under the state's id, so the states must have been added before
    // this loop. It is also why AddRecords sets the resolution between beginning Resolve and
    // committing it.
    for (const wchar_t *state : {L"Resolved", L"Closed"})
        resolution.stateRequiredness[defect.FindState(state)->id] = Requiredness::Mandatory;
    RepairMissingStateBehaviours(defect);

    // After the kind comes the state an action leads to, then the states it may start from: Reopen
    // leads to Opened from Resolved or Closed, and Delete starts from Submitted and leads to no
    // state. modify and addresponse name neither, since they leave the state as it is.
    AddAction(defect, ids, L"Submit", ActionKind::Submit, L"Submitted");
    AddAction(defect, ids, L"Open", ActionKind::ChangeState, L"Opened", {L"Submitted"})
        .description = L"Starts the work on a submitted defect.";
    AddAction(defect, ids, L"Resolve", ActionKind::ChangeState, L"Resolved", {L"Opened"});
    AddAction(defect, ids, L"Close", ActionKind::ChangeState, L"Closed", {L"Resolved"});
    AddAction(defect, ids, L"Reopen", ActionKind::ChangeState, L"Opened", {L"Resolved", L"Closed"});
    AddAction(defect, ids, L"modify", ActionKind::Modify);
    AddAction(defect, ids, L"Duplicate", ActionKind::Duplicate, L"Duplicate",
              {L"Submitted", L"Opened"});
    AddAction(defect, ids, L"Unduplicate", ActionKind::Unduplicate, L"Opened", {L"Duplicate"});
    AddAction(defect, ids, L"Delete", ActionKind::Delete, L"", {L"Submitted"});
    AddAction(defect, ids, L"addresponse", ActionKind::Modify);
    ActionDef &escalate = AddAction(defect, ids, L"Escalate", ActionKind::RecordScriptAlias, L"",
                                    {L"Submitted", L"Opened"});
    // The hook is tied to its action by this id and by its owner kind, not by the name
    // "EscalateScript". The id is copied out before the hook is added.
    long escalateId = escalate.id;
    HookDef &hook = AddHook(defect, ids, L"EscalateScript", 1);
    hook.owner = HookOwner::Action;
    hook.actionId = escalateId;
    hook.hookType = static_cast<int>(ActionHookType::Script);
    SetHookProgram(
        hook, ids, 1,
        HookProgram{L"' Escalate", L"set priority = 1\nmessage Escalated to priority 1", L""});
    // The form's layout block: "FORM", format version 1, then its pages and fields as text.
    const unsigned char mark[] = {'F', 'O', 'R', 'M', 1, 0, 0, 0};
    // Each line is a keyword, a tab and a name, and a field belongs to the last page line above
    // it, so the page Defect holds seven fields, from headline to due_date. The field names repeat
    // those given to AddField above; one renamed there has to be renamed here too.
    const std::string pages = "page\tDefect\n"
                              "field\theadline\nfield\tseverity\nfield\tpriority\n"
                              "field\towner\nfield\tcustomer\nfield\tplatform\n"
                              "field\tdue_date\n"
                              "page\tDescription\n"
                              "field\tdescription\nfield\tproblem_description\n"
                              "page\tResolution\n"
                              "field\tresolution\nfield\trelated\nfield\tresponses\n"
                              "field\tattachments\n";
    // The mark is copied by its size, eight bytes, because it contains zero bytes at which a
    // string copy would stop. The text follows directly and without a terminating zero.
    std::vector<unsigned char> layout(mark, mark + sizeof mark);
    layout.insert(layout.end(), pages.begin(), pages.end());
    AddForm(defect, ids, L"Defect_Base", std::move(layout));
    AddFamily(model, ids, L"WorkItems", {L"Defect"});

    // A discussion: each response is a Thread of its own, linked from the one it answers.
    // Closed threads take no more responses.
    RecordTypeDef &thread = AddRecordType(model, ids, L"Thread", RecordKind::StateBased);
    for (const wchar_t *state : {L"Open", L"Closed"})
        AddState(thread, ids, state);
    AddField(thread, ids, L"Text", FieldType::MultiLineText);
    AddField(thread, ids, L"responses", FieldType::ReferenceList).referenceTypeId = thread.id;
    // As with the resolution above, the entry is stored under the state's id, so both the field
    // and the state Closed must exist by now.
    thread.FindField(L"responses")->stateRequiredness[thread.FindState(L"Closed")->id] =
        Requiredness::ReadOnly;
    RepairMissingStateBehaviours(thread);
    AddAction(thread, ids, L"Submit", ActionKind::Submit, L"Open");
    AddAction(thread, ids, L"Modify", ActionKind::Modify);
    AddAction(thread, ids, L"addresponse", ActionKind::Modify);
    AddAction(thread, ids, L"Close", ActionKind::ChangeState, L"Closed", {L"Open"});
    AddAction(thread, ids, L"Delete", ActionKind::Delete, L"", {L"Open", L"Closed"});
}

// Turns a reported problem into an exception, so that the set-up stops at the first step that
// fails. The exception unwinds through BuildSampleInstallation, where the destructor of StagingSet
// removes what was built so far.
void Check(const std::optional<Problem> &problem) {
    if (problem)
        throw StoreError(problem->message, problem->params);
}

// Gives a field its value as text whatever its type: "2024-03-01" for a date, a login for a user,
// "Acme Corp" for the customer with that key. The field must exist in the record's type, as the
// lookup is not checked.
void Set(Record &record, const wchar_t *field, const std::wstring &value) {
    Check(record.SetText(*record.Type().FindField(field), value));
}

// An empty list means that the commit went through. Otherwise only the first problem is thrown and
// the others are dropped.
void Commit(Record &record) {
    std::vector<Problem> problems = record.Commit();
    if (!problems.empty())
        throw StoreError(problems.front().message, problems.front().params);
}

// Only begins the action: the caller then sets the fields the action needs and calls Commit to
// finish it. Records just made by Record::Create are filled and committed without it.
void Act(Record &record, const wchar_t *action) {
    record.BeginAction(*record.Type().FindAction(action));
}

// Needs the finished database of BuildInto: its schema, its grants and the members of its choice
// lists. Records that others refer to are made first: the customer and the response before the
// crash defect, the crash defect before the two defects that point to it.
SampleInstallation AddRecords(const std::wstring &set) {
    SampleInstallation made;
    made.connectionSet = set;
    // alice can log on because BuildInto granted the database to Engineering, her group. This
    // logon also does for her what the loop below does for the other two, so she is not in it.
    std::unique_ptr<Session> session =
        Session::Open({SessionKind::User, kAlice.login, kAlice.password, kDatabase, set});
    // The other sample users get their records in SAMPL as they would at their first logon.
    for (const Account &account : {kAdmin, kBob})
        Session::Open({SessionKind::User, account.login, account.password, kDatabase, set});

    const SchemaModel &model = session->Model();

    std::unique_ptr<Record> customer =
        Record::Create(*session, *model.FindType(L"Customer"), nullptr);
    Set(*customer, L"name", L"Acme Corp");
    Set(*customer, L"phone", L"+1 555 0100");
    Set(*customer, L"notes", L"Key account.\nPrefers e-mail.");
    Commit(*customer);
    made.customer = customer->DisplayId();

    std::unique_ptr<Record> workaround =
        Record::Create(*session, *model.FindType(L"Text"), nullptr);
    // The subject is the type's unique key, and the crash defect below finds this record by it.
    // The two texts have to stay the same.
    Set(*workaround, L"subject", L"Workaround");
    Set(*workaround, L"body", L"Save to a local folder first.");
    Commit(*workaround);

    std::unique_ptr<Record> rule =
        Record::Create(*session, *model.FindType(L"Email_Rule"), nullptr);
    Set(*rule, L"name", L"Notify on resolve");
    Set(*rule, L"entity_def", L"Defect");
    Set(*rule, L"Is_Active_Rule", L"1");
    Set(*rule, L"actions", L"Resolve");
    // The login stands for bob's user record in this database, which his logon above has brought
    // about. Without that logon there would be no record to refer to, here or as the owner of the
    // crash defect.
    Set(*rule, L"to_users", kBob.login);
    Commit(*rule);

    const RecordTypeDef &defects = *model.FindType(L"Defect");
    std::unique_ptr<Record> crash = Record::Create(*session, defects, nullptr);
    Set(*crash, L"headline", L"Crash when saving a file");
    Set(*crash, L"severity", L"1-Critical");
    Set(*crash, L"description", L"The editor stops when a file is saved\nto a network folder.");
    Set(*crash, L"owner", kBob.login);
    Set(*crash, L"customer", L"Acme Corp");
    Set(*crash, L"platform", L"Linux");
    Set(*crash, L"due_date", L"2024-03-01");
    fs::path log = fs::temp_directory_path() / "crash.log";
    {
        // The block closes the stream, and so writes out its buffer, before AddAttachment is given
        // the path.
        std::ofstream out(log, std::ios::binary);
        out << "segmentation fault at save_file+0x42\n";
    }
    Check(crash->AddAttachment(*defects.FindField(L"attachments"), text::FromUtf8(log.string()),
                               L"Log of the crash"));
    Commit(*crash);
    std::error_code ignored;
    // The temporary file is kept until the commit has returned. A failure to remove it is ignored,
    // since nothing later depends on it.
    fs::remove(log, ignored);
    // Each step is an action with a commit of its own, because an action may start only from the
    // state the last one reached: Submitted to Opened, a response added while Opened, then
    // Resolved.
    Act(*crash, L"Open");
    Commit(*crash);
    Act(*crash, L"addresponse");
    Check(crash->AddText(*defects.FindField(L"responses"), L"Workaround"));
    Commit(*crash);
    Act(*crash, L"Resolve");
    Set(*crash, L"resolution", L"Fixed");
    Commit(*crash);
    made.crashDefect = crash->DisplayId();

    std::unique_ptr<Record> typo = Record::Create(*session, defects, nullptr);
    Set(*typo, L"headline", L"Typo in the About box");
    Set(*typo, L"severity", L"4-Minor");
    Commit(*typo);
    Act(*typo, L"Open");
    // The link is given as the display id of the crash defect, so that record has to be committed
    // and its id noted before this line.
    Set(*typo, L"related", made.crashDefect);
    Commit(*typo);
    made.typoDefect = typo->DisplayId();

    std::unique_ptr<Record> again = Record::Create(*session, defects, nullptr);
    Set(*again, L"headline", L"Crash on save (again)");
    Commit(*again);
    // The record was committed first so that it is in Submitted, one of the states from which
    // Duplicate may start. The mark takes effect with the commit that follows.
    again->MarkDuplicateOf(*crash, defects.FindActionByKind(ActionKind::Duplicate));
    Commit(*again);
    made.duplicateDefect = again->DisplayId();

    // A record whose mastership has moved to the second site.
    std::unique_ptr<Record> east = Record::CreateImported(*session, defects, L"Submitted");
    Set(*east, L"headline", L"Layout broken on small screens");
    Set(*east, L"severity", L"2-Major");
    // This field is not among those DesignSchema adds. Its value is the name under which BuildInto
    // enters the second site in the database's replicas.
    Set(*east, L"vlmr_mastership", kSecondSite);
    Commit(*east);
    made.eastDefect = east->DisplayId();

    // The threads come last, so that the records above keep their ids.
    const RecordTypeDef &threads = *model.FindType(L"Thread");
    std::unique_ptr<Record> open = Record::Create(*session, threads, nullptr);
    Set(*open, L"Text", L"Which editor settings should be the default?");
    Commit(*open);
    made.openThread = open->DisplayId();

    std::unique_ptr<Record> closed = Record::Create(*session, threads, nullptr);
    Set(*closed, L"Text", L"Release dates for the next version.");
    Commit(*closed);
    // A thread is submitted into Open, and Close starts only from there, so the thread is
    // committed once before it can be closed.
    Act(*closed, L"Close");
    Commit(*closed);
    made.closedThread = closed->DisplayId();

    std::unique_ptr<Record> eastThread = Record::CreateImported(*session, threads, L"Open");
    Set(*eastThread, L"Text", L"Planning at the east site.");
    Set(*eastThread, L"vlmr_mastership", kSecondSite);
    Commit(*eastThread);
    made.eastThread = eastThread->DisplayId();
    return made;
}

SampleInstallation BuildInto(const std::wstring &set, const SampleOptions &options) {
    RepositoryOptions repositoryOptions;
    // This call also creates the admin account, from the login and password given here. That is
    // why admin is not added with the users below, and why the lookup of its id further down finds
    // a user.
    CreateConnectionSet(set, kAdmin.login, kAdmin.password, repositoryOptions);
    Repository repository(LocateRepository(set).path);

    long engineering = repository.AddGroup(L"Engineering");
    long qa = repository.AddGroup(L"QA");
    long support = repository.AddGroup(L"Support");
    UserAccount alice{0, kAlice.login, L"Alice Archer", L"alice@example.com", L"+1 555 0101"};
    alice.publicFolderAdmin = true;
    long aliceId = repository.AddUser(alice, kAlice.password);
    long bobId = repository.AddUser(
        UserAccount{0, kBob.login, L"Bob Baker", L"bob@example.com", L"+1 555 0102"},
        kBob.password);
    UserAccount carol{0, kCarol.login, L"Carol Carter", L"carol@example.com", L""};
    carol.active = false;
    long carolId = repository.AddUser(carol, kCarol.password);
    long daveId = repository.AddUser(
        UserAccount{0, kDave.login, L"Dave Dunn", L"dave@example.com", L""}, kDave.password);
    repository.AddUserToGroup(aliceId, engineering);
    repository.AddUserToGroup(bobId, engineering);
    repository.AddUserToGroup(bobId, qa);
    repository.AddUserToGroup(carolId, qa);
    repository.AddUserToGroup(daveId, support);

    long adminId = repository.FindUser(kAdmin.login)->dbid;
    long schemaId = repository.CreateSchema(kSchema, adminId, L"Sample schema");
    // Revision 1 is the one that CreateSchema has just made. The model is changed in memory only:
    // it is validated first, then saved and checked in, so a design with problems is never stored.
    // The check-in comes before CreateDatabase, which is given the schema by name.
    SchemaModel model = repository.LoadRevision(schemaId, 1);
    DesignSchema(model, [&repository] { return repository.NextDefinitionId(); });
    std::vector<Problem> problems = ValidateSchema(model);
    if (!problems.empty())
        throw StoreError(problems.front().message, problems.front().params);
    repository.SaveWork(model, true);
    repository.CheckIn(schemaId, adminId, L"Sample schema");

    NewDatabase database;
    database.name = kDatabase;
    database.description = L"Sample database";
    database.schema = kSchema;
    ReplicaEntry main;
    main.name = kMainSite;
    main.displayName = L"Sample main site";
    main.siteNumber = 1;
    main.local = true;
    main.workingMaster = true;
    ReplicaEntry second;
    second.name = kSecondSite;
    second.displayName = L"East site";
    second.siteNumber = 2;
    database.replicas = {main, second};
    DatabaseEntry entry = CreateDatabase(repository, set, database);
    // Support gets no grant, and dave belongs to no other group, which is what keeps him out of
    // SAMPL. Granting it to Support would change what kDave stands for in the tests.
    repository.GrantDatabaseToGroup(entry.dbid, engineering);
    repository.GrantDatabaseToGroup(entry.dbid, qa);

    {
        // The choice lists are part of the installation, records or not.
        std::unique_ptr<Session> session =
            Session::Open({SessionKind::System, L"", L"", kDatabase, set});
        // The schema holds only the names of the lists; their members are set through a session on
        // the database. The block ends this system session before AddRecords opens the one of
        // alice.
        SetListMembers(*session, L"Severities",
                       {L"1-Critical", L"2-Major", L"3-Average", L"4-Minor"});
        SetListMembers(*session, L"Platforms", {L"Linux", L"Windows", L"macOS"});
        // alice keeps the severities; the platforms have no owner (superusers only).
        SetListOwner(*session, L"Severities", aliceId);
    }
    // Here only the name of the set is filled in; the members that name records stay empty.
    if (!options.withRecords) {
        SampleInstallation made;
        made.connectionSet = set;
        return made;
    }
    return AddRecords(set);
}

// A set-up killed half-way leaves its staging folder behind; the process that owned it is gone,
// so the folder can go too. Folders of live processes (another set-up running) are left alone.
void RemoveAbandonedStagingFolders() {
    // With the error code, a store home that does not exist yet gives an empty iteration instead
    // of an exception, as on a first set-up.
    std::error_code error;
    const std::string prefix = kStagingPrefix;
    for (const fs::directory_entry &entry : fs::directory_iterator(StoreHome(), error)) {
        std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0)
            continue;
        // atol stops at the "-" after the process id.
        pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + prefix.size()));
        // Signal 0 is not delivered; it only asks whether the process exists.
        // ".sample-staging-4711-2" gives 4711, and the folder stays if that process is alive or if
        // the call fails for another reason than ESRCH, such as a process of another user. A name
        // without a number gives 0, which kill would take for the caller's own process group, so
        // it is tested first.
        if (owner > 0 && (::kill(owner, 0) == 0 || errno != ESRCH))
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

// The installation is built as a connection set of its own under a hidden staging name and
// renamed into the set's folder when complete, so the set either exists whole or not at all.
class StagingSet {
public:
    // Makes only the name; the folder itself appears when BuildInto creates the connection set.
    // The process id keeps processes apart and the counter keeps apart several set-ups, even on
    // several threads, of one process: 4711-1, then 4711-2.
    StagingSet() {
        static std::atomic<unsigned> counter{0};
        name_ = text::FromUtf8(kStagingPrefix + std::to_string(::getpid()) + "-" +
                               std::to_string(++counter));
    }
    // A name still set means that MoveInto did not finish, so the half-built folder is removed.
    // The error code keeps a failed removal from throwing while another exception may be on its
    // way.
    ~StagingSet() {
        if (!name_.empty()) {
            std::error_code ignored;
            fs::remove_all(ConnectionSetDirectory(name_), ignored);
        }
    }
    StagingSet(const StagingSet &) = delete;
    StagingSet &operator=(const StagingSet &) = delete;

    const std::wstring &Name() const { return name_; }

    // Points the repository's databases at their files' final places, then renames the folder.
    void MoveInto(const fs::path &repositoryFile) {
        fs::path staged = ConnectionSetDirectory(name_);
        fs::path folder = repositoryFile.parent_path();
        {
            // The paths are changed while the set is still hidden, so that they are right from the
            // moment it appears under its final name. The block closes the repository before its
            // file is renamed or moved.
            Repository repository(LocateRepository(name_).path);
            for (DatabaseEntry entry : repository.Databases()) {
                entry.path = folder / entry.path.filename();
                repository.UpdateDatabase(entry);
            }
        }
        std::error_code error;
        // The file may have another name in the final set than in the staged one, so it gets that
        // name inside the staging folder first. When the names agree, `error` stays clear and the
        // move goes on.
        if (repositoryFile.filename() != LocateRepository(name_).path.filename())
            fs::rename(LocateRepository(name_).path, staged / repositoryFile.filename(), error);
        if (!error) {
            fs::create_directories(folder.parent_path(), error);
            // Renaming within one file system is a single step. It fails when the target is a
            // folder with something in it, so a set that another process completed in the meantime
            // is not replaced.
            fs::rename(staged, folder, error);
        }
        if (error)
            FailFileExists(text::FromUtf8(folder.string()));
        // Tells the destructor that nothing is left to remove. Name() is empty from here on.
        name_.clear();
    }

private:
    std::wstring name_;
};

// The report designer the installation comes with: the program beside the running one, or in
// the installed tree's Lumarc/ seen from a program of Lumarc/demo or of common/, else the one this
// build tree made.
std::wstring DesignerProgram() {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path folder = self.parent_path();
        // The first candidate that can be executed wins. For a program in /opt/app/common the
        // third is /opt/app/common/../Lumarc/lmrptdesigner, which is registered in its normal
        // form, /opt/app/Lumarc/lmrptdesigner.
        const fs::path candidates[] = {folder / "lmrptdesigner", folder / ".." / "lmrptdesigner",
                                       folder / ".." / "Lumarc" / "lmrptdesigner"};
        for (const fs::path &candidate : candidates)
            if (::access(candidate.c_str(), X_OK) == 0)
                return text::FromUtf8(candidate.lexically_normal().string());
    }
    return text::FromUtf8(LUMARC_BUILT_DESIGNER);
}

// Holds one registry key open for writing for as long as the object lives. It cannot be copied,
// since two copies would close the same handle twice.
class OpenKey {
public:
    OpenKey(HKEY root, const wchar_t *path) {
        // Opens the key if it exists and creates it otherwise, so registering again overwrites the
        // values in place.
        LSTATUS status = RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                                         nullptr, &key_, nullptr);
        Check(status, path);
    }
    ~OpenKey() { RegCloseKey(key_); }
    OpenKey(const OpenKey &) = delete;
    OpenKey &operator=(const OpenKey &) = delete;

    void Set(const wchar_t *name, DWORD type, const void *data, DWORD size) {
        Check(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE *>(data), size), name);
    }

private:
    static void Check(LSTATUS status, const wchar_t *what) {
        // `what` is the path of the key or the name of the value, so a failure to write "Path"
        // with status 5 reads "registry Path: 5".
        if (status != ERROR_SUCCESS)
            Fail(msg::kPlatformFailure, {{L"detail", L"registry " + std::wstring(what) + L": " +
                                                         std::to_wstring(status)}});
    }

    HKEY key_ = nullptr;
};

// Registers the designer as an installation of the desktop client does: HKLM, the program and
// its version. Without a program there is no designer to register.
void RegisterReportDesigner() {
    std::wstring program = DesignerProgram();
    if (program.empty())
        return;
    OpenKey key(HKEY_LOCAL_MACHINE, kReportDesignerKey);
    // The size counts bytes and includes the terminating zero, as the registry expects for REG_SZ.
    key.Set(L"Path", REG_SZ, program.c_str(),
            static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    // The constant is an unsigned long, which has eight bytes on 64-bit Linux, while a REG_DWORD
    // has four; the copy gives the value the right size.
    DWORD version = kReportDesignerVersion;
    key.Set(L"Version", REG_DWORD, &version, sizeof version);
}

// Writes the machine's notification mail settings unless it has some already.
void RegisterMailDefaults() {
    HKEY existing = nullptr;
    // The presence of the key decides, not its values: a key with only some of the settings is
    // left as it is.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMailSettingsKey, 0, KEY_READ, &existing) ==
        ERROR_SUCCESS) {
        RegCloseKey(existing);
        return;
    }
    OpenKey key(HKEY_LOCAL_MACHINE, kMailSettingsKey);
    auto text = [&key](const wchar_t *name, const std::wstring &value) {
        key.Set(name, REG_SZ, value.c_str(),
                static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    DWORD active = 1;
    key.Set(L"SendActive", REG_DWORD, &active, sizeof active);
    text(L"Transport", L"SMTP");
    text(L"SMTPHost", kSampleMailHost);
    text(L"DefaultFrom", kSampleMailSender);
    text(L"RealName", L"Lumarc");
    text(L"MAPIProfile", L"");
}

} // namespace

// The existing set is looked for before any work is done, and the registry is written only after
// the set has reached its place, so a build that fails leaves no settings behind.
SampleInstallation BuildSampleInstallation(const SampleOptions &options) {
    std::wstring set = ActiveConnectionSet(options.connectionSet);
    fs::path repositoryFile = LocateRepository(set).path;
    if (fs::exists(repositoryFile))
        FailFileExists(text::FromUtf8(repositoryFile.string()));
    RemoveAbandonedStagingFolders();
    StagingSet staging;
    SampleInstallation made = BuildInto(staging.Name(), options);
    staging.MoveInto(repositoryFile);
    RegisterReportDesigner();
    RegisterMailDefaults();
    // Until now this held the hidden staging name under which BuildInto worked, and that name no
    // longer exists.
    made.connectionSet = set;
    return made;
}

// Works on the copied repository, so the set it is made from keeps its own paths and site. Each
// entry there still points to the original database file, which is copied before the entry is
// given the path of the copy.
void BuildSecondSite(const std::wstring &fromSet, const std::wstring &secondSet) {
    std::wstring from = ActiveConnectionSet(fromSet);
    std::wstring to = ActiveConnectionSet(secondSet);
    fs::path repositoryCopy = LocateRepository(to).path;
    CopyDatabaseAtomically(LocateRepository(from).path, repositoryCopy);
    Repository repository(repositoryCopy);
    for (DatabaseEntry entry : repository.Databases()) {
        fs::path copy = DefaultDatabasePath(to, entry.name);
        CopyDatabaseAtomically(entry.path, copy);
        UserDatabase data(copy);
        // Every database of the repository is copied, but only SAMPL has its local site changed to
        // EAST.
        if (NamesEqual(entry.name, kDatabase))
            data.SetLocalReplica(kSecondSite);
        entry.path = copy;
        repository.UpdateDatabase(entry);
    }
}

} // namespace lumarc::store::sample
