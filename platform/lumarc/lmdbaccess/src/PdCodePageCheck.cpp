// PdDatabase::BruteForceCodePageCheck: whether the database gives back every character of a
// code page unchanged, tried character by character through a scratch table.
#include "PdDatabase.h"

#include "AdCodePage.h"
#include "AdMbcsString.h"
#include "PdInvalidCharacter.h"
#include "PdStatement.h"
#include "PdText.h"

#include <lumarc/text.h>

#include <sqlite3.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The scratch table and the savepoint around the inserts: both undone by the destructor,
// which never throws, whether the check ends normally or by an exception.
class ProbeTable {
public:
    explicit ProbeTable(sqlite3 *handle) : m_handle(handle), m_inSavepoint(false) {
        // A table that is already there (a test may put a trigger on it) is used as it is.
        PdExecute(handle, "CREATE TEMP TABLE IF NOT EXISTS pd_codepage_probe("
                          "code_point INTEGER PRIMARY KEY, ch TEXT)");
    }
    ~ProbeTable() {
        if (m_inSavepoint)
            sqlite3_exec(m_handle, "ROLLBACK TO pd_codepage_fill; RELEASE pd_codepage_fill",
                         nullptr, nullptr, nullptr);
        sqlite3_exec(m_handle, "DROP TABLE IF EXISTS temp.pd_codepage_probe", nullptr, nullptr,
                     nullptr);
    }
    ProbeTable(const ProbeTable &) = delete;
    ProbeTable &operator=(const ProbeTable &) = delete;

    // One savepoint around all inserts, so thousands of rows cost one commit.
    void BeginFill() {
        PdExecute(m_handle, "SAVEPOINT pd_codepage_fill");
        m_inSavepoint = true;
    }
    void EndFill() {
        PdExecute(m_handle, "RELEASE pd_codepage_fill");
        m_inSavepoint = false;
    }

private:
    sqlite3 *m_handle;
    bool m_inSavepoint;
};

std::string Utf8Of(UChar32 codePoint) {
    return lumarc::text::ToUtf8(std::wstring(1, static_cast<wchar_t>(codePoint)));
}

CString HexBytes(const AdCodePage &codePage, UChar32 codePoint) {
    std::u16string units = lumarc::text::ToUtf16(std::wstring(1, static_cast<wchar_t>(codePoint)));
    AdMbcsString bytes;
    codePage.UnicodeToCodePageSafe(units.data(), static_cast<int>(units.size()), bytes, nullptr);
    CString hex;
    for (int i = 0; i < bytes.getLength(); ++i) {
        wchar_t digits[4];
        swprintf(digits, 4, L"%02x", static_cast<unsigned char>(bytes.getData()[i]));
        hex += digits;
    }
    return hex;
}

} // namespace

int PdDatabase::BruteForceCodePageCheck(const AdCodePage &codePage,
                                        PdInvalidCharacterList *invalidChars, int maxReported) {
    sqlite3 *handle = m_handle.get();
    const icu::UnicodeSet &valid = codePage.getValidSet();

    // Surrogate code points are no characters; UTF-8 text cannot hold them alone.
    std::vector<UChar32> characters;
    for (int32_t range = 0; range < valid.getRangeCount(); ++range)
        for (UChar32 c = valid.getRangeStart(range); c <= valid.getRangeEnd(range); ++c)
            if (c < 0xD800 || c > 0xDFFF)
                characters.push_back(c);

    ProbeTable probe(handle);
    PdExecute(handle, "DELETE FROM temp.pd_codepage_probe");
    probe.BeginFill();
    {
        PdStatement insert(handle,
                           "INSERT INTO temp.pd_codepage_probe(code_point, ch) VALUES (?1, ?2)");
        for (UChar32 c : characters) {
            insert.BindInt64(1, c);
            insert.BindText(2, Utf8Of(c));
            insert.StepToEnd();
            insert.Reset();
        }
    }
    probe.EndFill();

    PdStatement select(handle, "SELECT code_point, ch, typeof(ch) = 'text' "
                               "FROM temp.pd_codepage_probe ORDER BY code_point");
    bool haveRow = select.Step();
    int failures = 0;
    for (UChar32 c : characters) {
        while (haveRow && select.ColumnInt64(0) < c)
            haveRow = select.Step();
        bool cameBack = haveRow && select.ColumnInt64(0) == c;
        std::string stored = cameBack ? select.ColumnText(1) : std::string();
        bool unchanged = cameBack && select.ColumnInt64(2) != 0 && stored == Utf8Of(c);
        if (unchanged)
            continue;
        ++failures;
        if (invalidChars)
            invalidChars->AddTail(PdInvalidCharacter(codePage.GetCodePage(), static_cast<UINT>(c),
                                                     HexBytes(codePage, c), cameBack,
                                                     PdFromUtf8(stored)));
        if (maxReported > 0 && failures >= maxReported)
            break;
    }
    return failures == 0 ? 1 : 0;
}
