#pragma once

#include "services/ads_manager.h"
#include "services/singleton_persist_mono_behaviour.h"
#include "services/stat_manager.h"

// Root of the service layer: lives for the whole run and starts analytics when it first becomes
// active.
class TavrinSDK : public SingletonPersistMonoBehaviour<TavrinSDK> {
    ENGINE_COMPONENT(TavrinSDK)
  public:
    static constexpr const char* VERSION = "1.0.0";

    engine::Ref<AdsManager> adsManager;
    engine::Ref<StatManager> statManager;

    void onStart() override;
};
