// The platform's connection to one SQLite database file: statements with their row counts,
// single-value queries, two connection settings, and the check whether the database can store
// every character of a code page. Every failure throws PdException* with SQLite's text.
#pragma once

#include <afx.h>

#include <memory>

struct sqlite3;
class AdCodePage;
class PdInvalidCharacterList;

class PdDatabase {
public:
    // Opens the file read-write in WAL mode with a busy timeout; `create` allows a new file.
    // Throws PdException* when the file cannot be opened or is no SQLite database.
    explicit PdDatabase(const CString &sqliteFilePath, bool create = false);
    virtual ~PdDatabase();

    PdDatabase(const PdDatabase &) = delete;
    PdDatabase &operator=(const PdDatabase &) = delete;

    // The unit of commit of ExecuteSQL. On (the default, SQLite's own way): each statement of a
    // text commits when it completes, and statements before a failing one stay. Off: a whole
    // text commits or fails as one; a transaction statement in the text (BEGIN, COMMIT,
    // SAVEPOINT ...) hands the rest of the text to the caller's own transaction control.
    virtual void SetAutoCommit(int on);
    // SQLite's read_uncommitted switch of this connection (only shared-cache readers see a
    // difference; WAL readers never wait for writers either way).
    virtual void SetReadUncommitted(int on);
    // Runs every statement of `sql` (rows of queries are read and dropped). Gives the rows that
    // INSERT, REPLACE, UPDATE and DELETE statements changed directly, summed over the text;
    // rows that triggers change are not counted.
    virtual long ExecuteSQL(const CString &sql);
    // Runs one query and stores its first column of the first row in *value (numbers from text
    // as SQLite reads them). Gives 1; when the query yields no row or NULL, *value becomes 0
    // and the result is 0.
    virtual int FetchLong(const CString &sql, long *value);

    int GetAutoCommit() const;
    int GetReadUncommitted() const;

    // Stores every character of the code page's valid set in a scratch table of this
    // connection (temp.pd_codepage_probe, made when missing and dropped afterwards) and reads it
    // back. Nonzero when every one came back unchanged; otherwise 0, and when `invalidChars` is
    // given one PdInvalidCharacter per failing character is appended, in code-point order.
    // `maxReported` > 0 stops the check after that many failures (0: check everything).
    int BruteForceCodePageCheck(const AdCodePage &codePage, PdInvalidCharacterList *invalidChars,
                                int maxReported);

    sqlite3 *GetHandle() const;
    const CString &GetPath() const;

private:
    struct Closer {
        void operator()(sqlite3 *handle) const;
    };

    std::unique_ptr<sqlite3, Closer> m_handle;
    CString m_path;
    int m_autoCommit;
};
