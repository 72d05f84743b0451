#pragma once

#include "engine/core/component.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace engine {

using Json = nlohmann::json;

// What a field reader may ask of the loader while it sets a component's fields.
class LoadContext {
  public:
    virtual ~LoadContext() = default;
    // "#Child/Grandchild" (this file; "#" alone is the file's root) or a content path of a
    // template ("prefabs/bomb.json"), which is loaded once and shared.
    virtual GameObject* object(std::string_view reference, std::string& error) = 0;
    using AssetLoad =
        std::function<std::shared_ptr<void>(const std::filesystem::path&, std::string&)>;
    // An asset by content path ("materials/red.json"), loaded once per type and path.
    virtual std::shared_ptr<void> asset(std::type_index type, std::string_view path,
                                        const AssetLoad& load, std::string& error) = 0;
};

// A context for files that hold plain values only (materials, settings): every reference is
// refused with "references are not allowed in " + `where`.
class PlainValuesContext : public LoadContext {
  public:
    explicit PlainValuesContext(std::string where) : where_(std::move(where)) {}
    GameObject* object(std::string_view reference, std::string& error) override;
    std::shared_ptr<void> asset(std::type_index type, std::string_view path, const AssetLoad& load,
                                std::string& error) override;

  private:
    std::string where_;
};

// Names for an enum's values so content can write "Mul" instead of 2. Specialise with
// `static constexpr std::array names{...}` in value order.
template <typename E>
struct EnumNames;

// How a field type is read from JSON and remapped on Instantiate. Specialise for new types.
template <typename T, typename Enable = void>
struct FieldTraits;

// JSON kind names for error messages.
std::string jsonKindName(const Json& value);

// Every FieldTraits also gives `static Json schema()`: the JSON Schema (draft 2020-12) of the
// values its read() accepts, so editors check content as designers type it.

// A reference field: a path or "#..." text, or null for none.
Json referenceSchema(std::string_view description);

// A JSON number as a float; false with `error` when it lies beyond the float range, which has no
// float to become.
bool jsonToFloat(const Json& number, float& out, std::string& error);

