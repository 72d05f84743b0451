/*
 * Turns JSON values from content into typed component fields, describes the accepted values as
 * JSON Schema, and looks up the component types and operations that content names. Each reader
 * checks the JSON kind, converts the value and returns true, or returns false with the reason in
 * the error string; reference readers ask the load context to find the object. The schema
 * functions mirror the readers, so a change to what one accepts belongs in both. Operation checks,
 * operation calls and reference remapping share one process-wide registry, searched by the
 * component's type name.
 */
#include "engine/content/registry.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace engine {

GameObject* PlainValuesContext::object(std::string_view, std::string& error) {
    error = "references are not allowed in " + where_;
    return nullptr;
}

std::shared_ptr<void> PlainValuesContext::asset(std::type_index, std::string_view, const AssetLoad&,
                                                std::string& error) {
    error = "references are not allowed in " + where_;
    return nullptr;
}

// Signed and unsigned integers share one name because the JSON library stores them as separate
// kinds, a difference that means nothing to someone writing content.
std::string jsonKindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer";
        case Json::value_t::number_float:
            return "number";
        case Json::value_t::string:
            return "string";
        case Json::value_t::array:
            return "array";
        case Json::value_t::object:
            return "object";
        default:
            return "unknown";
    }
}

namespace {
// Returns false in every case, so a reader can set the message and fail in one return statement.
bool expected(const char* kind, const Json& j, std::string& error) {
    error = fmt::format("expected {}, got {}", kind, jsonKindName(j));
    return false;
}

}  // namespace

// The caller must have checked that the value is a number, since get<double>() throws on other
// kinds such as a string.
bool jsonToFloat(const Json& j, float& out, std::string& error) {
    const double value = j.get<double>();
    // The comparison is negated so that NaN, which fails every comparison, is refused along with
    // values such as 1e39. Testing for "greater than max" would let NaN through.
    if (!(std::fabs(value) <= double(std::numeric_limits<float>::max()))) {
        error = fmt::format("{} is beyond the range of a float", j.dump());
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

namespace {

// Writes N consecutive floats starting at out, so vector callers pass the address of x and rely on
// their components lying next to each other. After a failure the elements before the bad one may
// already be written.
template <int N>
bool readFloats(const Json& j, float* out, const char* kind, std::string& error) {
    if (!j.is_array() || j.size() != N) return expected(kind, j, error);
    for (int i = 0; i < N; ++i) {
        if (!j[i].is_number()) return expected(kind, j, error);
        if (!jsonToFloat(j[i], out[i], error)) {
            // Puts the element's index in front of the reason: [0, 0, 1e39] gives "/2: 1e+39 is
            // beyond the range of a float".
            error = fmt::format("/{}: {}", i, error);
            return false;
        }
    }
    return true;
}
}  // namespace

bool FieldTraits<bool>::read(const Json& j, bool& out, LoadContext&, std::string& error) {
    if (!j.is_boolean()) return expected(kName, j, error);
    out = j.get<bool>();
    return true;
}

bool FieldTraits<int32_t>::read(const Json& j, int32_t& out, LoadContext&, std::string& error) {
    if (!j.is_number_integer()) return expected(kName, j, error);
    // Read as 64 bits first so that 3000000000 is seen as too large and refused instead of
    // wrapping to a negative int32_t.
    const int64_t v = j.get<int64_t>();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        error = fmt::format("integer {} is out of the 32-bit range", v);
        return false;
    }
    out = static_cast<int32_t>(v);
    return true;
}

bool FieldTraits<uint32_t>::read(const Json& j, uint32_t& out, LoadContext&, std::string& error) {
    if (!j.is_number_integer()) return expected(kName, j, error);
    const int64_t v = j.get<int64_t>();
    // The limit is widened to 64 bits for the comparison: 4294967295 passes, 4294967296 and -1 do
    // not.
    if (v < 0 || v > std::numeric_limits<uint32_t>::max()) {
        error = fmt::format("integer {} is out of the unsigned 32-bit range", v);
        return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

bool FieldTraits<float>::read(const Json& j, float& out, LoadContext&, std::string& error) {
    if (!j.is_number()) return expected(kName, j, error);
    return jsonToFloat(j, out, error);
}

bool FieldTraits<std::string>::read(const Json& j, std::string& out, LoadContext&,
                                    std::string& error) {
    if (!j.is_string()) return expected(kName, j, error);
    out = j.get<std::string>();
    return true;
}

bool FieldTraits<Vec2>::read(const Json& j, Vec2& out, LoadContext&, std::string& error) {
    return readFloats<2>(j, &out.x, kName, error);
}

bool FieldTraits<Vec3>::read(const Json& j, Vec3& out, LoadContext&, std::string& error) {
    return readFloats<3>(j, &out.x, kName, error);
}

bool FieldTraits<Vec4>::read(const Json& j, Vec4& out, LoadContext&, std::string& error) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        // Seven characters are "#" with six hex digits, nine are "#" with eight; no other length
        // is parsed.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            uint32_t bits = 0;
            auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), bits, 16);
            // from_chars stops at the first character that is not a hex digit, so the end check is
            // what refuses text such as "#12345g".
            if (ec == std::errc() && end == s.data() + s.size()) {
                // Shifts six digits up and appends an opaque alpha, so both forms unpack alike:
                // "#ff8000" becomes 0xff8000ff, giving about (1, 0.502, 0, 1).
                if (s.size() == 7) bits = (bits << 8) | 0xffu;
                out = Vec4(float((bits >> 24) & 0xff), float((bits >> 16) & 0xff),
                           float((bits >> 8) & 0xff), float(bits & 0xff)) /
                      255.0f;
                return true;
            }
        }
        error = fmt::format("\"{}\" is not a colour (\"#rrggbb\" or \"#rrggbbaa\")", s);
        return false;
    }
    // Three numbers leave alpha out, so it is set to 1 here. Array values are taken as written,
    // not divided by 255 as the hex digits are.
    if (j.is_array() && j.size() == 3) {
        out.w = 1.0f;
        return readFloats<3>(j, &out.x, kName, error);
    }
    return readFloats<4>(j, &out.x, kName, error);
}

