// Names the entity whose commit runs on this thread, for the record hook on commit.
#pragma once

class AdEntity;

namespace lumarc::userdata {

class CommittingEntity {
public:
    explicit CommittingEntity(AdEntity *entity);
    ~CommittingEntity();
    CommittingEntity(const CommittingEntity &) = delete;
    CommittingEntity &operator=(const CommittingEntity &) = delete;

private:
    AdEntity *previous_;
};

} // namespace lumarc::userdata
