// The report designer as the desktop client drives it: the installed designer read from the
// registry, report files made and brought up to date from a record source (a small automation
// object of the test's own), and the real designer program started, watched and judged by what
// it left in the report file.
#include <CProcessMonitor.h>
#include <LMReportAuthoring.h>
#include <ReportLayout.h>
#include <ReportRecordSource.h>

#include <lumarc/CStringText.h>
#include <lumarc/com/atl_variant.h>
#include <lumarc/store/SampleInstallation.h>
#include <lumarc/text.h>
#include <lumarc/ui_driver.h>
#include <testing/test_support.h>

#include <atlbase.h>
#include <atlcom.h>
#include <winbase.h>
#include <winreg.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using lumarc::report::LayoutColumn;
using lumarc::report::LayoutField;
using lumarc::report::ReportLayout;
using lumarc::testing::ReadFile;
using lumarc::testing::Utf8;
using lumarc::testing::Wide;
using lumarc::testing::WriteFile;

// The longest WaitFinished is given for a designer to end; running past it fails the test instead
// of hanging the whole run.
constexpr unsigned kDesignerWaitMs = 30000;

// A record source as the authoring calls see it: fields by name and type; its rows are never to
// be read by them. A member can be left out or made to answer the wrong kind.
class FakeRecordSource : public CComObjectRootEx<CComSingleThreadModel>, public IDispatch {
public:
    BEGIN_COM_MAP(FakeRecordSource)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    std::vector<LayoutField> fields;
    // Empty leaves nothing out. GetIDsOfNames compares it by exact case, so it must be spelled as
    // in kMembers.
    std::wstring missingMember;
    // Unlike a missing member, this one still resolves to an id; only its answer in Invoke changes
    // kind.
    std::wstring wrongMember;
    int rowsRead = 0;

    // Zero tells callers there is no type information, so they have to find the members by name
    // through GetIDsOfNames.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return DISP_E_BADINDEX; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
        // In IDispatch, names after the first are argument names, and the members here have none
        // to offer.
        if (count != 1)
            return DISP_E_UNKNOWNNAME;
        for (int member = 0; member < 5; ++member)
            if (CString(names[0]).CompareNoCase(kMembers[member]) == 0 &&
                missingMember != kMembers[member]) {
                // Ids are the index in kMembers plus one, because 0 is DISPID_VALUE, the default
                // member. FieldType has index 2, so it gets id 3, and Invoke turns 3 back into
                // kMembers[2].
                ids[0] = member + 1;
                return S_OK;
            }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *, UINT *) override {
        if (id < 1 || id > 5)
            return DISP_E_MEMBERNOTFOUND;
        const std::wstring member = kMembers[id - 1];
        CComVariant answer;
        // Stays -1 when the call brings no single argument, which makes the index unknown, so
        // FieldName and FieldType answer DISP_E_BADINDEX.
        int field = -1;
        if (params != nullptr && params->cArgs == 1) {
            // The conversion works on a copy, so the index may come in any type that converts to a
            // number and the caller's own argument keeps its type.
            CComVariant argument(params->rgvarg[0]);
            if (FAILED(argument.ChangeType(VT_I4)))
                return DISP_E_TYPEMISMATCH;
            field = argument.lVal;
        }
        // With four fields, 0 to 3 are known; -1 and 4 are not.
        const bool known = field >= 0 && field < static_cast<int>(fields.size());
        if (member == L"FieldCount") {
            answer = CComVariant(static_cast<int>(fields.size()));
        } else if (member == L"FieldName") {
            if (!known)
                return DISP_E_BADINDEX;
            answer = CComVariant(fields[field].name.GetString());
        } else if (member == L"FieldType") {
            if (!known)
                return DISP_E_BADINDEX;
            answer = CComVariant(static_cast<int>(fields[field].type));
        } else if (member == L"NextRow") {
            // Counted before answering, so a single attempt to read a row shows up in the test,
            // even though the answer is that there is none.
            ++rowsRead;
            answer = CComVariant(false);
        } else {
            // The range check on id leaves only Value to arrive here.
            answer = CComVariant(L"");
        }
        // The number 7 would convert to text without trouble, so a caller that merely converts
        // would take it for a field name; it has to look at the variant's type. The text "seven"
        // stands in for the numbers. An index error has already returned above and is not
        // replaced.
        if (member == wrongMember)
            answer = member == L"FieldName" ? CComVariant(7) : CComVariant(L"seven");
        // VariantCopy clears the target before it copies, so the caller must pass an initialised
        // VARIANT. The caller then owns its own copy of a string, and answer frees the one here.
        return VariantCopy(result, &answer);
    }

