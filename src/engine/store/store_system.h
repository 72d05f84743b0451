#pragma once

#include "engine/core/engine.h"
#include "engine/store/store.h"

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

// The saved-progress store of an engine, in its data directory, opened on first use; a store
// that cannot be opened then ends the process. Opening it early with open() reports why instead.
class StoreSystem : public EngineSystem {
  public:
    explicit StoreSystem(std::filesystem::path dataDir) : dataDir_(std::move(dataDir)) {}

    KeyValueStore& store();
    bool open(std::string& error);

  private:
    std::filesystem::path dataDir_;
    std::unique_ptr<KeyValueStore> store_;
};

}  // namespace engine
