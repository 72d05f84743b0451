#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Reads and writes an array of records as a JSON object with the single member "Items". A record
// type needs nlohmann to_json/from_json; declare them with
// NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT so that members missing from the text keep
// their defaults and members the record lacks are ignored.
class JsonHelper {
  public:
    template <typename T>
    struct Wrapper {
        std::vector<T> Items;

        friend void to_json(nlohmann::json& j, const Wrapper& w) { j = {{"Items", w.Items}}; }
        friend void from_json(const nlohmann::json& j, Wrapper& w) {
            j.at("Items").get_to(w.Items);
        }
    };

    // The records of `json`; an empty array, with an error line, when the text is not JSON, has
    // no "Items" array, or holds records of the wrong shape.
    template <typename T>
    static std::vector<T> FromJson(const std::string& json) {
        nlohmann::json document;
        if (!ParseWrapper(json, document)) return {};
        try {
            return document.get<Wrapper<T>>().Items;
        } catch (const nlohmann::json::exception& e) {
            ReportBadRecord(e.what());
            return {};
        }
    }

    // Compact text, or indented over several lines when `prettyPrint`.
    template <typename T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint = false) {
        return nlohmann::json(Wrapper<T>{array}).dump(prettyPrint ? 2 : -1);
    }

  private:
    // Parses `text` into `document`, which then holds an "Items" array; false with an error line.
    static bool ParseWrapper(const std::string& text, nlohmann::json& document);
    static void ReportBadRecord(const char* reason);
};
