#include "engine/content/object_schema.h"

#include <regex>

namespace engine {

namespace {

Json fieldProperties(const ComponentType& type) {
    Json properties = Json::object();
    properties["enabled"] = FieldTraits<bool>::schema();
    for (const FieldInfo& field : type.fields)
        properties[field.name] = field.schema;
    return properties;
}

Json closedObject(Json properties) {
    return Json{
        {"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
}

// Override keys are "Type" or "Child/Path:Type".
std::string overrideKeyPattern(const std::string& typeName) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return "^(.*:)?" + std::regex_replace(typeName, special, R"(\$&)") + "$";
}

}  // namespace

Json objectFileSchema(const ComponentRegistry& registry) {
    Json typeNames = Json::array();
    Json componentChoice = Json::array();
    Json overrides = Json::object();
    Json defs = Json::object();
    for (const auto& [name, type] : registry.types()) {
        typeNames.push_back(name);
        Json properties = fieldProperties(type);
        overrides[overrideKeyPattern(name)] = {{"$ref", "#/$defs/fields/" + name}};
        defs["fields"][name] = closedObject(properties);
        properties["type"] = {{"const", name}};
        Json component = closedObject(std::move(properties));
        component["required"] = {"type"};
        componentChoice.push_back(
            {{"if", {{"properties", {{"type", {{"const", name}}}}}}}, {"then", component}});
    }

    const Json vec3 = FieldTraits<Vec3>::schema();
    defs["component"] = {{"type", "object"},
                         {"required", {"type"}},
                         {"properties", {{"type", {{"enum", typeNames}}}}},
                         {"allOf", componentChoice}};
    defs["object"] = closedObject({
        {"name", FieldTraits<std::string>::schema()},
        {"template", referenceSchema("object file this object starts as a copy of")},
        {"tag", FieldTraits<std::string>::schema()},
        {"layer", {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}}},
        {"active", FieldTraits<bool>::schema()},
        {"survivesSceneChange", FieldTraits<bool>::schema()},
        {"position", vec3},
        {"rotation", vec3},
        {"scale", rangedSchema(vec3, kObjectScaleRange)},
        {"components", {{"type", "array"}, {"items", {{"$ref", "#/$defs/component"}}}}},
        {"children", {{"type", "array"}, {"items", {{"$ref", "#/$defs/object"}}}}},
        {"override",
         {{"type", "object"}, {"patternProperties", overrides}, {"additionalProperties", false}}},
    });
    return Json{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                {"title", "Blastline object file (scene, template or level)"},
                {"$ref", "#/$defs/object"},
                {"$defs", defs}};
}

}  // namespace engine
