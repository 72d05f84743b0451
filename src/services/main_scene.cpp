/*
 * Reports level starts and ends to the statistics manager and passes button presses to the ads
 * manager. The level number lives only in memory, starts at 1 and moves up on a win; a loss leaves
 * it unchanged.
 */
#include "services/main_scene.h"

#include "engine/content/registry.h"
#include "services/ads_manager.h"
#include "services/stat_manager.h"
#include "services/stat_manager_constants.h"

ENGINE_REGISTER_COMPONENT(MainScene) {
    type.field("message", &MainScene::message)
        .field("levelText", &MainScene::levelText)
        .field("popupVideoNotReady", &MainScene::popupVideoNotReady)
        .operation("OnWin", &MainScene::OnWin)
        .operation("OnLoss", &MainScene::OnLoss)
        .operation("OnShowInterstitial", &MainScene::OnShowInterstitial)
        .operation("OnShowRewardVideo", &MainScene::OnShowRewardVideo);
}

void MainScene::ShowLevel() {
    if (engine::UiText* label = levelText.get())
        label->text = "Current Level = " + std::to_string(current_level);
}

void MainScene::onStart() {
    ShowLevel();
    // Filled once at start, so configuration values activated later do not change the label; an
    // absent value leaves it empty.
    if (engine::UiText* label = message.get())
        label->text = StatManager::GetValueStr(StatManagerConstants::RCKEY_NS_RATE_TITLE);
    StatManager::Instance()->LogSelectLevel("sdk", current_level);
    AdsManager::Instance()->ShowBannerAd();
}

void MainScene::OnWin() {
    StatManager::Instance()->LogFinishLevel("sdk", current_level, false);
    // Raised between the two events: a win on level 1 ends "sdk001" and then starts "sdk002".
    ++current_level;
    ShowLevel();
    StatManager::Instance()->LogSelectLevel("sdk", current_level);
}

void MainScene::OnLoss() {
    StatManager::Instance()->LogFinishLevel("sdk", current_level, false);
}

void MainScene::OnShowInterstitial() {
    AdsManager::Instance()->ShowInterstitial(AdsManager::INTERSTITIAL_ADUNIT_NAME_LEVEL);
}

void MainScene::OnShowRewardVideo() {
    AdsManager* ads = AdsManager::Instance();
    // The popup appears only when no video is ready; without a popup reference the press does
    // nothing.
    if (ads->IsRewardedAdReady())
        ads->ShowRewardedAd("");
    else if (engine::GameObject* popup = popupVideoNotReady.get())
        popup->setActive(true);
}
