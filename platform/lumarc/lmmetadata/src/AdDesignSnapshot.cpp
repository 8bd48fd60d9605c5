// Snapshots of a designer's working revision.
#include "AdDesignSnapshot.h"

#include "lumarc/metadata/SessionState.h"
#include "lumarc/metadata/StoreCall.h"
#include "lumarc/store/Schema.h"
#include "lumarc/store/Session.h"

namespace store = lumarc::store;
using lumarc::metadata::EngineOf;

// Copies the session's working model and its changed flag at construction, and Restore puts both
// back together, so going back to an unedited revision does not leave it marked as changed. The
// counted session pointer keeps the session alive as long as the snapshot.
struct AdDesignSnapshot::Copy {
    store::SchemaModel model;
    bool changed = false;
};

AdDesignSnapshot::AdDesignSnapshot(AdSessionPtr session) : m_session(session) {
    AdStoreCall([&] {
        store::Session &engine = EngineOf(m_session.get());
        auto copy = std::make_unique<Copy>();
        copy->model = engine.WorkingModel();
        copy->changed = engine.WorkChanged();
        m_copy = std::move(copy);
    });
}

AdDesignSnapshot::~AdDesignSnapshot() = default;

void AdDesignSnapshot::Restore() {
    AdStoreCall([&] { EngineOf(m_session.get()).SetWorkingModel(m_copy->model, m_copy->changed); });
}
