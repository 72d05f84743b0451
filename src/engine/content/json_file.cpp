#include "engine/content/json_file.h"

#include <fmt/format.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace engine {

namespace {

// A refusal found while the parser walks the text, carrying its reason out of the callback.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// RFC 6901: "~" and "/" inside a key are written "~0" and "~1".
void appendPointerToken(std::string& pointer, std::string_view key) {
    pointer += '/';
    for (char c : key) {
        if (c == '~')
            pointer += "~0";
        else if (c == '/')
            pointer += "~1";
        else
            pointer += c;
    }
}

// Follows the parser through the document, so a refusal can say where it is.
class StructureCheck {
  public:
    bool operator()(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                if (static_cast<size_t>(depth) >= kMaxJsonDepth)
                    throw Refusal(
                        fmt::format("{}: nested deeper than {} levels", pointer(), kMaxJsonDepth));
                open_.push_back({event == Event::object_start, 0, {}, {}});
                break;
            case Event::key: {
                Container& object = open_.back();
                object.key = parsed.get<std::string>();
                if (!object.keys.insert(object.key).second)
                    throw Refusal(fmt::format("{}: duplicate key \"{}\"", pointer(), object.key));
                break;
            }
            case Event::value:
                elementDone();
                break;
            case Event::object_end:
            case Event::array_end:
                open_.pop_back();
                elementDone();
                break;
        }
        return true;
    }

  private:
    struct Container {
        bool object;
        size_t index;                // of the element being read, in an array
        std::string key;             // of the member being read, in an object
        std::set<std::string> keys;  // seen so far, in an object
    };

    void elementDone() {
        if (!open_.empty() && !open_.back().object) ++open_.back().index;
    }

    // Where the parser is: the member or element being read.
    std::string pointer() const {
        std::string text;
        for (const Container& container : open_)
            if (container.object)
                appendPointerToken(text, container.key);
            else
                text += fmt::format("/{}", container.index);
        return text;
    }

    std::vector<Container> open_;
};

}  // namespace

bool parseJson(std::string_view text, nlohmann::json& out, std::string& error) {
    StructureCheck check;
    try {
        out = nlohmann::json::parse(text.begin(), text.end(), std::ref(check),
                                    /*allow_exceptions=*/true, /*ignore_comments=*/true);
    } catch (const Refusal& refusal) {
        error = refusal.what();
        return false;
    } catch (const nlohmann::json::exception& e) {
        // what() reads "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
        // (or out_of_range.406 for a number beyond a double's range).
        std::string reason = e.what();
        if (const size_t end = reason.find("] "); reason.starts_with('[') && end != reason.npos)
            reason.erase(0, end + 2);
        error = std::move(reason);
        return false;
    }
    return true;
}

bool readJsonFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot open file";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    if (parseJson(text.str(), out, error)) return true;
    error = file.string() + ": " + error;
    return false;
}

}  // namespace engine
