// The record hook on commit over the engine's commit observer: the engine knows its records,
// the hook wants the facade's, so AdEntity::Commit names the entity that is committing.
#include "AdCommitNotification.h"

#include "CommittingEntity.h"

#include <AdSession.h>

#include "lumarc/store/CommitObserver.h"

#include <atomic>

namespace {

std::atomic<AdCommitNotification> notificationFunction{nullptr};
thread_local AdEntity *committing = nullptr;

void Notify(lumarc::store::Record &record) {
    AdCommitNotification notification = notificationFunction.load();
    AdEntity *entity = committing;
    if (notification == nullptr || entity == nullptr || &entity->EngineRecord() != &record)
        return;
    notification(entity->GetSession(), AdEntityPtr(entity));
}

} // namespace

void AdSetCommitNotification(AdCommitNotification notification) {
    notificationFunction.store(notification);
    if (notification)
        lumarc::store::SetCommitObserver(Notify);
    else
        lumarc::store::SetCommitObserver(nullptr);
}

namespace lumarc::userdata {

CommittingEntity::CommittingEntity(AdEntity *entity) : previous_(committing) {
    committing = entity;
}

CommittingEntity::~CommittingEntity() { committing = previous_; }

} // namespace lumarc::userdata
