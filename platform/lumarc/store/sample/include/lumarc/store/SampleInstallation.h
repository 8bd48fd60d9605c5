// The sample installation: one call builds a connection set with a schema repository, users and
// groups, the schema "Sample" and the user database "SAMPL" with records, for tests, benchmarks
// and the demo.
//
// Schema "Sample":
//   Defect (state-based): Submitted -> Opened -> Resolved -> Closed, Duplicate; actions Submit,
//     Open, Resolve, Close, Reopen, modify, Duplicate, Unduplicate, Delete, addresponse and the
//     record script Escalate; fields headline, description, problem_description, severity
//     (choice list "Severities", limited to it), priority, owner (-> users), customer
//     (-> Customer), related (-> Defect, list), responses (-> Text, list), attachments,
//     due_date, resolution (mandatory in Resolved and Closed), platform (list "Platforms").
//     Its default form Defect_Base lays the fields out on three pages (Defect, Description,
//     Resolution).
//   Thread (state-based): Open -> Closed; actions Submit, Modify, addresponse, Close, Delete;
//     fields Text (multi-line), responses (-> Thread, list; read-only in Closed).
//   Customer (stateless, key name), Text (stateless, key subject), Email_Rule (stateless, key
//     name, the notification rules' fields), the family WorkItems (Defect), users, groups.
// Database "SAMPL" has two sites: SAMPL (local, working master) and EAST. Its named list
// "Severities" is owned by alice (she and superusers change it); "Platforms" has no owner
// (superusers only).
#pragma once

#include <string>

namespace lumarc::store::sample {

inline constexpr wchar_t kSchema[] = L"Sample";
inline constexpr wchar_t kDatabase[] = L"SAMPL";
inline constexpr wchar_t kMainSite[] = L"SAMPL";
inline constexpr wchar_t kSecondSite[] = L"EAST";

struct Account {
    std::wstring login;
    std::wstring password;
};

// admin: superuser, security and public-folder administrator.
inline const Account kAdmin{L"admin", L"admin-secret"};
// alice: Engineering, public-folder administrator.
inline const Account kAlice{L"alice", L"alice-secret"};
// bob: Engineering and QA.
inline const Account kBob{L"bob", L"bob-secret"};
// carol: QA, but her account is inactive.
inline const Account kCarol{L"carol", L"carol-secret"};
// dave: Support, which may not reach SAMPL.
inline const Account kDave{L"dave", L"dave-secret"};

struct SampleOptions {
    std::wstring connectionSet; // empty: the active set
    bool withRecords = true;
};

// What the installation holds, for tests to refer to.
struct SampleInstallation {
    std::wstring connectionSet;
    std::wstring crashDefect;     // Resolved, with an attachment, history and a response
    std::wstring typoDefect;      // Opened
    std::wstring duplicateDefect; // Duplicate of crashDefect
    std::wstring eastDefect;      // Submitted, mastered at EAST
    std::wstring customer;        // "Acme Corp"
    std::wstring openThread;      // Open, no responses
    std::wstring closedThread;    // Closed: its responses cannot change
    std::wstring eastThread;      // Open, mastered at EAST
};

// The report designer the installation registers (HKEY_LOCAL_MACHINE): values "Path" (the
// program lmrptdesigner) and "Version". A test removes the key to play an installation without.
inline constexpr wchar_t kReportDesignerKey[] =
    L"SOFTWARE\\Velmora Software\\Lumarc\\ReportDesigner";
inline constexpr unsigned long kReportDesignerVersion = 11;

// The machine-wide notification mail settings the installation writes (HKEY_LOCAL_MACHINE, when
// the machine has none yet), so that a fresh desktop shows usable mail settings: sending on,
// transport "SMTP" to kSampleMailHost - mail is delivered into the outbox whatever the transport -
// from kSampleMailSender named "Lumarc". A person's own settings (HKEY_CURRENT_USER) come first.
inline constexpr wchar_t kMailSettingsKey[] = L"Software\\Velmora Software\\Email\\Notification";
inline constexpr wchar_t kSampleMailHost[] = L"localhost";
inline constexpr wchar_t kSampleMailSender[] = L"lumarc@localhost";

// Builds the installation into a connection set that does not exist yet, and registers the
// report designer and the machine's mail settings.
SampleInstallation BuildSampleInstallation(const SampleOptions &options = {});

// Makes `secondSet` the same installation seen from the site EAST: copies of the repository and
// of SAMPL whose local site is EAST.
void BuildSecondSite(const std::wstring &fromSet, const std::wstring &secondSet);

} // namespace lumarc::store::sample
