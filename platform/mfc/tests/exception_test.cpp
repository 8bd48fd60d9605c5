// The exception conventions: thrown and caught by pointer, Delete frees a heap exception once and
// never a static one, GetErrorMessage cuts to the buffer, ReportError shows the text or the
// fallback through the UI driver, and the TRY/CATCH macros release what they caught.
#include <afxdb.h>
#include <afxwin.h>
#include <lumarc/ui_driver.h>

#include "mfc_test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cwchar>

namespace {

using lumarc::mfc::RecordingUiDriver;
using lumarc::mfc::ScopedUiDriver;
using lumarc::mfc::testing::ThrowsAndDeletes;

// Counts destructor runs of CCountedException. The tests in this file share it, so a test that
// reads it sets it to 0 first and then compares running totals, not differences.
int g_destroyed = 0;

// An exception whose destruction can be seen from outside. The default constructor keeps the base
// class's own setting, under which Delete frees the object. Passing FALSE makes Delete leave the
// object alone, which an instance on the stack needs.
class CCountedException : public CException {
public:
    CCountedException() = default;
    explicit CCountedException(BOOL autoDelete) : CException(autoDelete) {}
    ~CCountedException() override { ++g_destroyed; }
};

TEST(ExceptionLifetime, DeleteFreesHeapExceptionsOnceAndStaticOnesNever) {
    g_destroyed = 0;
    auto *heap = new CCountedException;
    heap->Delete();
    EXPECT_EQ(g_destroyed, 1);

    // Built with FALSE because the stack owns it: Delete must not free it. Its own destructor runs
    // at the end of the test, after the last check, so the count is still 1 after two Delete
    // calls.
    CCountedException onStack(FALSE);
    onStack.Delete();
    onStack.Delete();
    EXPECT_EQ(g_destroyed, 1);

    // The framework's static exceptions survive any number of Delete calls.
    for (int i = 0; i < 2; ++i) {
        try {
            // The second round matters as much as the first: it throws again after two Delete
            // calls, so the exception must still be usable then.
            AfxThrowMemoryException();
        } catch (CException *e) {
            EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CMemoryException)));
            EXPECT_FALSE(e->m_bAutoDelete);
            e->Delete();
            e->Delete();
        }
    }
}

TEST(ExceptionLifetime, TryCatchMacrosDeleteUnlessRethrown) {
    g_destroyed = 0;
    // The count is 0 inside the handler and 1 after END_CATCH, so the macro releases the exception
    // when the block closes. A handler written with these macros must not call Delete itself or
    // keep the pointer beyond the block.
    TRY { throw new CCountedException; }
    CATCH(CCountedException, e) { EXPECT_EQ(g_destroyed, 0); }
    END_CATCH
    EXPECT_EQ(g_destroyed, 1);

    bool outerCaught = false;
    try {
        // THROW_LAST passes the same object outwards, so the inner block must give up its duty to
        // delete it. The count stays at 1, left from the first part, until the outer handler acts.
        // That handler is a plain C++ catch, where nothing is released automatically, so it calls
        // Delete and the count becomes 2.
        TRY { throw new CCountedException; }
        CATCH_ALL(e) { THROW_LAST(); }
        END_CATCH_ALL
    } catch (CException *e) {
        EXPECT_EQ(g_destroyed, 1) << "rethrown, so not deleted by the inner block";
        outerCaught = true;
        e->Delete();
    }
    EXPECT_TRUE(outerCaught);
    EXPECT_EQ(g_destroyed, 2);

    // The handlers are tried in order by class. CArchiveException does not match a file exception,
    // so the first block is passed over and AND_CATCH receives it with its cause intact.
    TRY { AfxThrowFileException(CFileException::diskFull); }
    CATCH(CArchiveException, e) { ADD_FAILURE() << "wrong handler"; }
    AND_CATCH(CFileException, e) { EXPECT_EQ(e->m_cause, CFileException::diskFull); }
    END_CATCH
}

