#pragma once

#include "engine/core/engine.h"
#include "engine/services/platform_services.h"

#include <memory>

namespace engine {

// The platform services of an engine: built on first use over the engine's HTTP client (so a run
// that never asks for them, such as a content check, leaves the data directory alone), and
// polled once per frame after the client. The app set-up installs it after the client.
class PlatformServicesSystem : public EngineSystem {
  public:
    explicit PlatformServicesSystem(PlatformServicesOptions options)
        : options_(std::move(options)) {}

    PlatformServices& services();
    void beginFrame() override;

  private:
    PlatformServicesOptions options_;
    std::unique_ptr<PlatformServices> services_;
};

}  // namespace engine
