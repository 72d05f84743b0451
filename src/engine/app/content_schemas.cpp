/*
 * Generates the JSON Schemas of the content files and writes them to disk, asking the component
 * registry, Material and AnimationClip for the schemas themselves. The dialect and title are added
 * here for materials and clips, while the object schema is written as it comes.
 */
#include "engine/app/content_schemas.h"

#include "engine/anim/animation.h"
#include "engine/content/object_schema.h"
#include "engine/render/material.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

namespace engine {

namespace {

Json withHeader(Json schema, const char* title) {
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    schema["title"] = title;
    return schema;
}

bool writeFile(const std::filesystem::path& file, const Json& schema, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << schema.dump(2) << '\n';
    out.close();
    // Closing flushes the buffer, so testing the stream afterwards catches a failed open as well
    // as a write that failed late, such as on a full disk.
    if (!out) {
        error = fmt::format("cannot write {}", file.string());
        return false;
    }
    return true;
}

}  // namespace

bool writeContentSchemas(const std::filesystem::path& directory, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec) {
        error = fmt::format("cannot create {}: {}", directory.string(), ec.message());
        return false;
    }
    // The && chain stops at the first failure: error names that file, and files written before it
    // stay in place.
    return writeFile(directory / "object.schema.json",
                     objectFileSchema(ComponentRegistry::instance()), error) &&
           writeFile(directory / "material.schema.json",
                     withHeader(Material::schema(), "Blastline material file"), error) &&
           writeFile(directory / "animation.schema.json",
                     withHeader(AnimationClip::schema(), "Blastline animation clip file"), error);
}

}  // namespace engine
