#pragma once

#include "engine/store/store.h"

#include <cstdint>
#include <string>
#include <vector>

// The player's saved progress. It is never cached: every read goes to the key-value store and
// every write is flushed at once, so the accessors are static and work from anywhere in the
// game. DataManager hands them on under its own name.
class SavedProgress {
  public:
    // One kind of shop item as the progress keeps it: the id in use and the ids owned.
    struct ItemKind {
        const char* selectedKey;
        const char* unlockedKey;
    };
    static constexpr ItemKind kBombSkins{"SelectedBomb", "UnlockedBombs"};
    static constexpr ItemKind kThemes{"SelectedTheme", "UnlockedThemes"};

    static int32_t Selected(ItemKind kind);
    static void SetSelected(ItemKind kind, int32_t id);
    static std::vector<int32_t> Unlocked(ItemKind kind);
    static void SetUnlocked(ItemKind kind, const std::vector<int32_t>& ids);
    // Unlocks, pays for and selects an item, in one commit. The price is not checked against
    // the balance (the balance stops at the 32-bit limits); an id already owned is listed again.
    static void Buy(ItemKind kind, int32_t id, int32_t coins);

    static int32_t PlayerCoins();
    static void SetPlayerCoins(int32_t value);
    static int32_t SelectedBomb() { return Selected(kBombSkins); }
    static void SetSelectedBomb(int32_t value) { SetSelected(kBombSkins, value); }
    static std::vector<int32_t> UnlockedBombs() { return Unlocked(kBombSkins); }
    static void SetUnlockedBombs(const std::vector<int32_t>& value) {
        SetUnlocked(kBombSkins, value);
    }
    static int32_t SelectedTheme() { return Selected(kThemes); }
    static void SetSelectedTheme(int32_t value) { SetSelected(kThemes, value); }
    static std::vector<int32_t> UnlockedThemes() { return Unlocked(kThemes); }
    static void SetUnlockedThemes(const std::vector<int32_t>& value) {
        SetUnlocked(kThemes, value);
    }
    // The level counter of the selected theme ("Theme<SelectedTheme>_CurrentLevel").
    static int32_t CurrentLevel();
    static void SetCurrentLevel(int32_t value);
    static int64_t LastSessionTime();
    static void SetLastSessionTime(int64_t value);

    // Holds back the flushes of the progress setters until it goes, so the writes made
    // meanwhile reach the store in one commit (a level's end, a purchase). Groups nest.
    static engine::KeyValueStore::WriteGroup GroupWrites();

    // Unlocked-list text: ids separated by spaces. Pieces that are not 32-bit decimal integers
    // are skipped with an error line.
    static std::vector<int32_t> GetIntsFromString(const std::string& text);
    static std::string GetStringFromInts(const std::vector<int32_t>& values);

  protected:
    // `ids` with `id` appended through the list's text form, as purchases and the theme advance
    // do.
    static std::vector<int32_t> withIdAppended(const std::vector<int32_t>& ids, int32_t id);
};
