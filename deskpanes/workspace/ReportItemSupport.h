// What the report and report-format items do alike: the modified mark of the tree label, the
// checks before a copy into a folder, the export file dialog, and handing an item to the tree
// to be stored.
#pragma once

#include "CPTreeNode.h"

#include <AdBucket.h>

namespace deskpanes::reportitems {

// Adds the mark " *" to the item's label when it is modified and takes it away when it is not.
// `marked` says whether the label carries the mark now, so that a name that itself ends in "*"
// never loses its end. Every change of the label retitles the item's documents.
void SyncLabelMark(CPTreeNode &item, bool &marked);

// The stored folder `target` when the item (stored as `id`) may be copied into it; null when the
// folder cannot be read, is not writable (message 1602) or already holds an item of the same
// name (message 1541).
AdBucketPtr CopyTarget(CPTreeNode &item, const CPTreeNode *target);

// The file the person chooses in the save-file dialog owned by the workspace tree; empty when
// cancelled.
CString ChooseExportFile(const wchar_t *extension, const CString &name, const wchar_t *filter,
                         UINT title);

// Sends the tree UM_ADDNODE with `source` (or null) and the item to store; its non-zero answer
// means stored. 0 without a tree.
LRESULT AddNode(CPTreeNode *source, CPTreeNode *item);

// Tells the tree that the item's modified flag changed (UM_ITEMMODIFIED with its full path).
void NotifyModified(CPTreeNode &item);

} // namespace deskpanes::reportitems
