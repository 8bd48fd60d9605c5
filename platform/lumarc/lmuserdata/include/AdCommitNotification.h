// A host's record hook on commit: the function is called after a record's action has been
// written through AdEntity::Commit, with the record's session and the record itself, which
// still holds its action, its values before the action and the fields the action changed.
// One function per process; null removes it. What the function throws is dropped.
#pragma once

#include "AdEntity.h"

typedef void (*AdCommitNotification)(AdSessionPtr session, AdEntityPtr record);

void AdSetCommitNotification(AdCommitNotification notification);