template <>
struct FieldTraits<bool> {
    static constexpr const char* kName = "boolean";
    static bool read(const Json& j, bool& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<int32_t> {
    static constexpr const char* kName = "integer";
    static bool read(const Json& j, int32_t& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<uint32_t> {
    static constexpr const char* kName = "non-negative integer";
    static bool read(const Json& j, uint32_t& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<float> {
    static constexpr const char* kName = "number";
    static bool read(const Json& j, float& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<std::string> {
    static constexpr const char* kName = "string";
    static bool read(const Json& j, std::string& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<Vec2> {
    static constexpr const char* kName = "array of 2 numbers";
    static bool read(const Json& j, Vec2& out, LoadContext&, std::string& error);
    static Json schema();
};
template <>
struct FieldTraits<Vec3> {
    static constexpr const char* kName = "array of 3 numbers";
    static bool read(const Json& j, Vec3& out, LoadContext&, std::string& error);
    static Json schema();
};
// Vec4 doubles as a colour: [r, g, b], [r, g, b, a] or "#rrggbb" / "#rrggbbaa".
template <>
struct FieldTraits<Vec4> {
    static constexpr const char* kName = "colour (array of 3 or 4 numbers or \"#rrggbb\")";
    static bool read(const Json& j, Vec4& out, LoadContext&, std::string& error);
    static Json schema();
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldTraits<Quat> {
    static constexpr const char* kName = "array of 3 angles";
    static bool read(const Json& j, Quat& out, LoadContext&, std::string& error);
    static Json schema();
};

template <typename E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static constexpr const char* kName = "enumeration value";
    static bool read(const Json& j, E& out, LoadContext& ctx, std::string& error) {
        if constexpr (requires { EnumNames<E>::names; }) {
            if (j.is_string()) {
                const auto& names = EnumNames<E>::names;
                for (size_t i = 0; i < names.size(); ++i)
                    if (j.get<std::string>() == names[i]) {
                        out = static_cast<E>(i);
                        return true;
                    }
                error = "unknown value \"" + j.get<std::string>() + "\"";
                return false;
            }
        }
        int32_t value = 0;
        if (!FieldTraits<int32_t>::read(j, value, ctx, error)) return false;
        out = static_cast<E>(value);
        return true;
    }
    static Json schema() {
        Json integer = FieldTraits<int32_t>::schema();
        if constexpr (requires { EnumNames<E>::names; }) {
            Json names = Json::array();
            for (const auto& name : EnumNames<E>::names)
                names.push_back(name);
            return Json{{"anyOf", Json::array({Json{{"enum", names}}, integer})}};
        } else {
            return integer;
        }
    }
};

template <>
struct FieldTraits<Ref<GameObject>> {
    static constexpr const char* kName = "object reference";
    static bool read(const Json& j, Ref<GameObject>& out, LoadContext& ctx, std::string& error);
    static Json schema();
    static void remap(Ref<GameObject>& ref, const RemapTable& table) { table.remap(ref); }
};

// A component on a referenced object: "#Path", "#Path:Type" or "file.json[:Type]". Without a
// type, the first component of the field's type on that object.
Component* resolveComponentReference(const Json& j, LoadContext& ctx, std::string_view wantedType,
                                     const std::function<bool(Component*)>& matches,
                                     std::string& error);

template <typename T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
    static constexpr const char* kName = "component reference";
    static bool read(const Json& j, Ref<T>& out, LoadContext& ctx, std::string& error) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        Component* c = resolveComponentReference(
            j, ctx, {}, [](Component* candidate) { return dynamic_cast<T*>(candidate) != nullptr; },
            error);
        if (!c) return false;
        out = Ref<T>(dynamic_cast<T*>(c));
        return true;
    }
    static Json schema() { return referenceSchema(kName); }
    static void remap(Ref<T>& ref, const RemapTable& table) { table.remap(ref); }
};

// Assets: any type with `static std::shared_ptr<A> load(const std::filesystem::path&,
// std::string& error)` is read from a content path.
template <typename A>
struct FieldTraits<std::shared_ptr<A>> {
    static constexpr const char* kName = "asset path";
    static bool read(const Json& j, std::shared_ptr<A>& out, LoadContext& ctx, std::string& error) {
        if (j.is_null()) {
            out.reset();
            return true;
        }
        if (!j.is_string()) {
            error = std::string("expected ") + kName + ", got " + jsonKindName(j);
            return false;
        }
        auto loaded = ctx.asset(
            std::type_index(typeid(A)), j.get<std::string>(),
            [](const std::filesystem::path& file, std::string& err) -> std::shared_ptr<void> {
                return A::load(file, err);
            },
            error);
        if (!loaded) return false;
        out = std::static_pointer_cast<A>(loaded);
        return true;
    }
    static Json schema() { return referenceSchema(kName); }
};

template <typename T>
struct FieldTraits<std::vector<T>> {
    static constexpr const char* kName = "array";
    static bool read(const Json& j, std::vector<T>& out, LoadContext& ctx, std::string& error) {
        if (!j.is_array()) {
            error = std::string("expected array, got ") + jsonKindName(j);
            return false;
        }
        std::vector<T> values(j.size());
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldTraits<T>::read(j[i], values[i], ctx, error)) {
                error = "/" + std::to_string(i) + ": " + error;
                return false;
            }
        out = std::move(values);
        return true;
    }
    static Json schema() { return Json{{"type", "array"}, {"items", FieldTraits<T>::schema()}}; }
    static void remap(std::vector<T>& values, const RemapTable& table) {
        if constexpr (requires(T & v) { FieldTraits<T>::remap(v, table); })
            for (auto& v : values)
                FieldTraits<T>::remap(v, table);
    }
    static bool verify(const std::vector<T>& values, std::string& error) requires
        requires(const T& v, std::string& e) {
        FieldTraits<T>::verify(v, e);
    }
    {
        for (size_t i = 0; i < values.size(); ++i)
            if (!FieldTraits<T>::verify(values[i], error)) {
                error = "/" + std::to_string(i) + (error.starts_with('/') ? "" : ": ") + error;
                return false;
            }
        return true;
    }
};

// Bounds of a number field, or of each component of a vector field. The loader refuses values
// beyond them and the schema states them; they keep hostile or mistyped content from overflowing
// or exhausting memory in the code that uses the field.
struct FieldRange {
    double least;
    double most;
};

// False with `error` ("must be from 1 to 100, got 0") when `value` lies outside `range`.
bool checkFieldRange(int64_t value, const FieldRange& range, std::string& error);
bool checkFieldRange(float value, const FieldRange& range, std::string& error);

template <typename M>
bool withinFieldRange(const M& value, const FieldRange& range, std::string& error) {
    if constexpr (std::is_integral_v<M>) {
        return checkFieldRange(int64_t(value), range, error);
    } else if constexpr (std::is_floating_point_v<M>) {
        return checkFieldRange(float(value), range, error);
    } else {
        static_assert(
            requires { M::length(); }, "a ranged field is a number or a vector");
        for (int i = 0; i < M::length(); ++i)
            if (!checkFieldRange(float(value[i]), range, error)) {
                error = "/" + std::to_string(i) + ": " + error;
                return false;
            }
        return true;
    }
}

// The schema of a ranged field: `schema` with the bounds on the number or on every item.
Json rangedSchema(Json schema, const FieldRange& range);

// A speed in world units (or, for an animation, its rate) per second: far beyond any motion the
// game shows, and short enough per frame that the physics' sweeps keep up.
inline constexpr FieldRange kSpeedRange{-1000.0, 1000.0};

// Each component of an object's "scale": far beyond any look, and small enough that the physics
// and the renderer's bounds stay finite.
inline constexpr FieldRange kObjectScaleRange{-10000.0, 10000.0};

// A designer field of a component type.
struct FieldInfo {
    std::string name;
    // On failure `error` holds the reason ("expected integer, got string"), possibly prefixed by
    // a JSON sub-path ("/2: ...").
    std::function<bool(Component&, const Json&, LoadContext&, std::string& error)> read;
    std::function<void(Component&, const RemapTable&)> remap;  // empty for plain values
    Json schema;                                               // of the values read() accepts
    // Run by the loader once every field of the file is set, for a field that names operations
    // of other components (they are all in place by then); same errors as read(). Empty: none.
    std::function<bool(const Component&, std::string& error)> verify;
};

// An operation of a component type, called by name: by button bindings, trigger volumes,
// relays and animation events.
struct OperationInfo {
    std::string name;
    // Set for an operation whose name the content gives: the value of this string field of the
    // component (`name` then holds the field's name).
    std::function<const std::string&(const Component&)> nameOf;
    std::function<void(Component&)> invoke;

    bool answers(const Component& component, std::string_view operation) const {
        return nameOf ? nameOf(component) == operation : name == operation;
    }
};

struct ComponentType {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;
    // Run by the loader once every field is set, for rules between fields or on a field's
    // absence; false with `error` refuses the component. Empty: no such rule.
    std::function<bool(const Component&, std::string& error)> check;
    // Built by code only (the ads' and the rating dialog's views): content cannot name it.
    bool codeOnly = false;

    const FieldInfo* field(std::string_view fieldName) const {
        for (auto& f : fields)
            if (f.name == fieldName) return &f;
        return nullptr;
    }
    const OperationInfo* operation(const Component& component,
                                   std::string_view operationName) const {
        for (auto& op : operations)
            if (op.answers(component, operationName)) return &op;
        return nullptr;
    }
    // "A, B, C": the operations `component` (of this type) answers; "none" when there are none.
    std::string operationNames(const Component& component) const;
};

// True when `target` declares the operation `name`; false with `error` saying which operations
// its type declares. For the loader's checks of what content binds to.
bool checkOperation(const Component& target, std::string_view name, std::string& error);

template <typename T>
class ComponentTypeBuilder {
  public:
    explicit ComponentTypeBuilder(ComponentType& type) : type_(type) {}

    // A field named as in content. `member` may belong to a base class of T.
    template <typename M, typename C>
    ComponentTypeBuilder& field(std::string name, M C::*member) {
        static_assert(std::is_base_of_v<C, T>);
        static_assert(
            requires { FieldTraits<M>::schema(); },
            "a field type's FieldTraits needs `static Json schema()`");
        FieldInfo info;
        info.name = std::move(name);
        info.schema = FieldTraits<M>::schema();
        info.read = [member](Component& c, const Json& j, LoadContext& ctx, std::string& error) {
            return FieldTraits<M>::read(j, static_cast<T&>(c).*member, ctx, error);
        };
        if constexpr (requires(M & m, const RemapTable& t) { FieldTraits<M>::remap(m, t); }) {
            info.remap = [member](Component& c, const RemapTable& table) {
                FieldTraits<M>::remap(static_cast<T&>(c).*member, table);
            };
        }
        if constexpr (requires(const M& m, std::string& e) { FieldTraits<M>::verify(m, e); }) {
            info.verify = [member](const Component& c, std::string& error) {
                return FieldTraits<M>::verify(static_cast<const T&>(c).*member, error);
            };
        }
        type_.fields.push_back(std::move(info));
        return *this;
    }

    // A field whose values must lie within `range` (each component, for a vector).
    template <typename M, typename C>
    ComponentTypeBuilder& field(std::string name, M C::*member, FieldRange range) {
        field(std::move(name), member);
        FieldInfo& info = type_.fields.back();
        info.schema = rangedSchema(std::move(info.schema), range);
        info.read = [member, range](Component& c, const Json& j, LoadContext& ctx,
                                    std::string& error) {
            M& value = static_cast<T&>(c).*member;
            return FieldTraits<M>::read(j, value, ctx, error) &&
                   withinFieldRange(value, range, error);
        };
        return *this;
    }

    // An operation content may call by `name` (a button's onClick, an animation event).
    template <typename C>
    ComponentTypeBuilder& operation(std::string name, void (C::*method)()) {
        static_assert(std::is_base_of_v<C, T>);
        return operation(std::move(name), [method](T& component) { (component.*method)(); });
    }
    template <typename F>
    requires std::is_invocable_v<F, T&> ComponentTypeBuilder& operation(std::string name, F call) {
        type_.operations.push_back(
            {std::move(name), nullptr, [call](Component& c) { call(static_cast<T&>(c)); }});
        return *this;
    }
    // An operation whose name is the value of the string field `fieldName` (declared before),
    // for a component that answers whatever name the content gives it.
    template <typename C>
    ComponentTypeBuilder& operationNamedBy(std::string fieldName, std::string C::*nameMember,
                                           void (C::*method)()) {
        static_assert(std::is_base_of_v<C, T>);
        type_.operations.push_back({std::move(fieldName),
                                    [nameMember](const Component& c) -> const std::string& {
                                        return static_cast<const T&>(c).*nameMember;
                                    },
                                    [method](Component& c) { (static_cast<T&>(c).*method)(); }});
        return *this;
    }
    // A rule on the field `fieldName` (declared before) checked once every field of the file is
    // set (FieldInfo::verify): a name the field gives must be an operation of its target.
    ComponentTypeBuilder& verify(std::string_view fieldName,
                                 bool (*rule)(const T&, std::string& error)) {
        for (FieldInfo& info : type_.fields)
            if (info.name == fieldName)
                info.verify = [rule](const Component& c, std::string& error) {
                    return rule(static_cast<const T&>(c), error);
                };
        return *this;
    }
    // Built by code only: content cannot name the type (ComponentType::codeOnly).
    ComponentTypeBuilder& codeOnly() {
        type_.codeOnly = true;
        return *this;
    }

    // A rule the whole component must meet once its fields are set (ComponentType::check).
    ComponentTypeBuilder& check(bool (*rule)(const T&, std::string& error)) {
        type_.check = [rule](const Component& c, std::string& error) {
            return rule(static_cast<const T&>(c), error);
        };
        return *this;
    }

  private:
    ComponentType& type_;
};

// Every component type content may name, with its designer fields.
class ComponentRegistry {
  public:
    static ComponentRegistry& instance();

    template <typename T>
    ComponentTypeBuilder<T> add() {
        ComponentType& type = types_[std::string(T::kTypeName)];
        type.name = std::string(T::kTypeName);
        type.create = [] { return std::make_unique<T>(); };
        type.fields.clear();
        type.operations.clear();
        return ComponentTypeBuilder<T>(type);
    }
    const ComponentType* find(std::string_view name) const;
    const std::map<std::string, ComponentType, std::less<>>& types() const { return types_; }

  private:
    std::map<std::string, ComponentType, std::less<>> types_;
};

namespace detail {
struct StaticRegistration {
    explicit StaticRegistration(void (*registerFn)()) { registerFn(); }
};
}  // namespace detail

// In a component's .cpp:
//   ENGINE_REGISTER_COMPONENT(Gate) { type.field("op", &Gate::op).operation("Flash", &Gate::Flash);
//   }
#define ENGINE_REGISTER_COMPONENT(Type)                                            \
    static void engineRegister_##Type(::engine::ComponentTypeBuilder<Type>& type); \
    static ::engine::detail::StaticRegistration engineRegistration_##Type([] {     \
        auto builder = ::engine::ComponentRegistry::instance().add<Type>();        \
        engineRegister_##Type(builder);                                            \
    });                                                                            \
    static void engineRegister_##Type([[maybe_unused]] ::engine::ComponentTypeBuilder<Type>& type)

}  // namespace engine
