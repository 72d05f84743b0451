#pragma once

#include <filesystem>
#include <string>

// Writes the JSON Schema of every content file kind into `directory` (created if missing):
// object.schema.json (scenes/, prefabs/, levels/), material.schema.json (materials/),
// animation.schema.json (animations/) and, for the files under settings/, services.schema.json,
// ads.schema.json, physics.schema.json, remote_config_reply.schema.json (the offline fetch
// reply) and publisher.schema.json. False with `error` when a file cannot be written.
bool writeContentSchemas(const std::filesystem::path& directory, std::string& error);
