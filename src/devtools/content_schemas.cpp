/*
 * Gathers the JSON Schemas that the content and settings types describe themselves with and writes
 * each to its own file in one directory. All but the object schema come from a table and get a
 * dialect and a title on the way out. The first file that fails ends the work, and those written
 * before it stay.
 */
#include "devtools/content_schemas.h"

#include "engine/anim/animation.h"
#include "engine/content/object_schema.h"
#include "engine/physics/physics.h"
#include "engine/render/material.h"
#include "engine/services/ads_settings.h"
#include "engine/services/remote_config_reply.h"
#include "engine/services/service_settings.h"
#include "services/publisher_settings.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>
#include <vector>

namespace {

using engine::Json;

// The schema of one file kind.
struct FileSchema {
    std::string fileName;  // "material.schema.json"
    std::string title;
    Json schema;
};

// Works on its own copy, so the schema in the caller's table stays without the header.
Json withHeader(Json schema, const char* title) {
    schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
    schema["title"] = title;
    return schema;
}

bool writeFile(const std::filesystem::path& file, const Json& schema, std::string& error) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << schema.dump(2) << '\n';
    // Closing writes out what is still buffered, so only the test after it covers the whole file.
    out.close();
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
    // A directory that already exists is not an error.
    if (ec) {
        error = fmt::format("cannot create {}: {}", directory.string(), ec.message());
        return false;
    }
    // A new file kind needs just a row here: name, title and schema.
    const std::vector<FileSchema> schemas = {
        {"material.schema.json", "Blastline material file", engine::Material::schema()},
        {"animation.schema.json", "Blastline animation clip file", engine::AnimationClip::schema()},
        {"services.schema.json", "Blastline service settings", engine::serviceSettingsSchema()},
        {"ads.schema.json", "Blastline ads settings", engine::AdsSettings::schema()},
        {"physics.schema.json", "Blastline physics settings", engine::PhysicsSettings::schema()},
        {"remote_config_reply.schema.json", "Remote Config fetch reply",
         engine::fetchReplySchema()},
        {"publisher.schema.json", "Blastline publisher settings", publisherSettingsSchema()},
    };
    // Kept out of the table because it is written as built, without withHeader(). It is made from
    // the component registry, so it reflects the components registered there.
    if (!writeFile(directory / "object.schema.json",
                   engine::objectFileSchema(engine::ComponentRegistry::instance()), error))
        return false;
    for (const FileSchema& file : schemas)
        if (!writeFile(directory / file.fileName, withHeader(file.schema, file.title.c_str()),
                       error))
            return false;
    return true;
}
