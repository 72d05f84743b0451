#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

namespace engine {

// Reads a JSON file (comments allowed). On failure returns false with `error` naming the file
// and the reason ("content/x.json: parse error at line 3, column 5: ...").
bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

}  // namespace engine