bool FieldTraits<Quat>::read(const Json& j, Quat& out, LoadContext&, std::string& error) {
    // The angles go into a temporary, so a failed read leaves the rotation as it was.
    Vec3 euler;
    if (!readFloats<3>(j, &euler.x, kName, error)) return false;
    out = eulerToQuat(euler);
    return true;
}

bool FieldTraits<Ref<GameObject>>::read(const Json& j, Ref<GameObject>& out, LoadContext& ctx,
                                        std::string& error) {
    // An explicit null clears the reference and counts as success, whereas a string the context
    // cannot resolve is a failure.
    if (j.is_null()) {
        out.reset();
        return true;
    }
    if (!j.is_string()) return expected(kName, j, error);
    GameObject* object = ctx.object(j.get<std::string>(), error);
    if (!object) return false;
    out = object;
    return true;
}

// Both bounds are inclusive. Comparing as doubles is exact for the 32-bit integer fields.
bool checkFieldRange(int64_t value, const FieldRange& range, std::string& error) {
    if (double(value) >= range.least && double(value) <= range.most) return true;
    error = fmt::format("must be from {} to {}, got {}", range.least, range.most, value);
    return false;
}

// For example, 0.01 as a float is about 0.0099999998, which would fall below the double 0.01. NaN
// satisfies neither comparison and is refused.
bool checkFieldRange(float value, const FieldRange& range, std::string& error) {
    // Compared as floats: a bound such as 0.01 has no exact float, and the field's value read
    // from that same decimal must still count as within it.
    if (value >= float(range.least) && value <= float(range.most)) return true;
    error = fmt::format("must be from {} to {}, got {}", range.least, range.most, value);
    return false;
}

Json rangedSchema(Json schema, const FieldRange& range) {
    // An array schema takes the bounds on its items, a plain number on itself. On an integer
    // schema they replace the 32-bit limits already there.
    Json& bounded = schema.contains("items") ? schema["items"] : schema;
    bounded["minimum"] = range.least;
    bounded["maximum"] = range.most;
    return schema;
}

namespace {
// Equal minItems and maxItems fix the length. The double braces around "type" matter: with single
// ones the JSON library would build an array of two strings instead of an object.
Json numberArraySchema(size_t count) {
    return Json{{"type", "array"},
                {"items", {{"type", "number"}}},
                {"minItems", count},
                {"maxItems", count}};
}
}  // namespace

Json referenceSchema(std::string_view description) {
    return Json{{"type", Json::array({"string", "null"})}, {"description", description}};
}

Json FieldTraits<bool>::schema() {
    return Json{{"type", "boolean"}};
}

Json FieldTraits<int32_t>::schema() {
    return Json{{"type", "integer"},
                {"minimum", std::numeric_limits<int32_t>::min()},
                {"maximum", std::numeric_limits<int32_t>::max()}};
}

Json FieldTraits<uint32_t>::schema() {
    return Json{
        {"type", "integer"}, {"minimum", 0}, {"maximum", std::numeric_limits<uint32_t>::max()}};
}

