#pragma once

#include "services/singleton_mono_behaviour.h"

#include <string>

// Analytics and remote-configuration facade. For now every operation writes one log line naming
// itself and its arguments, so the game's calls can be followed in order.
class StatManager : public SingletonMonoBehaviour<StatManager> {
    ENGINE_COMPONENT(StatManager)
  public:
    // Raised once remote configuration has been fetched; read by the splash scene.
    bool remoteFetched = false;

    void MyStart();
    void LogSelectLevel(std::string game_id, int level);
    void LogFinishLevel(std::string game_id, int level, bool isWin);
    void LogNormalEvent(std::string events, std::string key, std::string val);
    void LogSimpleEvent(std::string events);
};
