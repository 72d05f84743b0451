/*
 * Builds the rules that check a JSON value and describe it as JSON Schema, and the tables of named
 * keys that read an object through those rules. Reading takes two passes: the first checks the
 * whole object, nested tables included, and the second runs the stores, which can then convert
 * values without checking them again. A failure travels up from the innermost part, and each level
 * puts its own key or index in front of the reason. Stores made for a variable hold a reference to
 * it, so the variable must outlive the table and its copies.
 */
#include "engine/content/settings_fields.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <regex>

namespace engine {

namespace {

// Returns false in every case, so a check can set its reason and fail in one expression.
bool expected(std::string_view what, const Json& value, std::string& reason) {
    reason = fmt::format("expected {}, got {}", what, jsonKindName(value));
    return false;
}

// The reason a part of a value fails, at the part's JSON pointer: "/key" and "expected string"
// give "/key: expected string", "/key" and "/0: ..." give "/key/0: ...".
std::string at(std::string_view path, std::string_view reason) {
    // A reason that already starts with a slash is itself a path, so it is joined directly; the
    // colon goes in once, before the innermost message.
    return std::string(path) + (reason.starts_with('/') ? "" : ": ") + std::string(reason);
}

// "\"a\", \"b\" or \"c\""
std::string quotedList(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
        list += '"' + names[i] + '"';
    }
    return list;
}

}  // namespace

// Created on the first call and shared from then on by every field rule and by the stores that
// value() makes.
LoadContext& detail::plainValues() {
    static PlainValuesContext context("settings");
    return context;
}

SettingsRule SettingsRule::anyValue() {
    // An empty schema object accepts everything in JSON Schema, which agrees with a check that
    // cannot fail.
    return SettingsRule(Json::object(), [](const Json&, std::string&) { return true; });
}

SettingsRule SettingsRule::text() {
    return SettingsRule(Json{{"type", "string"}}, [](const Json& value, std::string& reason) {
        return value.is_string() || expected("string", value, reason);
    });
}

SettingsRule SettingsRule::text(std::string pattern, std::string meaning) {
    // Compiled once here and copied into the check, so reading values never parses the pattern
    // again. A malformed pattern throws std::regex_error while the rule is being built, not while
    // a file is read.
    const std::regex regex(pattern, std::regex::ECMAScript);
    return SettingsRule(Json{{"type", "string"}, {"pattern", pattern}},
                        [regex, meaning](const Json& value, std::string& reason) {
                            if (!value.is_string()) return expected("string", value, reason);
                            if (std::regex_search(value.get_ref<const std::string&>(), regex))
                                return true;
                            reason = "expected " + meaning;
                            return false;
                        });
}

SettingsRule SettingsRule::positiveInteger() {
    // The bounds state in the schema what the check enforces: 1 and the int64 maximum pass, while
    // 0 and 9223372036854775808 fail.
    return SettingsRule(Json{{"type", "integer"},
                             {"minimum", 1},
                             {"maximum", std::numeric_limits<std::int64_t>::max()}},
                        [](const Json& value, std::string& reason) {
                            if (!value.is_number_integer())
                                return expected("integer", value, reason);
                            // Beyond int64, an unsigned value reads as negative: refused too.
                            if (value.get<std::int64_t>() > 0) return true;
                            // The message prints the JSON number rather than the converted one, so
                            // a value beyond int64 appears as itself and not as a negative.
                            reason = fmt::format("must be above 0, got {}", value.dump());
                            return false;
                        });
}

SettingsRule SettingsRule::integer(FieldRange range) {
    return SettingsRule(rangedSchema(Json{{"type", "integer"}}, range),
                        [range](const Json& value, std::string& reason) {
                            if (!value.is_number_integer())
                                return expected("integer", value, reason);
                            return checkFieldRange(value.get<std::int64_t>(), range, reason);
                        });
}

SettingsRule SettingsRule::oneOf(std::vector<std::string> names) {
    const std::string what = "one of " + quotedList(names);
    return SettingsRule(Json{{"enum", names}},
                        [names, what](const Json& value, std::string& reason) {
                            for (const std::string& name : names)
                                if (value == name) return true;
                            // Another kind of value is reported by its kind, as in "got integer",
                            // while a string outside the list is quoted in full, as in "got
                            // \"c\"".
                            if (!value.is_string()) return expected(what, value, reason);
                            reason = fmt::format("expected {}, got {}", what, value.dump());
                            return false;
                        });
}

SettingsRule SettingsRule::arrayOf(const SettingsRule& item, std::size_t length) {
    Json schema{{"type", "array"}, {"items", item.schema()}};
    // A length of 0 means any length, so the schema then carries no bounds and the check below
    // skips its size test.
    if (length > 0) schema["minItems"] = schema["maxItems"] = length;
    // The item rule is captured by value, so the array rule stays valid after the caller's `item`
    // is gone.
    return SettingsRule(std::move(schema), [item, length](const Json& value, std::string& reason) {
        if (!value.is_array()) return expected("array", value, reason);
        if (length > 0 && value.size() != length) {
            reason = fmt::format("expected {} items, got {}", length, value.dump());
            return false;
        }
        // Stops at the first item that fails: in ["a", 5] checked against text(), the reason
        // becomes "/1: expected string, got" and the kind of 5.
        for (std::size_t i = 0; i < value.size(); ++i)
            if (!item.check(value[i], reason)) {
                reason = at(fmt::format("/{}", i), reason);
                return false;
            }
        return true;
    });
}

