/*
 * Builds one JSON Schema document for object files from the component types in a registry. A
 * single pass over the types collects a field schema, an override pattern and a component rule for
 * each type files may name, plus operation rules where the names are fixed. These then become
 * shared entries under "$defs", which refer to one another by "$ref". The root and the children
 * use the same "object" entry, which is how nesting of unlimited depth is described.
 */
#include "engine/content/object_schema.h"

#include <algorithm>
#include <regex>

namespace engine {

namespace {

Json fieldProperties(const ComponentType& type) {
    // Components and overrides both start from this set, so "enabled" is accepted in either.
    Json properties = Json::object();
    properties["enabled"] = FieldTraits<bool>::schema();
    for (const FieldInfo& field : type.fields)
        properties[field.name] = field.schema;
    return properties;
}

// Types whose operations have fixed names: a binding to one names one of them (a relay answers
// whatever name it is given).
bool hasFixedOperations(const ComponentType& type) {
    return !type.operations.empty() &&
           std::none_of(type.operations.begin(), type.operations.end(),
                        [](const OperationInfo& op) { return bool(op.nameOf); });
}

Json operationNames(const ComponentType& type) {
    Json names = Json::array();
    for (const OperationInfo& op : type.operations)
        names.push_back(op.name);
    return names;
}

std::string regexQuoted(const std::string& text) {
    // Puts a backslash before each special character, so "A.B" becomes "A\.B" and its dot no
    // longer matches just any character.
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// additionalProperties sees only the properties listed beside it, so every permitted key must be
// in the map before this call.
Json closedObject(Json properties) {
    return Json{
        {"type", "object"}, {"additionalProperties", false}, {"properties", std::move(properties)}};
}

// Override keys are "Type" or "Child/Path:Type".
std::string overrideKeyPattern(const std::string& typeName) {
    // For "Coin" this accepts "Coin" and "Stack/Top:Coin" but not "GoldCoin", because any prefix
    // has to end in a colon.
    return "^(.*:)?" + regexQuoted(typeName) + "$";
}

}  // namespace

// The reference resolves only inside a document that defines operationBinding under "$defs", as
// objectFileSchema does.
Json operationBindingSchema() {
    return {{"$ref", "#/$defs/operationBinding"}};
}

Json objectFileSchema(const ComponentRegistry& registry) {
    Json typeNames = Json::array();
    Json componentChoice = Json::array();
    Json overrides = Json::object();
    Json defs = Json::object();
    Json bindingRules = Json::array();
    // A codeOnly type gets no entry at all, so naming one in a file fails the "type" enum.
    for (const auto& [name, type] : registry.types()) {
        if (type.codeOnly) continue;
        if (hasFixedOperations(type)) {
            defs["operations"][name] = {{"enum", operationNames(type)}};
            // A target ending in ":Gate" limits "operation" to Gate's names; a target matching no
            // rule leaves it any string. The "required" matters because "properties" passes when
            // the key is absent, which would apply every type's limit at once.
            bindingRules.push_back(
                {{"if",
                  {{"required", {"target"}},
                   {"properties", {{"target", {{"pattern", ":" + regexQuoted(name) + "$"}}}}}}},
                 {"then",
                  {{"properties", {{"operation", {{"$ref", "#/$defs/operations/" + name}}}}}}}});
        }
        typeNames.push_back(name);
        Json properties = fieldProperties(type);
        overrides[overrideKeyPattern(name)] = {{"$ref", "#/$defs/fields/" + name}};
        // Takes a copy before "type" is added, so an override can set fields but cannot change a
        // component's type.
        defs["fields"][name] = closedObject(properties);
        properties["type"] = {{"const", name}};
        Json component = closedObject(std::move(properties));
        component["required"] = {"type"};
        componentChoice.push_back(
            {{"if", {{"properties", {{"type", {{"const", name}}}}}}}, {"then", component}});
    }

    defs["operationBinding"] = {{"type", "object"},
                                {"required", {"target", "operation"}},
                                {"additionalProperties", false},
                                {"properties",
                                 {{"target", FieldTraits<Ref<Component>>::schema()},
                                  {"operation", FieldTraits<std::string>::schema()}}},
                                {"allOf", bindingRules}};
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
