#include "services/stat_manager.h"

#include "engine/content/registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(StatManager) {}

void StatManager::MyStart() {
    engine::Log::info("StatManager.MyStart()");
}

void StatManager::LogSelectLevel(std::string game_id, int level) {
    engine::logf("StatManager.LogSelectLevel({}, {})", game_id, level);
}

void StatManager::LogFinishLevel(std::string game_id, int level, bool isWin) {
    engine::logf("StatManager.LogFinishLevel({}, {}, {})", game_id, level, isWin);
}

void StatManager::LogNormalEvent(std::string events, std::string key, std::string val) {
    engine::logf("StatManager.LogNormalEvent({}, {}, {})", events, key, val);
}

void StatManager::LogSimpleEvent(std::string events) {
    engine::logf("StatManager.LogSimpleEvent({})", events);
}
