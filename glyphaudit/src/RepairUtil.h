// RepairUtil: one run of glyphaudit's database commands (analyze_tables, test_codepage): the
// command line, the logon, the database-owner bracket, the table analysis with its summaries and
// reports, and the mapping of every finding to the schema objects it belongs to.
#pragma once

#include "DbToDefMap.h"
#include "ObjectDesc.h"

#include <AdSession.h>
#include <LMSmartPtr.h>
#include <PdRowColumnDesc.h>
#include <XmlElement.h>
#include <afx.h>
#include <afxcoll.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class AdEntityDef;
class AdFieldDef;
class AdActionDef;
class AdStateDef;
class AdReplica;
class AdSchemaRev;
class AdEntity;
class KeMsgException;
class OXmlStream;
class PdDatabase;
class PdInvalidCharacterList;
class lmofstream;

// Upper-cased key column names and their values, in the order the row gave them; a later key
// of the same name replaces the earlier value.
using RUKeyMap = std::vector<std::pair<CString, CString>>;

class RepairUtil {
public:
    enum Action { eNullAction = 0, eAnalyzeTables = 1, eTestCodePage = 2 };

    RepairUtil(int argc, wchar_t *argv[], int action);
    virtual ~RepairUtil();
    RepairUtil(const RepairUtil &) = delete;
    RepairUtil &operator=(const RepairUtil &) = delete;

    // Null, after printing the usage, for a command word that is not one of the two.
    static RepairUtil *Create(int argc, wchar_t *argv[], const CString &command);

    int ParseArguments();
    int Logon();
    int Run();

    // The validity rule of the code-page word and the test_codepage command.
    bool IsCodePageValid() const;
    void TestCodePage(PdDatabase *connection);

    // The table analysis.
    int AnalyzeTables(PdDatabase *&connection);
    void ProcessInvalidRows(PdRowColumnDescArray &findings);

    // The report tree and its writers.
    void AddToReportTree(const CString &table, const RUKeyMap &keys, const CString &site,
                         AdSchemaRev *schemaRev, const CString &state, const CString &column,
                         const CString &objectKey, const CString &recordId,
                         const CString &badChars);
    void WriteReport();
    void Indent();
    void Unindent();
    void ResetIndent();
    XmlElement *GetReportRoot() const { return m_xmlRoot.get(); }

    // Mapping a finding to the schema.
    AdReplica *GetRowMasteringReplica(const PdRowColumnDesc &col);
    AdStateDef *GetRowState(const PdRowColumnDesc &col, long &recordDbId);
    AdSchemaRev *GetRowSchemaRev(const PdRowColumnDesc &col);
    RUObjectDesc DescribeObject(const PdRowColumnDesc &col);
    bool IsMasteredElsewhere(const PdRowColumnDesc &col);
    bool IsNonFieldColumn(const PdRowColumnDesc &col);

    // The platform's names of the mastership and state columns, read once.
    static const CString &MastershipColumn();
    static const CString &StateColumn();

private:
    friend class RepairUtilTestAccess;

    void PrintUsageAndRefuse(int message);
    CString PasswordFromInput();

    lmofstream &GetReportStream();
    OXmlStream &GetXmlReportStream();
    int CreateRightStream(lmofstream *&stream, const wchar_t *fileName);
    int CreateRightStream(OXmlStream *&stream, const wchar_t *fileName);
    void UpdateIndentString();
    void WriteLine(const CString &text);
    void WriteTableText(XmlElement *table);
    void WriteRowText(XmlElement *row, CStringArray &keyNames);
    void WriteColumnText(XmlElement *column);

    void PrintTableSummary(const std::map<CString, long> &rowsPerTable);
    void PrintSymbolSummary(const std::map<char16_t, long> &rowsPerSymbol,
                            const std::map<char16_t, long> &totalPerSymbol);
    void PrintColumnSummary(const std::map<CString, long> &perColumn);
    void PrintObjectSummary(const std::map<CString, long> &perObject);
    void PrintStateSummary(const std::map<CString, long> &perRecordState);

    AdEntityDef *LookupTableEntityDef(const CString &tableName);
    bool LookupDefNames(const PdRowColumnDesc &col, CString &entName, CString &fieldDefName,
                        bool &noField);
    void LookupFieldName(const PdRowColumnDesc &col, AdEntityDef *entDef, CString &fieldDefName,
                         bool &noField);
    AdStateDef *FindStateDef(AdEntityDef *def, long stateDbId);
    bool FindMultilineRecord(const PdRowColumnDesc &col, AdSmartPtr<AdEntity> &record,
                             AdFieldDef *&fieldDef);
    RUObjectDesc DescribeMetadataRow(const PdRowColumnDesc &col);
    RUObjectDesc DescribeListMember(const PdRowColumnDesc &col);
    RUObjectDesc DescribeMultilineField(const PdRowColumnDesc &col);
    AdActionDef *FindActionDefById(long id);
    AdStateDef *FindStateDefById(long id);
    AdFieldDef *FindFieldDefById(long id);

    static RepairUtil *m_singleton;

    int m_argc;
    wchar_t **m_argv;
    int m_action;
    CString m_dbSetName;
    CString m_dbName;
    CString m_masterSite;
    const wchar_t *m_login = nullptr;
    const wchar_t *m_password = nullptr;
    const wchar_t *m_outputFileName = nullptr;
    CStringArray m_tableNames;
    CStringArray m_tableKeys;
    int m_indentLevel = 0;
    CString m_indentString;
    lmofstream *m_reportStream = nullptr;
    OXmlStream *m_xmlReportStream = nullptr;
    AdSessionPtr m_session;
    UINT m_codePage = 0;
    bool m_isMASTR = false;
    bool m_xmlOutput = false;
    AdReplica *m_masterReplica = nullptr;
    LMSmartPtr<XmlElement> m_xmlRoot;
    // The rows of each table of the report by their whole key, so that a finding finds its row
    // without walking every row already reported.
    std::map<const XmlElement *, std::map<std::wstring, XmlElement *>> m_rowsByKeys;
    RUDbToDefMap m_EntityNameMap;
    RUDbToDefMap m_FieldNameMap;
    PdInvalidCharacterList *m_invalidChars = nullptr;
    // A password given as "-" is read here; m_password then points into it.
    CString m_passwordRead;
    // The whole key of the finding being added to the report tree (RURowIdentity): the report
    // shows only the visible keys, which two rows may share.
    std::wstring m_currentRowIdentity;
};

// What tells the rows of a table apart: every key column the scan gave, hidden ones included
// (a choice-list member is keyed by its list, which the report does not show), or the scan row
// number for a row without key columns.
std::wstring RURowIdentity(const PdRowColumnDesc &finding);

// The main routine of the program: the exit status.
int RUMain(int argc, wchar_t *argv[]);
// The texts of a caught message exception, each non-empty one followed by a line break.
std::wostream &RUWriteMessages(std::wostream &stream, KeMsgException *e);
void PrintUsage();
// The self-test of the XML token reader; gives the number of failed cases.
int RunXmlTokenizerTests();
// Lists every character of code page `codePageWord` with its bytes (dump_code_page).
void DumpCodePage(const wchar_t *codePageWord);
