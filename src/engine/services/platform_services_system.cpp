#include "engine/services/platform_services_system.h"

#include "engine/input/input.h"

namespace engine {

PlatformServices& PlatformServicesSystem::services() {
    if (!services_)
        services_ = std::make_unique<PlatformServices>(engine().get<HttpClient>(), options_);
    return *services_;
}

void PlatformServicesSystem::beginFrame() {
    if (!services_) return;
    // Sessions and engagement follow the app to the background and back.
    if (AnalyticsService* analytics = services_->analytics())
        analytics->setInBackground(Input::of(engine()).inBackground());
    services_->poll();
}

}  // namespace engine
