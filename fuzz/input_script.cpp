// Input scripts (--input-script) as the game reads them: the shared JSON reader, then the
// script's own checks.

#include "engine/input/input_script.h"
#include "engine/content/json_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    nlohmann::json json;
    std::string error;
    if (!engine::parseJson(std::string_view(reinterpret_cast<const char*>(data), size), json,
                           error))
        return 0;
    engine::InputScript::parse(json, error);
    return 0;
}
