// CPTreeQuery: the workspace item of a grid query or a chart. It holds the query definition -
// read from the store on first use, or given when the item is made for a query that has no tree
// entry - and answers the requests of the documents opened for it.
#pragma once

#include "CPTreeNode.h"

#include <AdQueryDef.h>

class DESKPANES_API CPTreeQuery : public CPTreeLeaf {
    DECLARE_DYNAMIC(CPTreeQuery)

public:
    // A stored item (kind 1 grid query, 2 chart).
    CPTreeQuery(long bucketId, unsigned long kind);
    // A query made in memory: the item takes the definition over; a new item is unsaved, a
    // temporary one is not; a name is made unique among the open items.
    CPTreeQuery(AdQueryDefPtr query, const wchar_t *name, int temporary, unsigned long kind);
    ~CPTreeQuery() override;

    unsigned long GetType() override { return m_kind; }
    int IsTemporary() const { return m_temporary; }

    // The definition, read from the stored item when none is held (null when it cannot be read).
    AdQueryDefPtr GetQueryDef();
    void SetQueryDef(AdQueryDefPtr query) { m_queryDef = query; }
    // The held definition, without reading.
    operator AdQueryDefPtr() const { return m_queryDef; }
    AdChartDef *GetChartDef();
    // The definition belongs to someone else (the submitted-records map) that keeps it for the
    // whole session: the item uses it but never gives it back.
    void SetQueryDefShared(bool shared) { m_shared = shared; }
    bool IsQueryDefShared() const { return m_shared; }

    // A temporary item is never marked modified.
    void SetModified(int modified) override;

    // Running, re-executing, editing and saving a query item open and drive its documents, which
    // this installation does not have yet: each refuses (string 1916) and answers FALSE.
    BOOL Run(long temporary, int quiet, HWND owner) override;
    int Requery(int refresh, int refreshOnly) override;
    BOOL Edit(unsigned value) override;
    BOOL Save(int saveAs) override;

protected:
    // Gives back the held definition (only one the item owns) and holds none.
    void ReleaseQueryDef();

    BOOL OnClose(void *extra);
    BOOL OnGetQueryDef(void *extra);
    BOOL OnGetChartDef(void *extra);

    DECLARE_MESSAGE_MAP()

    AdQueryDefPtr m_queryDef;
    int m_temporary = 0;
    int m_run = 0;
    unsigned long m_kind;
    bool m_shared = false;
};
