#pragma once

#include "common/level.h"
#include "common/running_instance.h"
#include "engine/content/registry.h"
#include "engine/core/ref.h"

#include <array>
#include <cstdint>

namespace engine {
class GameObject;
}
class Player;

// The running level as the objects in it see it: where play stands, the vehicle, the coins of
// the run, and the events they report (the player's first hold, the boss zone reached, the bombs
// run out). GameManager is the one implementation and runs the flow; everything below the game
// reaches it through current(). What the objects read and count lives here; the events that
// move the flow on are the implementation's.
class LevelSession : public RunningInstance<LevelSession> {
  public:
    enum class State : int32_t { STARTWAIT = 0, PLAY = 1, BOSS_FIGHT = 2, FINISH = 3 };

    State state = State::STARTWAIT;
    engine::Ref<Player> player;
    int32_t coin = 0;
    float finishBridgeMultiply = 1.0f;

    // The vehicle's object; null when the level has no vehicle.
    engine::GameObject* currentPlayerObject() const;
    // The level template being played; null before it is built.
    Level* GetCurrentLevel() { return currentLevel.get(); }
    // The coins the finish paid (0 before it): coin times the bridge multiplier, rounded.
    int32_t awardedCoins() const { return totalCoin; }
    void AddCoin(int32_t count);
    // A boss landed on a bridge segment worth `multiply`: the finish pays at least that many
    // times the coins.
    void raiseFinishMultiplier(float multiply);
    // The end check, once a second, decides what running out of bombs means.
    void OnNoBomb() {}

    virtual void ChangeState(State newState) = 0;
    // The player's first hold on the scene: the level starts.
    virtual void OnStartWaitPlayButton() = 0;
    virtual void OnReachBossPos(bool isTutorial) = 0;

  protected:
    ~LevelSession() = default;

    engine::Ref<Level> currentLevel;
    int32_t totalCoin = 0;
};

template <>
struct engine::EnumNames<LevelSession::State> {
    static constexpr std::array names{"STARTWAIT", "PLAY", "BOSS_FIGHT", "FINISH"};
};