TEST(ExceptionMessages, TextsOfEachKind) {
    // The lambdas capture nothing, so they convert to plain function pointers and a row can carry
    // its own way of throwing. Rows with a file name expect it in the text; the file exception
    // without one expects "an unnamed file" in its place.
    struct Case {
        const char *what;
        void (*thrower)();
        const wchar_t *text;
    } cases[] = {
        {"memory", [] { AfxThrowMemoryException(); }, L"Out of memory."},
        {"invalid argument", [] { AfxThrowInvalidArgException(); },
         L"Encountered an improper argument."},
        {"not supported", [] { AfxThrowNotSupportedException(); },
         L"An unsupported operation was attempted."},
        {"resource", [] { AfxThrowResourceException(); }, L"A required resource was unavailable."},
        {"user", [] { AfxThrowUserException(); }, L"An unknown error has occurred."},
        {"file", [] { AfxThrowFileException(CFileException::fileNotFound, 2, L"/tmp/\u00E9.txt"); },
         L"/tmp/\u00E9.txt was not found."},
        {"unnamed file", [] { AfxThrowFileException(CFileException::accessDenied); },
         L"Access to an unnamed file was denied."},
        {"archive", [] { AfxThrowArchiveException(CArchiveException::badSchema, L"x.dat"); },
         L"x.dat contains an incorrect schema."},
    };
    for (const Case &c : cases) {
        try {
            c.thrower();
            // ADD_FAILURE lets the loop go on to the remaining rows, where FAIL would leave the
            // test at the first bad one.
            ADD_FAILURE() << c.what << " did not throw";
        } catch (CException *e) {
            wchar_t buffer[256];
            // Starts at 99 so that the later check for 0 proves GetErrorMessage wrote the help
            // context, rather than finding a value that was already there.
            UINT help = 99;
            EXPECT_TRUE(e->GetErrorMessage(buffer, 256, &help)) << c.what;
            EXPECT_STREQ(buffer, c.text) << c.what;
            EXPECT_EQ(help, 0u);
            e->Delete();
        }
    }
}

TEST(ExceptionMessages, GetErrorMessageCutsToTheBufferAndReportsNoText) {
    // The message begins with the file name, so the cut falls inside "abcdefgh" and the expected
    // text is easy to see.
    CFileException error(CFileException::fileNotFound, 2, L"abcdefgh");
    wchar_t buffer[8];
    wmemset(buffer, L'#', 8);
    // The size counts the terminator: 5 leaves room for the four characters "abcd" and a zero at
    // index 4. Index 5 must keep its '#'. With a size of 1, just the terminator fits, and the call
    // still returns TRUE because a text exists.
    EXPECT_TRUE(error.GetErrorMessage(buffer, 5));
    EXPECT_STREQ(buffer, L"abcd");
    EXPECT_EQ(buffer[5], L'#') << "nothing written past the size given";
    EXPECT_TRUE(error.GetErrorMessage(buffer, 1));
    EXPECT_STREQ(buffer, L"");

    CException plain(FALSE);
    wmemset(buffer, L'#', 8);
    // With no text the result is FALSE, yet the buffer is still emptied, so a caller that ignores
    // the result does not show old contents.
    EXPECT_FALSE(plain.GetErrorMessage(buffer, 8));
    EXPECT_STREQ(buffer, L"");
}

