// glyphaudit's code-page pieces: the validity rule of the code-page word, the test_codepage
// command and the dump_code_page listing.
#include "RepairUtil.h"

#include "Messages.h"

#include <AdCharset.h>
#include <AdCodePage.h>
#include <AdMbcsString.h>
#include <AdMessageUtil.h>
#include <AdNumberText.h>
#include <PdDatabase.h>
#include <PdInvalidCharacter.h>
#include <lmstreams.h>
#include <winbase.h>

#include <unicode/uniset.h>

#include <cstdio>

// Answers three questions about a code page: whether its number is accepted, what a database says
// when checked against it, and which bytes each of its characters becomes. The validity rule
// passes two fixed numbers itself and asks the system about the rest. The database check hands
// over m_invalidChars and prints what it then holds, while the listing walks the complete set and
// needs neither a database nor a RepairUtil object.
bool RepairUtil::IsCodePageValid() const {
    return m_codePage == 20127 || m_codePage == 60932 || IsValidCodePage(m_codePage);
}

void RepairUtil::TestCodePage(PdDatabase *connection) {
    AdCodePage codePage(m_codePage);
    CString display = codePage.DisplayString();
    int canStore = connection->BruteForceCodePageCheck(codePage, m_invalidChars, 0);
    RUPrint(canStore ? 28020 : 28021, {{L"_ARG1_", m_dbName}, {L"_ARG2_", display}});
    // The list exists only when -verbose was given; without it the pointer is null and just the
    // verdict is printed.
    if (m_invalidChars && !m_invalidChars->IsEmpty()) {
        RUPrint(28104);
        std::wostream &out = get_lmcout();
        for (POSITION pos = m_invalidChars->GetHeadPosition(); pos;)
            out << m_invalidChars->GetNext(pos).GetSummary();
        out.flush();
    }
}

void DumpCodePage(const wchar_t *codePageWord) {
    AdCodePage codePage(static_cast<UINT>(AdStrToLong(codePageWord)));
    AdCharset cs = codePage.GetCharset();
    icu::UnicodeSet valid(codePage.getValidSet());
    icu::UnicodeSet complete;
    codePage.getCompleteSet(complete);
    std::wostream &out = get_lmcout();
    for (int32_t index = 0; index < complete.size(); ++index) {
        UChar32 ch = complete.charAt(index);
        char16_t ch16[2];
        int ch16len = 1;
        if (ch > 0xFFFF) {
            // Splits a character above U+FFFF into a surrogate pair: U+1F600 gives 0x7D + 0xD7C0 =
            // 0xD83D and 0x200 | 0xDC00 = 0xDE00.
            ch16[0] = static_cast<char16_t>((ch >> 10) + 0xD7C0);
            ch16[1] = static_cast<char16_t>((ch & 0x3FF) | 0xDC00);
            ch16len = 2;
        } else {
            ch16[0] = static_cast<char16_t>(ch);
        }
        CString line;
        line.Format(L"U+%04x,", static_cast<unsigned>(ch));
        AdMbcsString mbcs;
        RU_CHECK(mbcs.cvtFromUTF16(cs, ch16, ch16len));
        for (int i = 0; i < mbcs.getLength(); ++i) {
            CString byte;
            // Without the unsigned char step a byte such as 0x82 could be sign-extended and print
            // as ffffff82.
            byte.Format(L"%02x",
                        static_cast<unsigned>(static_cast<unsigned char>(mbcs.getData()[i])));
            line += byte;
        }
        line += L",";
        if (!valid.contains(ch))
            line += L"excluded";
        out << line << L"\n";
    }
    out.flush();
}