Json FieldTraits<float>::schema() {
    return Json{{"type", "number"}};
}

Json FieldTraits<std::string>::schema() {
    return Json{{"type", "string"}};
}

Json FieldTraits<Vec2>::schema() {
    return numberArraySchema(2);
}

Json FieldTraits<Vec3>::schema() {
    return numberArraySchema(3);
}

// The alternatives follow the reader's forms: three numbers, four numbers, or "#" with exactly six
// or eight hex digits.
Json FieldTraits<Vec4>::schema() {
    return Json{{"anyOf", Json::array({numberArraySchema(3),
                                       numberArraySchema(4),
                                       {{"type", "string"},
                                        {"pattern", "^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"}}})}};
}

// Three numbers, not four, because content gives Euler angles and the reader converts them.
Json FieldTraits<Quat>::schema() {
    return numberArraySchema(3);
}

Json FieldTraits<Ref<GameObject>>::schema() {
    return referenceSchema(kName);
}

// Finds the object through the context, then returns its first component that passes both the type
// name and the caller's predicate. A type written in the reference narrows the search but never
// bypasses the predicate.
Component* resolveComponentReference(const Json& j, LoadContext& ctx, std::string_view wantedType,
                                     const std::function<bool(Component*)>& matches,
                                     std::string& error) {
    if (!j.is_string()) {
        expected("component reference", j, error);
        return nullptr;
    }
    const std::string reference = j.get<std::string>();
    std::string_view objectPart = reference;
    std::string_view typePart = wantedType;
    // Splits at the last colon: "#Door:Gate" gives object "#Door" and type "Gate", which takes the
    // place of wantedType. With no colon wantedType stays, and an empty type leaves the choice to
    // the predicate alone. Both views point into the local string, which must outlive them.
    if (const size_t colon = reference.rfind(':'); colon != std::string::npos) {
        objectPart = std::string_view(reference).substr(0, colon);
        typePart = std::string_view(reference).substr(colon + 1);
    }
    GameObject* object = ctx.object(objectPart, error);
    if (!object) return nullptr;
    for (auto& component : object->components())
        if ((typePart.empty() || component->typeName() == typePart) && matches(component.get()))
            return component.get();
    error = typePart.empty()
                ? fmt::format("\"{}\" has no component of the expected type", reference)
                : fmt::format("\"{}\": object has no suitable {} component", reference, typePart);
    return nullptr;
}

ComponentRegistry& ComponentRegistry::instance() {
    // Built on first use, because components register from static initialisers in other source
    // files, whose order is not fixed.
    static ComponentRegistry registry;
    return registry;
}

// The map's transparent comparison allows lookup by string_view without building a string. Adding
// other types later does not invalidate the returned pointer.
const ComponentType* ComponentRegistry::find(std::string_view name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : &it->second;
}

// An operation named by a field is listed under that field's current value in this component, so
// two components of one type can give different lists.
std::string ComponentType::operationNames(const Component& component) const {
    std::string names;
    for (const OperationInfo& op : operations)
        names += (names.empty() ? "" : ", ") + (op.nameOf ? op.nameOf(component) : op.name);
    return names.empty() ? "none" : names;
}

// Uses the same lookup as invokeOperation but does not require the component to be created, so it
// can run during loading.
bool checkOperation(const Component& target, std::string_view name, std::string& error) {
    const ComponentType* type = ComponentRegistry::instance().find(target.typeName());
    if (type && type->operation(target, name)) return true;
    error = fmt::format("{} has no operation \"{}\" (its operations: {})", target.typeName(), name,
                        type ? type->operationNames(target) : "none");
    return false;
}

// Operations are declared with the type's fields, so content names are checked at load; a
// component answers them once it has been created, as its other behaviour starts then.
bool Component::invokeOperation(std::string_view name) {
    // False also covers an unregistered type and an unknown name; true means the operation was
    // called.
    if (!created_) return false;
    const ComponentType* type = ComponentRegistry::instance().find(typeName());
    const OperationInfo* op = type ? type->operation(*this, name) : nullptr;
    if (!op) return false;
    op->invoke(*this);
    return true;
}

// Only fields whose traits can remap, such as references and vectors of them, have this function
// set. Each one casts the component to its registered class without a check, so typeName() must
// return the name that class was registered under.
void Component::remapReferences(const RemapTable& table) {
    const ComponentType* type = ComponentRegistry::instance().find(typeName());
    if (!type) return;
    for (const FieldInfo& field : type->fields)
        if (field.remap) field.remap(*this, table);
}

}  // namespace engine