TEST(ExceptionReport, ShowsItsTextOrTheFallbackOrTheFrameworkText) {
    // Declared before the ScopedUiDriver that points to it, so it is destroyed after it.
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    // One answer is queued for three boxes. The first report takes IDCANCEL; the other two find
    // the queue empty and get IDOK.
    driver.messageBoxAnswers.push_back(IDCANCEL);

    CFileException withText(CFileException::diskFull, 28, L"out.csv");
    EXPECT_EQ(withText.ReportError(MB_OKCANCEL | MB_ICONEXCLAMATION), IDCANCEL);
    CException noText(FALSE);
    EXPECT_EQ(noText.ReportError(MB_ICONSTOP, 400), IDOK);
    EXPECT_EQ(noText.ReportError(), IDOK);

    // The three boxes show the order of choice: the exception's own text with string id 0, then
    // the caller's fallback id 400, then the framework's general message when neither is given.
    ASSERT_EQ(driver.messageBoxes.size(), 3u);
    EXPECT_EQ(driver.messageBoxes[0].text, L"Disk full while accessing out.csv.");
    EXPECT_EQ(driver.messageBoxes[0].type, MB_OKCANCEL | MB_ICONEXCLAMATION);
    EXPECT_EQ(driver.messageBoxes[0].stringId, 0u);
    EXPECT_EQ(driver.messageBoxes[0].caption, AfxGetAppName());
    EXPECT_EQ(driver.messageBoxes[1].stringId, 400u);
    EXPECT_EQ(driver.messageBoxes[1].text, L"Program: own text");
    EXPECT_EQ(driver.messageBoxes[1].type, MB_ICONSTOP);
    EXPECT_EQ(driver.messageBoxes[2].stringId, static_cast<UINT>(AFX_IDP_NO_ERROR_AVAILABLE));
    EXPECT_EQ(driver.messageBoxes[2].text, L"No error message is available.");
}

TEST(ExceptionThrowing, DatabaseFailureWithoutTextReportsTheFallback) {
    RecordingUiDriver driver;
    ScopedUiDriver installed(&driver);
    // Holds the pointer beyond the catch block. That works because just the pointer was thrown;
    // the object lives until the Delete call further down, and the checks and ReportError must
    // come before it.
    CException *caught = nullptr;
    try {
        AfxThrowDBException(-1);
    } catch (CException *e) {
        caught = e;
    }
    ASSERT_NE(caught, nullptr);
    // An ASSERT, because the static_cast on the next line is valid only if the object really is a
    // CDBException.
    ASSERT_TRUE(caught->IsKindOf(RUNTIME_CLASS(CDBException)));
    EXPECT_EQ(static_cast<CDBException *>(caught)->m_nRetCode, -1);
    wchar_t buffer[16];
    wmemset(buffer, L'#', 16);
    EXPECT_FALSE(caught->GetErrorMessage(buffer, 16));
    EXPECT_STREQ(buffer, L"");
    caught->ReportError(MB_ICONEXCLAMATION, 400);
    caught->Delete();

    // With a text, the text is shown and the fallback is not used.
    CDBException described(-1, L"no such table");
    // "no such table" has 13 characters, 14 with the terminator, so it fits the 16 given and is
    // not cut.
    EXPECT_TRUE(described.GetErrorMessage(buffer, 16));
    EXPECT_STREQ(buffer, L"no such table");
    described.ReportError(MB_ICONEXCLAMATION, 400);

    ASSERT_EQ(driver.messageBoxes.size(), 2u);
    EXPECT_EQ(driver.messageBoxes[0].stringId, 400u);
    EXPECT_EQ(driver.messageBoxes[0].text, L"Program: own text");
    EXPECT_EQ(driver.messageBoxes[1].stringId, 0u);
    EXPECT_EQ(driver.messageBoxes[1].text, L"no such table");
}

TEST(ExceptionThrowing, FileErrnoMapping) {
    EXPECT_EQ(CFileException::ErrnoToException(ENOENT), CFileException::fileNotFound);
    EXPECT_EQ(CFileException::ErrnoToException(EACCES), CFileException::accessDenied);
    EXPECT_EQ(CFileException::ErrnoToException(ENOSPC), CFileException::diskFull);
    EXPECT_EQ(CFileException::ErrnoToException(0), CFileException::none);
    // This checks the class that ThrowErrno throws, not which cause ENOTDIR maps to.
    EXPECT_TRUE(
        ThrowsAndDeletes<CFileException>([] { CFileException::ThrowErrno(ENOTDIR, L"x"); }));
    EXPECT_TRUE(ThrowsAndDeletes<CUserException>([] { AfxThrowUserException(); }));
}

} // namespace
