#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Deeper nesting than any of our files needs; the bound keeps hostile input from exhausting the
// stack in code that walks a document recursively.
inline constexpr size_t kMaxJsonDepth = 256;

// Parses designer-written JSON (comments allowed). Refuses what the library would take quietly
// or throw about: a key given twice in one object (the library keeps the last), nesting deeper
// than kMaxJsonDepth, and numbers beyond a double's range. On failure returns false with `error`
// giving the reason, and the JSON pointer where it can ("/children/2: duplicate key \"name\"").
bool parseJson(std::string_view text, nlohmann::json& out, std::string& error);

// Reads and parses a JSON file as parseJson does. On failure returns false with `error` naming
// the file and the reason ("content/x.json: parse error at line 3, column 5: ...").
bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error);

}  // namespace engine