SettingsRule SettingsRule::mapOf(const SettingsRule& item) {
    return SettingsRule(Json{{"type", "object"}, {"additionalProperties", item.schema()}},
                        [item](const Json& value, std::string& reason) {
                            if (!value.is_object()) return expected("object", value, reason);
                            for (const auto& [key, member] : value.items())
                                if (!item.check(member, reason)) {
                                    reason = at("/" + key, reason);
                                    return false;
                                }
                            return true;
                        });
}

// An empty store is allowed: the key is then checked and appears in the schema, but its value goes
// nowhere. Names should be unique within a table, because check() looks up only the first entry of
// a name.
SettingsFields& SettingsFields::add(std::string key, SettingsRule rule, Store store) {
    keys_.push_back(Key{std::move(key), std::move(rule), std::move(store)});
    return *this;
}

SettingsFields& SettingsFields::add(std::string key, SettingsFields fields) {
    // The rule must be taken before `fields` is moved into the store below. It keeps a copy of the
    // table, so keys added to a nested table afterwards would not reach it.
    SettingsRule rule = fields.rule();
    return add(std::move(key), std::move(rule),
               [fields = std::move(fields)](const Json& value) { fields.store(value); });
}

SettingsFields& SettingsFields::text(std::string key, std::string& into, SettingsRule rule) {
    return add(std::move(key), std::move(rule),
               [&into](const Json& value) { into = value.get<std::string>(); });
}

SettingsFields& SettingsFields::required() {
    // Applies to the last entry, so at least one add() must come first; calling it on an empty
    // table is undefined.
    keys_.back().required = true;
    return *this;
}

SettingsFields& SettingsFields::allowOtherKeys() {
    allowOtherKeys_ = true;
    return *this;
}

bool SettingsFields::check(const Json& object, std::string& error) const {
    if (!object.is_object()) return expected("object", object, error);
    // Walks the object's members rather than the table, which is how unknown keys come to light.
    // Keys missing from the object go unnoticed here and are left to the second loop.
    for (const auto& [name, value] : object.items()) {
        const auto key = std::find_if(keys_.begin(), keys_.end(),
                                      [&name = name](const Key& k) { return k.name == name; });
        if (key == keys_.end()) {
            if (allowOtherKeys_) continue;
            std::vector<std::string> names;
            for (const Key& k : keys_)
                names.push_back(k.name);
            error = fmt::format("/{}: unknown setting (expected {})", name, quotedList(names));
            return false;
        }
        std::string reason;
        if (!key->rule.check(value, reason)) {
            error = at("/" + name, reason);
            return false;
        }
    }
    for (const Key& key : keys_) {
        if (!key.required) continue;
        const auto value = object.find(key.name);
        // An empty string counts as not set, even though text() accepts it: {"name": ""} passes
        // the first loop and fails here when "name" is required.
        if (value == object.end() || *value == "") {
            error = fmt::format("/{}: must be set", key.name);
            return false;
        }
    }
    return true;
}

void SettingsFields::store(const Json& object) const {
    // Runs in table order, whatever the order in the object. A key that is absent leaves its
    // target untouched, so the value the variable held before reading serves as the default.
    for (const Key& key : keys_)
        if (key.store && object.contains(key.name)) key.store(object.at(key.name));
}

bool SettingsFields::read(const Json& object, std::string& error) const {
    // The stores rely on this check, since they convert without reporting errors. Storing only
    // after it succeeds keeps a bad last key from leaving the targets half written.
    if (!check(object, error)) return false;
    store(object);
    return true;
}

Json SettingsFields::schema() const {
    Json properties = Json::object();
    Json required = Json::array();
    for (const Key& key : keys_) {
        Json& property = properties[key.name] = key.rule.schema();
        if (!key.required) continue;
        required.push_back(key.name);
        // Mirrors the empty-string test in check(). It looks at the schema's "type", so a oneOf()
        // rule, which has only "enum", gets no minLength.
        if (property.value("type", "") == "string") property["minLength"] = 1;
    }
    Json schema{{"type", "object"}, {"properties", std::move(properties)}};
    if (!allowOtherKeys_) schema["additionalProperties"] = false;
    if (!required.empty()) schema["required"] = std::move(required);
    return schema;
}

SettingsRule SettingsFields::rule() const {
    // Captures a copy of the table, so the rule outlives this object and does not see later
    // changes to it.
    return SettingsRule(schema(), [fields = *this](const Json& value, std::string& reason) {
        return fields.check(value, reason);
    });
}

}  // namespace engine
