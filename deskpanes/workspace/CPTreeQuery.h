// CPTreeQuery: the workspace item of a grid query or a chart. It holds the query definition -
// read from the store on first use, or given when the item is made for a query that has no tree
// entry - runs it into a result document that the host's template opens with the item in place
// of a path, re-executes it there, opens it for editing, saves, reverts, copies, exports and
// deletes it, and answers the requests of the documents opened for it.
#pragma once

#include "CPTreeNode.h"

#include <AdQueryDef.h>

class CPTreeFolder;
class CQueryDoc;

class DESKPANES_API CPTreeQuery : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeQuery)

public:
    // A stored item (kind 1 grid query, 2 chart).
    CPTreeQuery(long bucketId, unsigned long kind);
    // A query made in memory: the item takes the definition over; a new item is unsaved, a
    // temporary one is not; a name is made unique among the open items.
    CPTreeQuery(AdQueryDefPtr query, const wchar_t *name, int temporary, unsigned long kind);
    // A copy with its own deep copy of the held definition (Save As, the saving of a temporary
    // item).
    CPTreeQuery(const CPTreeQuery &other);
    CPTreeQuery &operator=(const CPTreeQuery &other) = delete;
    ~CPTreeQuery() override;

    unsigned long GetType() override { return m_kind; }
    int IsTemporary() const { return m_temporary; }
    int IsRunFlagSet() const { return m_run; }

    // The definition, read from the stored item when none is held (null when it cannot be read).
    AdQueryDefPtr GetQueryDef();
    void SetQueryDef(AdQueryDefPtr query) { m_queryDef = query; }
    // The held definition, without reading.
    operator AdQueryDefPtr() const { return m_queryDef; }
    AdChartDef *GetChartDef();
    // The label as the tree shows it while the item has an entry, else the name.
    CString GetDisplayName();
    // The definition belongs to someone else (the submitted-records map) that keeps it for the
    // whole session: the item uses it but never gives it back.
    void SetQueryDefShared(bool shared) { m_shared = shared; }
    bool IsQueryDefShared() const { return m_shared; }

    // A grid query can run when it has declared SQL, a trend, or a shown column besides the
    // hidden "dbid"; otherwise the person is told (message 1590) and the answer is 0.
    static int IsQueryRunnable(AdQueryDefPtr query);

    BOOL Copy(const CPTreeNode *target, CPTreeNode **out) override;
    BOOL Edit(unsigned value) override;
    void Revert() override;
    BOOL Run(long temporary, int quiet, HWND owner) override;
    BOOL Save(int saveAs) override;
    // A temporary item, an item in a tree folder that may not be written, and an unchanged flag
    // are left alone; otherwise the label mark follows and the tree hears of the change.
    void SetModified(int modified) override;
    int Export() override;
    int Requery(int refresh, int refreshOnly) override;
    AdBucketPtr BuildBucket(CPTreeFolder *folder, CString &name) override;
    BOOL StoreInto(AdBucketPtr existing) override;

protected:
    // A deleted query also leaves the start-up list.
    void ForgetStored(CPBuckets &buckets, long bucketId) override;
    // Gives back the held definition (only one the item owns) and holds none.
    void ReleaseQueryDef();
    // The host's template of this kind of item (grid or chart), null when it has none.
    CDocTemplate *ItemTemplate() const;
    // The flag cleared after the item was stored, also where SetModified leaves it alone.
    void MarkSaved();
    // Whether the definition can run: a chart through its chart test, a grid query through
    // IsQueryRunnable.
    bool IsRunnable(AdQueryDefPtr query);
    BOOL RunSteps(long temporary, int quiet);
    BOOL EditSteps();
    BOOL SaveAsCopy(int saveAs);
    BOOL SaveStored();

    BOOL OnClose(void *extra);
    BOOL OnGetQueryDef(void *extra);
    BOOL OnGetChartDef(void *extra);
    // UM_RUN runs the item only while its run flag is set.
    BOOL OnRun(void *extra);
    // UM_SAVE: the frame of the item's document may veto first.
    BOOL OnSave(void *extra);

    DECLARE_MESSAGE_MAP()

    AdQueryDefPtr m_queryDef;
    int m_temporary = 0;
    int m_run = 0;
    unsigned long m_kind;
    bool m_shared = false;

private:
    // While Run or Edit has a document opened for the item, a nested Run only re-executes, and
    // a document closing on the way (a failed open, a cancelled first execution) cannot free the
    // item under its caller: its UM_CLOSE is kept until the outermost call ends.
    class Busy;
    int m_busy = 0;
    int m_opening = 0;
    bool m_closePending = false;
};
