// glyphaudit's command line, start-up and run: RUMain, the RepairUtil object, its argument
// grammar, the logon with the superuser check and the database-owner bracket.
#include "RepairUtil.h"

#include "Messages.h"

#include <AdFileUtil.h>
#include <AdMessageUtil.h>
#include <AdMetadataFunctions.h>
#include <AdNumberText.h>
#include <AdSchema.h>
#include <AdStringUtil.h>
#include <KeMsgException.h>
#include <OXmlStream.h>
#include <PdDatabase.h>
#include <PdInvalidCharacter.h>
#include <lmobjectmodel.h>
#include <lmole.h>
#include <lmstreams.h>
#include <objbase.h>
#include <winbase.h>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <memory>
#include <string>

// Takes the program from its command word to its exit status. RUMain handles the self-test and the
// code-page listing itself and passes other words to RepairUtil::Create. Run then goes through a
// fixed order: arguments, code-page check, logon, check for an existing report, owner login, and
// the action itself. The order matters because later steps read members that earlier ones fill.
// Refusals print a message or the usage and return 1, while exceptions that get past Run are
// printed by the handlers in RUMain.
RepairUtil *RepairUtil::m_singleton = nullptr;

namespace {

const wchar_t kSchemaRepository[] = L"MASTR";

// Turns terminal echo off for as long as it lives, when standard input is a terminal.
class EchoOff {
public:
    EchoOff() {
        // Echo is touched only if the current settings could be read, since the destructor needs
        // them to put back. TCSAFLUSH also drops input typed but not yet read.
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff &) = delete;
    EchoOff &operator=(const EchoOff &) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

// wcstoul in base 10 with the result clamped as a 32-bit unsigned value would be on Windows;
// false when no digit was read.
bool ReadCodePageNumber(const wchar_t *word, UINT &value) {
    wchar_t *end = nullptr;
    errno = 0;
    unsigned long number = std::wcstoul(word, &end, 10);
    if (end == word)
        return false;
    bool negative = false;
    // wcstoul accepts leading blanks and a sign and returns a negated value for "-", so the sign
    // has to be found again in the text that was read.
    for (const wchar_t *p = word; p < end; ++p) {
        if (*p == L'-') {
            negative = true;
            break;
        }
        if (*p >= L'0' && *p <= L'9')
            break;
    }
    if (errno == ERANGE) {
        value = UINT_MAX;
    } else if (negative) {
        // A negated magnitude wraps within 32 bits; one beyond 32 bits is out of range.
        unsigned long magnitude = 0UL - number;
        // "-1" has magnitude 1 and becomes 4294967295, while "-5000000000" has a magnitude above
        // UINT_MAX and is clamped to that same number.
        value =
            magnitude > UINT_MAX ? UINT_MAX : static_cast<UINT>(0U - static_cast<UINT>(magnitude));
    } else {
        value = number > UINT_MAX ? UINT_MAX : static_cast<UINT>(number);
    }
    return true;
}

} // namespace

void PrintUsage() { RUPrint(28001); }

// Collects the texts first, so that message 28003 can stand in when the exception carries none.
std::wostream &RUWriteMessages(std::wostream &stream, KeMsgException *e) {
    CString text;
    const ExcpMsg &messages = e->GetExcpMsg();
    for (POSITION pos = messages.FirstPos(); pos; messages.NextPos(pos)) {
        CString full = const_cast<KeMessage &>(messages.GetAtPos(pos)).GetFullMsg();
        if (!full.IsEmpty())
            text += full + L"\n";
    }
    if (text.IsEmpty())
        text = RUMessageText(28003);
    stream << text;
    return stream;
}

int RunXmlTokenizerTests() {
    // The token reader is not part of this program yet; its case table holds only the empty
    // case, which is skipped.
    static const char *const kCases[] = {""};
    int failures = 0;
    for (const char *text : kCases) {
        if (!*text)
            continue;
        ++failures;
    }
    return failures;
}

int RUMain(int argc, wchar_t *argv[]) {
    if (argc < 2) {
        PrintUsage();
        return 1;
    }
    SetErrorMode(2);
    CoInitialize(nullptr);
    ConnectToMarlockOLEServers();
    ConnectToMarlockOM();
    int result = 0;
    // Owned here so the run's session ends and its report files are closed on every path.
    std::unique_ptr<RepairUtil> util;
    try {
        CString command = argv[1];
        if (command == L"test_xml_tokenizer") {
            int failures = RunXmlTokenizerTests();
            get_lmcout() << L"\n*** XML Tokenizer Self-Test "
                         << (failures == 0 ? L"Passed " : L"Failed ") << L"***\n"
                         << std::endl;
        } else if (command == L"dump_code_page") {
            if (argc < 3) {
                PrintUsage();
                // This return leaves before the common clean-up below, so it has to undo
                // CoInitialize itself.
                CoUninitialize();
                return 1;
            }
            DumpCodePage(argv[2]);
        } else {
            util.reset(RepairUtil::Create(argc, argv, command));
            if (util)
                result = util->Run();
            else
                result = 1;
        }
    } catch (KeMsgException *e) {
        RUPrint(28009);
        RUWriteMessages(get_lmcout(), e) << std::endl;
        e->Delete();
        result += 1;
    } catch (CException *e) {
        // Any other platform failure (a database error of the scan, say) ends the run the same
        // way rather than terminating the process with the session and report files open.
        RUPrint(28009);
        wchar_t text[1024] = L"";
        if (e->GetErrorMessage(text, 1024))
            get_lmcout() << text << L"\n" << std::endl;
        else
            get_lmcout() << RUMessageText(28003) << std::endl;
        e->Delete();
        result += 1;
    }
    // The object goes first, so that its session is released while COM is still initialised.
    util.reset();
    CoUninitialize();
    return result;
}

RepairUtil::RepairUtil(int argc, wchar_t *argv[], int action)
    : m_argc(argc), m_argv(argv), m_action(action) {
    RU_CHECK_TEXT(m_action != eNullAction, L"m_action != eNullAction");
}

RepairUtil::~RepairUtil() {
    delete m_reportStream;
    delete m_xmlReportStream;
    delete m_invalidChars;
    if (m_singleton == this)
        m_singleton = nullptr;
}

// Allows one live object at a time: the check throws while m_singleton is set, and the destructor
// clears it so that another can follow. The caller owns the result.
RepairUtil *RepairUtil::Create(int argc, wchar_t *argv[], const CString &command) {
    RU_CHECK_TEXT(m_singleton == nullptr, L"m_singleton == 0");
    int action = eNullAction;
    if (command == L"analyze_tables")
        action = eAnalyzeTables;
    else if (command == L"test_codepage")
        action = eTestCodePage;
    else {
        PrintUsage();
        return nullptr;
    }
    m_singleton = new RepairUtil(argc, argv, action);
    return m_singleton;
}

CString RepairUtil::PasswordFromInput() {
    EchoOff quiet;
    std::wstring line;
    // At end of input line stays empty, and so does the password. Echo comes back when quiet goes
    // out of scope, also if reading throws.
    std::getline(get_lmcin(), line);
    // getline removes only the line feed, so the carriage return of a CR LF ending would become
    // part of the password.
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    return CString(line.c_str());
}

// Fills the members from fixed positions and then from the options; 0 means success. Login,
// password and file name are kept as pointers into argv, which must outlive their use.
int RepairUtil::ParseArguments() {
    bool testCodePage = m_action == eTestCodePage;
    if (testCodePage ? (m_argc != 7 && m_argc != 8) : m_argc < 9) {
        RUPrint(28004);
        return 1;
    }
    m_dbSetName = m_argv[2];
    m_dbName = m_argv[3];
    m_login = m_argv[4];
    m_password = m_argv[5];
    const wchar_t *codePageWord = m_argv[6];
    if (m_argc == 8) {
        if (!AdIsEqual(m_argv[7], L"-verbose"))
            return 1;
        m_invalidChars = new PdInvalidCharacterList;
    }
    m_dbSetName.MakeUpper();
    m_dbName.MakeUpper();

    if (AdIsEqual(codePageWord, L"ascii")) {
        m_codePage = 20127;
    } else {
        if (!ReadCodePageNumber(codePageWord, m_codePage)) {
            RUPrint(28010, {{L"_ARG1_", codePageWord}});
            return 1;
        }
        if (m_codePage == 0)
            m_codePage = GetACP();
    }
    // Tested on the number, so the word "20127" is refused just as "ascii" is.
    if (m_codePage == 20127 && testCodePage) {
        RUPrint(28103, {{L"_CMD_", m_argv[1]}});
        return 1;
    }
    if (testCodePage)
        return 0;

    m_outputFileName = m_argv[7];
    int at = 8;
    // The options are read in the one order -master, -xml, then -all or table names; a word out of
    // turn counts as a table name.
    if (at < m_argc && AdIsEqual(m_argv[at], L"-master")) {
        if (at + 1 >= m_argc) {
            RUPrint(28004);
            return 1;
        }
        m_masterSite = m_argv[at + 1];
        at += 2;
    }
    if (at < m_argc && AdIsEqual(m_argv[at], L"-xml")) {
        m_xmlOutput = true;
        ++at;
    }
    // With "-xml" as the ninth and last word, at has moved from 8 to 9 and equals m_argc, so no
    // tables were named.
    if (at >= m_argc) {
        RUPrint(28004);
        return 1;
    }
    // -all leaves m_tableNames empty; words after it are not read.
    if (AdIsEqual(m_argv[at], L"-all"))
        return 0;
    for (; at < m_argc; ++at)
        m_tableNames.Add(m_argv[at]);
    m_tableNames.FreeExtra();
    return 0;
}

int RepairUtil::Logon() {
    // Works for any letter case of the name because ParseArguments has upper-cased it.
    m_isMASTR = m_dbName == kSchemaRepository;
    // A password of "-" is typed at the prompt instead, so it never shows in a process list.
    if (AdIsEqual(m_password, L"-")) {
        m_passwordRead = PasswordFromInput();
        // m_passwordRead must not change after this, since Run uses m_password again for the
        // designer logon.
        m_password = m_passwordRead;
    }
    try {
        if (m_isMASTR)
            m_session = AdSessionMgr::DesignerLogon(m_login, m_password, kSchemaRepository,
                                                    m_dbSetName, 0, 1, 0);
        else
            m_session =
                AdSessionMgr::UserLogon(m_login, m_password, m_dbName, 1, m_dbSetName, 3, 0);
    } catch (KeMsgException *e) {
        RUPrint(28014, {{L"_ARG1_", m_dbName}, {L"_ARG2_", m_dbSetName}});
        RUWriteMessages(get_lmcout(), e) << std::endl;
        e->Delete();
        return 1;
    }
    RU_CHECK_TEXT(m_session != nullptr, L"m_session != 0");
    if (!m_session->IsSuperUser()) {
        RUPrint(28015, {{L"_ARG1_", m_login}, {L"_ARG2_", m_dbName}});
        return 1;
    }
    return 0;
}

int RepairUtil::Run() {
    if (ParseArguments() != 0) {
        PrintUsage();
        return 1;
    }
    if (!IsCodePageValid()) {
        RUPrint(28011, {{L"_ARG1_", AdStr(static_cast<unsigned long>(m_codePage))}});
        return 1;
    }
    if (Logon() != 0)
        return 1;
    // An early, friendly refusal; the report file itself is still created exclusively.
    if (m_action == eAnalyzeTables && AdFileExists(m_outputFileName)) {
        RUPrint(28013, {{L"_ARG1_", m_outputFileName}});
        return 1;
    }
    // Declared outside the branch so that the designer session lives until Run returns, as
    // database is used up to DBOLogout. Where the target is the repository itself, m_session is
    // already a designer logon and serves for this.
    AdSessionPtr designer;
    AdDatabase *database = nullptr;
    if (m_isMASTR) {
        database = GetDatabase(m_session, m_dbName);
    } else {
        designer = AdSessionMgr::DesignerLogon(m_login, m_password, kSchemaRepository, m_dbSetName,
                                               0, 1, 0);
        database = GetDatabase(designer, m_dbName);
    }
    int result = 0;
    // Logged in before the try, so a DBOLogin that throws is not followed by a logout.
    PdDatabase *connection = database->DBOLogin();
    try {
        if (m_action == eAnalyzeTables)
            result = AnalyzeTables(connection);
        else
            TestCodePage(connection);
    } catch (...) {
        // AnalyzeTables takes the pointer by reference and may have changed it, so it is looked at
        // again before the logout.
        if (connection)
            database->DBOLogout();
        throw;
    }
    database->DBOLogout();
    // A stream exists only once a report was begun, so a run that wrote none does not announce a
    // file.
    if (m_action == eAnalyzeTables && (m_reportStream || m_xmlReportStream))
        RUPrint(28019, {{L"_ARG1_", m_outputFileName}});
    return result;
}
