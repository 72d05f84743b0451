#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The schema of a file kind outside the engine (a game's own settings file).
struct FileSchema {
    std::string fileName;  // "publisher.schema.json"
    std::string title;
    nlohmann::json schema;
};

// Writes the JSON Schema of every content file kind into `directory` (created if missing):
// object.schema.json (scenes/, prefabs/, levels/), material.schema.json (materials/),
// animation.schema.json (animations/) and, for the files under settings/, services.schema.json,
// ads.schema.json, physics.schema.json and remote_config_reply.schema.json (the offline fetch
// reply), then `extra`. False with `error` when a file cannot be written.
bool writeContentSchemas(const std::filesystem::path& directory, std::string& error,
                         const std::vector<FileSchema>& extra = {});

}  // namespace engine
