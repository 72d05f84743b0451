#include "engine/services/platform_services_system.h"

namespace engine {

PlatformServices& PlatformServicesSystem::services() {
    if (!services_)
        services_ = std::make_unique<PlatformServices>(engine().get<HttpClient>(), options_);
    return *services_;
}

void PlatformServicesSystem::beginFrame() {
    if (services_) services_->poll();
}

}  // namespace engine
