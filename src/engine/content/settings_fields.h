#pragma once

#include "engine/content/registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

namespace detail {
// Refuses every reference: settings hold plain values only.
LoadContext& plainValues();
}  // namespace detail

// A rule one JSON value of a settings file meets. It both checks a value and states itself as
// JSON Schema (draft 2020-12), so a file's parser and its schema come from the same rules.
class SettingsRule {
  public:
    // False with `reason` ("expected string, got integer", or "/2: ..." for a part of the value).
    bool check(const Json& value, std::string& reason) const { return check_(value, reason); }
    const Json& schema() const { return schema_; }

    static SettingsRule anyValue();
    static SettingsRule text();
    // A string matching `pattern`, an ECMAScript regular expression as JSON Schema has them
    // (found anywhere in the text unless anchored). `meaning` names it in errors, which do not
    // repeat the value: it may be a URL carrying a key.
    static SettingsRule text(std::string pattern, std::string meaning);
    static SettingsRule positiveInteger();
    static SettingsRule integer(FieldRange range);
    static SettingsRule oneOf(std::vector<std::string> names);
    // An array of `item`s; with `length`, exactly that many.
    static SettingsRule arrayOf(const SettingsRule& item, std::size_t length = 0);
    // An object of any keys, each value an `item`.
    static SettingsRule mapOf(const SettingsRule& item);
    // A value as the content loader reads a field of type T (plain values only, no references).
    template <typename T>
    static SettingsRule field();

  private:
    friend class SettingsFields;
    using Check = std::function<bool(const Json&, std::string&)>;
    SettingsRule(Json schema, Check check) : schema_(std::move(schema)), check_(std::move(check)) {}
    Json schema_;
    Check check_;
};

// The keys of a settings file (or of an object within one): for each, the rule its value meets
// and where the value goes. A parser reads through its table, and the same table gives the
// file's JSON Schema. Rules between keys ("b must be set when a is") are the parser's own.
class SettingsFields {
  public:
    // Stores a value the rule has accepted.
    using Store = std::function<void(const Json&)>;

    SettingsFields& add(std::string key, SettingsRule rule, Store store = {});
    // A nested object with keys of its own, stored through their stores.
    SettingsFields& add(std::string key, SettingsFields fields);
    SettingsFields& text(std::string key, std::string& into,
                         SettingsRule rule = SettingsRule::text());
    // A positive integer into an integer type or a std::chrono duration.
    template <typename T>
    SettingsFields& count(std::string key, T& into) {
        return add(std::move(key), SettingsRule::positiveInteger(),
                   [&into](const Json& value) { into = T(value.get<std::int64_t>()); });
    }
    // A value as the content loader reads a field of type T (a Vec3, ...).
    template <typename T>
    SettingsFields& value(std::string key, T& into) {
        return add(std::move(key), SettingsRule::field<T>(), [&into](const Json& json) {
            std::string unused;
            FieldTraits<T>::read(json, into, detail::plainValues(), unused);
        });
    }
    // One of `names`; `into` gets the enumerator at the name's position.
    template <typename E>
    SettingsFields& choice(std::string key, std::vector<std::string> names, E& into) {
        SettingsRule rule = SettingsRule::oneOf(names);
        return add(std::move(key), std::move(rule),
                   [names = std::move(names), &into](const Json& value) {
                       for (std::size_t i = 0; i < names.size(); ++i)
                           if (value == names[i]) into = E(i);
                   });
    }
    // The last key added must be set: present and, for a string, not empty.
    SettingsFields& required();
    // Keys not in the table are ignored instead of refused (a reply whose other members we do
    // not use).
    SettingsFields& allowOtherKeys();

    // Checks `object` against every rule, then stores its values; nothing is stored when a check
    // fails. False with `error` ("/key: reason", or "expected object, got array").
    bool read(const Json& object, std::string& error) const;
    // The JSON Schema of the object: its keys, their rules, which are required and whether
    // others are allowed.
    Json schema() const;
    // The object as one rule, for a key whose value is stored whole.
    SettingsRule rule() const;

  private:
    struct Key {
        std::string name;
        SettingsRule rule;
        Store store;
        bool required = false;
    };
    bool check(const Json& object, std::string& error) const;
    void store(const Json& object) const;
    std::vector<Key> keys_;
    bool allowOtherKeys_ = false;
};

template <typename T>
SettingsRule SettingsRule::field() {
    return SettingsRule(FieldTraits<T>::schema(), [](const Json& value, std::string& reason) {
        T read{};
        return FieldTraits<T>::read(value, read, detail::plainValues(), reason);
    });
}

}  // namespace engine
