/*
 * Holds the parts of FromJson that do not depend on the record type: the syntax and shape check
 * made before conversion, and the error line for a failed conversion.
 */
#include "services/json_helper.h"

#include "engine/core/log.h"

bool JsonHelper::ParseWrapper(const std::string& text, nlohmann::json& document) {
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        engine::logErrorf("JsonHelper.FromJson: the text is not valid JSON: {}", e.what());
        return false;
    }
    // contains must come before operator[], which on a non-const object would insert a null
    // "Items".
    if (!document.is_object() || !document.contains("Items") || !document["Items"].is_array()) {
        engine::Log::error("JsonHelper.FromJson: the text has no \"Items\" array");
        return false;
    }
    return true;
}

void JsonHelper::ReportBadRecord(const char* reason) {
    engine::logErrorf("JsonHelper.FromJson: a record does not fit its type: {}", reason);
}
