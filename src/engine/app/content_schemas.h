#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Writes the JSON Schema of every content file kind into `directory` (created if missing):
// object.schema.json (scenes/, prefabs/, levels/), material.schema.json (materials/) and
// animation.schema.json (animations/). False with `error` when a file cannot be written.
bool writeContentSchemas(const std::filesystem::path& directory, std::string& error);

}  // namespace engine
