#pragma once

#include "engine/core/routine.h"
#include "engine/services/platform_services.h"
#include "engine/services/remote_config.h"
#include "services/singleton_mono_behaviour.h"

#include <memory>
#include <optional>
#include <string>

// Facade of the remote configuration and analytics services. MyStart checks the dependencies,
// switches analytics on, registers the in-app defaults and fetches once; the splash scene waits
// for remoteFetched. Configuration reads are static and never fail.
class StatManager : public SingletonMonoBehaviour<StatManager> {
    ENGINE_COMPONENT(StatManager)
  public:
    bool firebaseInitialized = false;
    bool firebaseSupported = true;
    // Raised once a fetch has completed; never lowered.
    bool remoteFetched = false;
    engine::DependencyStatus dependencyStatus = engine::DependencyStatus::UnavailableOther;

    void MyStart();
    void InitializeFirebase();
    // Done once FetchComplete has run.
    std::shared_ptr<engine::AsyncOperation> FetchDataAsync();
    void FetchComplete(engine::FetchTaskStatus fetchTask);

    // A null key counts as missing: "", 0 and false.
    static std::string GetValueStr(const char* key);
    // The text of `key`, or nothing when neither the server nor the defaults give one (unlike
    // GetValueStr, which reads that as the empty text).
    static std::optional<std::string> GetValueStrIfPresent(const char* key);
    static int GetValueInt(const char* key);
    static bool GetValueBoolean(const char* key);

    void LogSelectLevel(std::string game_id, int level);
    void LogFinishLevel(std::string game_id, int level, bool isWin);
    void LogStartPhase(int level, int phase);
    void LogEndPhase(int level, int phase);
    void LogSimpleEvent(std::string s);
    void LogNormalEvent(std::string events, std::string key, std::string val);

    // game_id followed by the level in decimal with at least three digits ("1" and 7: "1007";
    // a negative level: a minus sign, then at least three digits).
    static std::string LevelParameter(const std::string& game_id, int level);
};
