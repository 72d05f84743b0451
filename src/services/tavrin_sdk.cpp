#include "services/tavrin_sdk.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(TavrinSDK) {
    type.field("adsManager", &TavrinSDK::adsManager).field("statManager", &TavrinSDK::statManager);
}

void TavrinSDK::onStart() {
    // A second root is already on its way out (removed at the end of its first frame); it must
    // not start analytics again.
    if (!isRegisteredInstance()) return;
    if (StatManager* stat = statManager.get())
        stat->MyStart();
    else
        engine::Log::error("TavrinSDK: statManager is not set, analytics not started");
}