private:
    // The order fixes the dispatch ids. The 5 in GetIDsOfNames and in the range check of Invoke
    // must change together with this list.
    static constexpr const wchar_t *kMembers[5] = {L"FieldCount", L"FieldName", L"FieldType",
                                                   L"NextRow", L"Value"};
};

// The object with a reference of the test's own.
class Source {
public:
    explicit Source(std::vector<LayoutField> fields) {
        // CreateInstance hands out an object with a reference count of zero. Without the AddRef
        // that follows, the first AddRef and Release pair made by the code under test would delete
        // it.
        CComObject<FakeRecordSource>::CreateInstance(&object_);
        object_->AddRef();
        object_->fields = std::move(fields);
    }
    ~Source() { object_->Release(); }
    // A copy would release the same single reference a second time.
    Source(const Source &) = delete;
    Source &operator=(const Source &) = delete;
    FakeRecordSource *operator->() { return object_; }
    // Lends the pointer without adding a reference, so it is good for as long as this Source lives
    // unless the receiver adds its own.
    IDispatch *get() { return object_; }

private:
    CComObject<FakeRecordSource> *object_ = nullptr;
};

// Sets one value under the designer's key and leaves the others there as they are. A failed ASSERT
// returns from this helper only; the calling test goes on with the failure recorded.
void SetMachineValue(const wchar_t *name, DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey, 0, nullptr,
                              REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE *>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The registry wants the size of a REG_SZ in bytes with the closing null counted, hence the one
// added before multiplying.
void SetText(const wchar_t *name, const std::wstring &text) {
    SetMachineValue(name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void SetNumber(const wchar_t *name, DWORD value) {
    SetMachineValue(name, REG_DWORD, &value, sizeof value);
}

// Writes both values, because a registration with only one of them counts as no designer at all.
void RegisterDesigner(const std::string &program, DWORD version = 11) {
    SetText(L"Path", lumarc::text::FromUtf8(program));
    SetNumber(L"Version", version);
}

// The order matters: tests expect the columns of a new report and the lines of the
// field-definition file to follow it.
std::vector<LayoutField> DefectFields() {
    return {{L"id", AD_FIELD_DISPLAY_ID},
            {L"Headline", AD_FIELD_TEXT},
            {L"Owner", AD_FIELD_REFERENCE},
            {L"Severity", AD_FIELD_TEXT}};
}

// An EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed parse
// the caller still gets a layout and its own checks run on it.
ReportLayout Parsed(const std::string &bytes) {
    ReportLayout layout;
    CString error;
    EXPECT_TRUE(lumarc::report::ParseLayout(bytes, layout, error)) << Utf8(error);
    return layout;
}

// "field:heading:width" per column, for comparing column lists at a glance.
std::vector<std::string> Columns(const ReportLayout &layout) {
    // A column without a heading shows as two colons in a row, as in "id::0".
    std::vector<std::string> columns;
    for (const LayoutColumn &column : layout.columns)
        columns.push_back(Utf8(column.field) + ":" + Utf8(column.heading) + ":" +
                          std::to_string(column.width));
    return columns;
}

// A report file and its field-definition file in a scratch folder, as the dialog makes them.
struct ReportFiles {
    ReportFiles() : folder(lumarc::testing::MakeScratchDir("report")) {
        // Both files exist but are empty from the start, so a test can tell that a refused call
        // wrote nothing by finding them still empty.
        WriteFile(report, "");
        WriteFile(fields, "");
    }
    // Must stay declared before the two paths: members are initialised in order of declaration,
    // and both paths are built from it.
    std::string folder;
    std::string report = folder + "/lmrpt-test.rpt";
    std::string fields = folder + "/lmrpt-test.ttx";
};

// googletest builds a new fixture for each test, so the folder and the authoring object are fresh.
// The registry and LUMARC_DESIGNER_SCRIPT belong to the machine and the process and are not reset
// here, so a test that depends on them sets them itself.
class Authoring : public ::testing::Test {
protected:
    // Starts the designer on the report file with `script` (none: no script) and waits for it as
    // a person waits for the designer to close; the exit status.
    int RunDesigner(const char *script) {
        if (script != nullptr) {
            std::string path = files_.folder + "/script.txt";
            WriteFile(path, script);
            // The script reaches the designer through the environment, so it has to be set before
            // Author starts the program. It stays set afterwards, which is why a run without a
            // script removes it.
            setenv("LUMARC_DESIGNER_SCRIPT", path.c_str(), 1);
        } else {
            unsetenv("LUMARC_DESIGNER_SCRIPT");
        }
        CProcessMonitor monitor;
        // The monitor is told the program before the start and asked to watch after it, the same
        // order the tests below follow when they drive it by hand.
        monitor.SetFileToMonitor(LMReportAuthoring::CrystalReportDesignerPathFilename());
        EXPECT_TRUE(authoring_.Author(Wide(files_.report)))
            << Utf8(authoring_.GetErrorInfo()->GetText());
        monitor.MonitorProcess(0);
        EXPECT_TRUE(monitor.WaitFinished(kDesignerWaitMs)) << "the designer did not end";
        return monitor.GetLastExitStatus();
    }

    // The report file laid out over the defect fields.
    void CreateDefectReport() {
        // The source is released when this helper returns; the report file is complete by then,
        // and later designer runs work from the file alone.
        Source source(DefectFields());
        ASSERT_TRUE(authoring_.CreateNew(source.get(), Wide(files_.report), Wide(files_.fields)))
            << Utf8(authoring_.GetErrorInfo()->GetText());
    }

    ReportFiles files_;
    LMReportAuthoring authoring_;
};

TEST_F(Authoring, TheInstalledDesignerIsReadFromTheRegistryAndAHalfRegistrationIsNone) {
    struct Case {
        const char *name;
        void (*registerValues)();
        long version;
    };
    // The expected version 0 also means that no designer is found, so the loop checks the error
    // and the refusals for exactly those cases.
    const Case cases[] = {
        {"nothing registered", [] {}, 0},
        {"program and version", [] { RegisterDesigner(DESIGNER_PROGRAM, 11); }, 11},
        {"no version", [] { SetText(L"Path", L"/bin/true"); }, 0},
        {"no program", [] { SetNumber(L"Version", 9); }, 0},
        {"version zero", [] { RegisterDesigner(DESIGNER_PROGRAM, 0); }, 0},
        // A one-letter text takes as many bytes as a DWORD: it must not be read as one.
        {"version as text",
         [] {
             SetText(L"Path", L"/bin/true");
             SetText(L"Version", L"9");
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case or test registered. Otherwise "no version" would find the 11
        // written by the case before it and pass for a full registration.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, LMReportAuthoring::kDesignerKey);
        c.registerValues();
        LMReportAuthoring authoring;
        // Neither starting value is a possible answer, so the checks show that both overloads
        // overwrite their argument even when there is no designer.
        CString text = L"stale";
        long number = -5;
        EXPECT_EQ(authoring.GetReportEditorVersion(text), c.version);
        EXPECT_EQ(authoring.GetReportEditorVersion(number), c.version);
        EXPECT_EQ(number, c.version);
        EXPECT_EQ(Utf8(text), c.version != 0 ? std::to_string(c.version) : std::string());
        if (c.version == 0) {
            EXPECT_EQ(authoring.GetErrorInfo()->GetErrorNumber(), LMReportAuthoring::kNoDesigner);
            EXPECT_EQ(Utf8(authoring.GetErrorInfo()->GetText()),
                      "No report designer is installed.");
            // An installed designer of version 11 accepts format -1, as a later test shows, so the
            // refusal here comes from the missing designer and not from the format.
            EXPECT_FALSE(authoring.IsDesignerAbleToEdit(-1));
            EXPECT_FALSE(authoring.Author(L"/tmp/none.rpt"));
        } else {
            EXPECT_EQ(Utf8(LMReportAuthoring::CrystalReportDesignerPathFilename()),
                      DESIGNER_PROGRAM);
        }
    }
}

TEST_F(Authoring, TheSampleInstallationRegistersTheDesignerProgram) {
    lumarc::store::sample::SampleOptions options;
    // Records play no part here; only the registration the installation makes is looked at.
    options.withRecords = false;
    lumarc::store::sample::BuildSampleInstallation(options);
    long version = 0;
    EXPECT_EQ(authoring_.GetReportEditorVersion(version), 11);
    std::string program = Utf8(LMReportAuthoring::CrystalReportDesignerPathFilename());
    // Only the file name is compared, as the folder depends on where the program was built; the
    // access call then shows that the registered path leads to something executable.
    EXPECT_EQ(fs::path(program).filename(), "lmrptdesigner");
    EXPECT_EQ(access(program.c_str(), X_OK), 0) << program;
}

TEST_F(Authoring, OnlyAFormatOfALaterDesignerCannotBeEdited) {
    RegisterDesigner(DESIGNER_PROGRAM, 11);
    // The limit lies between 11 and 12: a format equal to the installed version can still be
    // edited, the next one cannot.
    const std::pair<long, bool> cases[] = {{-1, true}, {0, true},   {10, true},
                                           {11, true}, {12, false}, {1000, false}};
    for (const auto &[formatVersion, able] : cases) {
        SCOPED_TRACE(formatVersion);
        LMReportAuthoring authoring;
        EXPECT_EQ(authoring.IsDesignerAbleToEdit(formatVersion) != FALSE, able);
        if (!able) {
            // The message has to name both versions, so for format 12 it must contain "12" as well
            // as the installed "11".
            std::string text = Utf8(authoring.GetErrorInfo()->GetText());
            EXPECT_NE(text.find(std::to_string(formatVersion)), std::string::npos) << text;
            EXPECT_NE(text.find("11"), std::string::npos) << text;
        }
    }
}

TEST_F(Authoring, ANewReportPrintsEveryFieldOfTheSourceAndNeverReadsItsRows) {
    Source source(DefectFields());
    ASSERT_TRUE(authoring_.CreateNew(source.get(), Wide(files_.report), Wide(files_.fields)));
    ReportLayout layout = Parsed(ReadFile(files_.report));
    EXPECT_EQ(Utf8(layout.title), "");
    ASSERT_EQ(layout.databaseFields.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Utf8(layout.databaseFields[i].name), Utf8(DefectFields()[i].name));
        EXPECT_EQ(layout.databaseFields[i].type, DefectFields()[i].type);
    }
    // Columns come in the order of the source, with no heading and width 0, because nobody has
    // designed them yet.
    EXPECT_EQ(Columns(layout),
              (std::vector<std::string>{"id::0", "Headline::0", "Owner::0", "Severity::0"}));
    EXPECT_TRUE(layout.sorts.empty());
    EXPECT_TRUE(layout.groups.empty());
    // One line per field: the name, a tab and the number of its type.
    EXPECT_EQ(ReadFile(files_.fields), "id\t8\nHeadline\t1\nOwner\t5\nSeverity\t1\n");
    EXPECT_EQ(source->rowsRead, 0);
}

TEST_F(Authoring, AReportFilePlacedAsALinkIsNeverWrittenThrough) {
    std::string target = files_.folder + "/elsewhere.txt";
    WriteFile(target, "keep me");
    // The fixture has already made a plain file here, and create_symlink fails on a path that
    // exists.
    fs::remove(files_.report);
    fs::create_symlink(target, files_.report);
    Source source(DefectFields());
    EXPECT_FALSE(authoring_.CreateNew(source.get(), Wide(files_.report), Wide(files_.fields)));
    EXPECT_NE(Utf8(authoring_.GetErrorInfo()->GetText()).find(files_.report), std::string::npos);
    EXPECT_EQ(ReadFile(target), "keep me");
    EXPECT_FALSE(
        authoring_.UpdateDatabaseFields(source.get(), Wide(files_.report), Wide(files_.fields)));
    EXPECT_EQ(ReadFile(target), "keep me");
}

TEST_F(Authoring, UpdatingKeepsTheDesignOfFieldsThatStayAndDropsWhatNamesFieldsGone) {
    ReportLayout designed;
    designed.title = L"Defects by owner";
    designed.databaseFields = DefectFields();
    // The columns are out of field order, and Severity is left out, so the update has a design of
    // its own to preserve.
    designed.columns = {{L"Headline", L"Summary", 30}, {L"id", L"", 0}, {L"Owner", L"Who", 12}};
    designed.sorts = {{L"Owner", 2}, {L"id", 1}};
    designed.groups = {L"Owner"};
    WriteFile(files_.report, lumarc::report::WriteLayout(designed));

    // Owner and Severity are gone, Headline is spelled differently now, Priority is new.
    Source source({{L"id", AD_FIELD_DISPLAY_ID},
                   {L"headline", AD_FIELD_TEXT},
                   {L"Priority", AD_FIELD_INTEGER}});
    ASSERT_TRUE(
        authoring_.UpdateDatabaseFields(source.get(), Wide(files_.report), Wide(files_.fields)))
        << Utf8(authoring_.GetErrorInfo()->GetText());
    ReportLayout updated = Parsed(ReadFile(files_.report));
    EXPECT_EQ(Utf8(updated.title), "Defects by owner");
    ASSERT_EQ(updated.databaseFields.size(), 3u);
    EXPECT_EQ(Utf8(updated.databaseFields[2].name), "Priority");
    // Headline keeps its place, heading and width under the new spelling, so fields are matched
    // without regard to case. Owner drops out, and Priority, which the old layout did not know, is
    // added at the end.
    EXPECT_EQ(Columns(updated),
              (std::vector<std::string>{"headline:Summary:30", "id::0", "Priority::0"}));
    ASSERT_EQ(updated.sorts.size(), 1u);
    EXPECT_EQ(Utf8(updated.sorts[0].field), "id");
    EXPECT_TRUE(updated.groups.empty());
    EXPECT_EQ(ReadFile(files_.fields), "id\t8\nheadline\t1\nPriority\t3\n");

    // A field the designer took out of the report stays out when nothing about it changed.
    ReportLayout without = updated;
    // Takes out the Priority column but leaves Priority among databaseFields. The update therefore
    // sees a known field without a column, not a new one, and must not add it again.
    without.columns.pop_back();
    WriteFile(files_.report, lumarc::report::WriteLayout(without));
    ASSERT_TRUE(
        authoring_.UpdateDatabaseFields(source.get(), Wide(files_.report), Wide(files_.fields)));
    EXPECT_EQ(Columns(Parsed(ReadFile(files_.report))),
              (std::vector<std::string>{"headline:Summary:30", "id::0"}));
}

TEST_F(Authoring, AReportFileThatIsNoLayoutIsRefusedAndLeftAsItWas) {
    const std::string corrupt = "LUMARC REPORT LAYOUT 1\ncolumn\tnowhere\t0\t\n";
    WriteFile(files_.report, corrupt);
    Source source(DefectFields());
    EXPECT_FALSE(
        authoring_.UpdateDatabaseFields(source.get(), Wide(files_.report), Wide(files_.fields)));
    std::string text = Utf8(authoring_.GetErrorInfo()->GetText());
    EXPECT_NE(text.find(files_.report), std::string::npos) << text;
    EXPECT_NE(text.find("Line 2"), std::string::npos) << text;
    EXPECT_EQ(ReadFile(files_.report), corrupt);
    // The field-definition file is not touched either; it is still as empty as the fixture made
    // it.
    EXPECT_EQ(ReadFile(files_.fields), "");
}

TEST_F(Authoring, ASourceThatDoesNotAnswerItsMembersIsReportedByMember) {
    // Each pair holds the member to leave out and the member to answer wrongly, with exactly one
    // of them set. Value is only of use for rows, yet a source without it must still be refused.
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {{L"FieldType", nullptr},
                                                                 {L"Value", nullptr},
                                                                 {nullptr, L"FieldName"},
                                                                 {nullptr, L"FieldType"},
                                                                 {nullptr, L"FieldCount"}};
    for (const auto &[missing, wrong] : cases) {
        const std::string member = Utf8(missing != nullptr ? missing : wrong);
        SCOPED_TRACE(member);
        Source source(DefectFields());
        source->missingMember = missing != nullptr ? missing : L"";
        source->wrongMember = wrong != nullptr ? wrong : L"";
        LMReportAuthoring authoring;
        EXPECT_FALSE(authoring.CreateNew(source.get(), Wide(files_.report), Wide(files_.fields)));
        std::string text = Utf8(authoring.GetErrorInfo()->GetText());
        EXPECT_NE(text.find("\"" + member + "\""), std::string::npos) << text;
        // The cases share one report file, so a write by any of them would also fail the cases
        // after it.
        EXPECT_EQ(ReadFile(files_.report), "") << "nothing is written from a failed source";
    }
}

TEST_F(Authoring, TheDesignerAppliesThePersonsEditsAndSavesThem) {
    RegisterDesigner(DESIGNER_PROGRAM);
    CreateDefectReport();
    // Positions count from 0: "move Owner 0" turns id, Headline, Owner, Severity into Owner, id,
    // Headline, Severity. A heading is the rest of the line, spaces included.
    EXPECT_EQ(RunDesigner("title Open defects\n"
                          "heading Headline Summary of it\n"
                          "move Owner 0\n"
                          "group Owner\n"
                          "save\n"),
              0);
    ReportLayout layout = Parsed(ReadFile(files_.report));
    EXPECT_EQ(Utf8(layout.title), "Open defects");
    EXPECT_EQ(
        Columns(layout),
        (std::vector<std::string>{"Owner::0", "id::0", "Headline:Summary of it:0", "Severity::0"}));
    ASSERT_EQ(layout.groups.size(), 1u);
    EXPECT_EQ(Utf8(layout.groups[0]), "Owner");
}

TEST_F(Authoring, ADesignerThatEndsWithoutSavingLeavesTheFileAsItWas) {
    RegisterDesigner(DESIGNER_PROGRAM);
    CreateDefectReport();
    const std::string before = ReadFile(files_.report);
    // The first three change the title before they end, so a designer that saved too early would
    // be caught. "quit" ends with 0 although nothing is saved, "fail 7" ends with 7, and a line
    // that cannot be applied ends with 3 before the "save" after it is reached.
    const std::pair<const char *, int> cases[] = {
        {"title Changed\nquit\n", 0},
        {"title Changed\nfail 7\n", 7},
        {"title Changed\nfrobnicate Owner\nsave\n", 3},
        {"heading NoSuchColumn Text\n", 3},
    };
    for (const auto &[script, status] : cases) {
        SCOPED_TRACE(script);
        EXPECT_EQ(RunDesigner(script), status);
        EXPECT_EQ(ReadFile(files_.report), before);
    }
    // Apart from the two report files and the script, nothing may remain in the folder, such as a
    // half-written copy of the report.
    for (const fs::directory_entry &entry : fs::directory_iterator(files_.folder))
        EXPECT_TRUE(entry.path().extension() == ".rpt" || entry.path().extension() == ".ttx" ||
                    entry.path().filename() == "script.txt")
            << "left behind: " << entry.path();
}

TEST_F(Authoring, ADesignerThatCannotBeStartedAnswersWhyAndLeavesNothingToWatch) {
    const std::string notRunnable = files_.folder + "/designer.txt";
    // This file exists, so the reason given must differ from the one for a missing program.
    WriteFile(notRunnable, "not a program");
    const std::pair<std::string, const char *> cases[] = {
        {files_.folder + "/no-such-designer", "does not exist"},
        {notRunnable, "not a file this system can run"},
    };
    for (const auto &[program, reason] : cases) {
        SCOPED_TRACE(program);
        RegisterDesigner(program);
        CProcessMonitor monitor;
        monitor.SetFileToMonitor(LMReportAuthoring::CrystalReportDesignerPathFilename());
        LMReportAuthoring authoring;
        EXPECT_FALSE(authoring.Author(Wide(files_.report)));
        // Asked to watch although nothing was started: the monitor must come back finished, with
        // no processes and -1, which no program can give as its exit status.
        monitor.MonitorProcess(0);
        std::string text = Utf8(authoring.GetErrorInfo()->GetText());
        EXPECT_NE(text.find(program), std::string::npos) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << text;
        EXPECT_TRUE(monitor.IsFinished());
        EXPECT_TRUE(monitor.GetRunningProcesses().empty());
        EXPECT_EQ(monitor.GetLastExitStatus(), -1);
    }
}

TEST_F(Authoring, TheDesignerNeverOpensALinkNorLeavesAHalfFileWhenEndedWhileWorking) {
    RegisterDesigner(DESIGNER_PROGRAM);
    CreateDefectReport();
    const std::string before = ReadFile(files_.report);

    // Ended by the person (or the system) in the middle of its work.
    std::string script = files_.folder + "/script.txt";
    // The title is changed before the wait and saved only after it, so the kill lands while there
    // is an edit not yet saved. RunDesigner is no help here because it waits for the end.
    WriteFile(script, "title Changed\nwait 60000\nsave\n");
    setenv("LUMARC_DESIGNER_SCRIPT", script.c_str(), 1);
    CProcessMonitor monitor;
    monitor.SetFileToMonitor(LMReportAuthoring::CrystalReportDesignerPathFilename());
    ASSERT_TRUE(authoring_.Author(Wide(files_.report)));
    monitor.MonitorProcess(0);
    EXPECT_FALSE(monitor.IsFinished());
    std::vector<pid_t> running = monitor.GetRunningProcesses();
    // Must hold before running[0] is used, and it makes sure the signal goes to the designer and
    // nothing else.
    ASSERT_EQ(running.size(), 1u);
    // SIGKILL cannot be caught, so the designer gets no chance to tidy up or save.
    ASSERT_EQ(kill(running[0], SIGKILL), 0);
    ASSERT_TRUE(monitor.WaitFinished(kDesignerWaitMs));
    // Death by a signal is given as the shells do it: 128 plus the signal number, here 128 + 9 =
    // 137.
    EXPECT_EQ(monitor.GetLastExitStatus(), 128 + SIGKILL);
    EXPECT_EQ(ReadFile(files_.report), before);

    // A link where the report file should be: refused, and what it points at stays.
    std::string target = files_.folder + "/elsewhere.rpt";
    // The target is a valid layout, so the refusal below can only come from the link and not from
    // the content.
    WriteFile(target, before);
    fs::remove(files_.report);
    fs::create_symlink(target, files_.report);
    EXPECT_EQ(RunDesigner("title Through the link\n"), 2);
    EXPECT_EQ(ReadFile(target), before);
    // Saving by replacing the file could leave the target alone and still turn the link into a
    // plain file; this rules that out.
    EXPECT_TRUE(fs::is_symlink(files_.report));
}

TEST_F(Authoring, ReportErrorShowsTheErrorInOneBox) {
    // Records the message boxes instead of showing them, so the test needs nobody to close them.
    lumarc::mfc::RecordingUiDriver driver;
    lumarc::mfc::ScopedUiDriver installed(&driver);
    // With only a number set, the box shows the standard text that belongs to it.
    authoring_.GetErrorInfo()->SetErrorNumber(LMReportAuthoring::kNoDesigner);
    authoring_.ReportError();
    // Once context and details are given, the box shows those two with an empty line between them,
    // and the text of the number set earlier does not appear.
    authoring_.GetErrorInfo()->SetContextMessage(L"Problems creating new report format.");
    authoring_.GetErrorInfo()->SetDetails(L"The disk is full.");
    authoring_.ReportError();
    ASSERT_EQ(driver.messageBoxes.size(), 2u);
    EXPECT_EQ(driver.messageBoxes[0].text, L"No report designer is installed.");
    EXPECT_EQ(driver.messageBoxes[1].text,
              L"Problems creating new report format.\n\nThe disk is full.");
    // The low four bits of the type hold the choice of buttons; the mask leaves out the icon and
    // other flags, which the test does not fix.
    EXPECT_EQ(driver.messageBoxes[1].type & 0x0Fu, static_cast<UINT>(MB_OK));
}

} // namespace
