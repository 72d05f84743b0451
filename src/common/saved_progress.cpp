/*
 * Maps the player's progress to integers and short texts under string keys in the running engine's
 * store. Getters pass a starting value for a key with nothing saved, and setters end in one of two
 * helpers that write and then flush. The level counter depends on the selected theme, so select
 * the theme before reading or writing the counter. Owned ids are kept as one text, which the list
 * functions split and join.
 */
#include "common/saved_progress.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/core/parse.h"
#include "engine/store/store_system.h"

#include <charconv>

namespace {

// The progress reads and writes are statics, called from every corner of the game with no
// component at hand: the store of the running engine.
engine::KeyValueStore& store() {
    return engine::Engine::current().get<engine::StoreSystem>().store();
}

int32_t readInt(std::string_view key, int32_t defaultValue) {
    return store().getInt(key, defaultValue);
}

void writeInt(std::string_view key, int32_t value) {
    store().setInt(key, value);
    store().flush();
}

void writeString(std::string_view key, std::string_view value) {
    store().setString(key, value);
    store().flush();
}

// The selection is read afresh on each call: with theme 2 selected the key is
// "Theme2_CurrentLevel", and other themes keep their own counters.
std::string currentLevelKey() {
    return "Theme" + std::to_string(SavedProgress::SelectedTheme()) + "_CurrentLevel";
}

}  // namespace

int32_t SavedProgress::Selected(ItemKind kind) {
    return readInt(kind.selectedKey, 1);
}
void SavedProgress::SetSelected(ItemKind kind, int32_t id) {
    writeInt(kind.selectedKey, id);
}

// With nothing saved, "1" parses to {1}, matching the default id in Selected.
std::vector<int32_t> SavedProgress::Unlocked(ItemKind kind) {
    return GetIntsFromString(store().getString(kind.unlockedKey, "1"));
}
void SavedProgress::SetUnlocked(ItemKind kind, const std::vector<int32_t>& ids) {
    writeString(kind.unlockedKey, GetStringFromInts(ids));
}

// The group is a named local so that it outlives all three setters; a temporary would end before
// the first.
void SavedProgress::Buy(ItemKind kind, int32_t id, int32_t coins) {
    // Unlock, payment and selection land together or not at all.
    const auto purchase = GroupWrites();
    SetUnlocked(kind, withIdAppended(Unlocked(kind), id));
    // Subtracting in 64 bits keeps the difference exact until it is clamped.
    SetPlayerCoins(engine::saturateToInt32(int64_t{PlayerCoins()} - coins));
    SetSelected(kind, id);
}

int32_t SavedProgress::PlayerCoins() {
    return readInt("PlayerCoins", 0);
}
void SavedProgress::SetPlayerCoins(int32_t value) {
    writeInt("PlayerCoins", value);
}

int32_t SavedProgress::CurrentLevel() {
    return readInt(currentLevelKey(), 1);
}
void SavedProgress::SetCurrentLevel(int32_t value) {
    writeInt(currentLevelKey(), value);
}

int64_t SavedProgress::LastSessionTime() {
    const std::string text = store().getString("LastSessionTime", "0");
    int64_t value = 0;
    const auto [stop, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing "12ab" succeeds with 12, so the stop position must be checked too.
    if (status != std::errc() || stop != text.data() + text.size()) {
        engine::Log::error("LastSessionTime \"" + text + "\" is not a decimal integer, using 0");
        return 0;
    }
    return value;
}
void SavedProgress::SetLastSessionTime(int64_t value) {
    writeString("LastSessionTime", std::to_string(value));
}

engine::KeyValueStore::WriteGroup SavedProgress::GroupWrites() {
    return engine::KeyValueStore::WriteGroup(store());
}

std::vector<int32_t> SavedProgress::GetIntsFromString(const std::string& text) {
    std::vector<int32_t> values;
    std::string_view rest = text;
    while (!rest.empty()) {
        const size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        // Without the npos case, npos + 1 would wrap to 0 and the last piece would repeat forever.
        rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
        if (piece.empty()) continue;
        int32_t value = 0;
        std::string error;
        if (engine::parseInt32(piece, value, error)) {
            values.push_back(value);
        } else {
            engine::Log::error("Value in string was not an int.");
            engine::Log::error(error);
        }
    }
    return values;
}

std::string SavedProgress::GetStringFromInts(const std::vector<int32_t>& values) {
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ' ';
        text += std::to_string(values[i]);
    }
    return text;
}

std::vector<int32_t> SavedProgress::withIdAppended(const std::vector<int32_t>& ids, int32_t id) {
    // For no ids and id 7 the text is " 7"; the empty piece before the space is skipped, giving
    // {7}.
    return GetIntsFromString(GetStringFromInts(ids) + " " + std::to_string(id));
}
