#pragma once

#include "common/level_session.h"
#include "engine/cameras/cameras.h"
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/paths/road_path.h"
#include "engine/ui/text.h"

#include <cstdint>
#include <vector>

class Player;
class Enemy;
class Level;
class RemainBombCount;
class RunningNumber;

// Runs one level of the level scene: builds it from the catalogue, waits for the start, lets the
// vehicle travel, switches to the boss fight at the boss zone, decides win or loss once a second
// and pays the level's coins. It is the level session the objects of the level see.
class GameManager : public engine::Component, public LevelSession {
    ENGINE_COMPONENT(GameManager)
  public:
    static inline engine::Ref<GameManager> instance;
    // The vehicle of the running level; null when no game manager runs or it has no player.
    static Player* CurrentPlayer();

    bool isPlayerWin = false;
    engine::Ref<engine::GameObject> StartWaitMenu;
    engine::Ref<engine::GameObject> BossFightMenu;
    engine::Ref<engine::GameObject> BossFightTutorialMenu;
    engine::Ref<engine::GameObject> WinMenu;
    engine::Ref<engine::GameObject> WinNextButton;
    engine::Ref<engine::GameObject> WinVideoButton;
    engine::Ref<engine::GameObject> WinContinueButton;
    engine::Ref<engine::GameObject> LoseMenu;
    engine::Ref<engine::GameObject> PopupVideoNotReady;
    engine::Ref<RemainBombCount> remainBombCount;
    engine::Ref<engine::UiText> LevelText;
    engine::Ref<engine::UiText> PlayerCoinText;  // carries a RunningNumber
    engine::Ref<engine::UiText> WinCoinText;     // carries a RunningNumber
    engine::Ref<engine::PathFollower> splineFollower;
    engine::Ref<engine::PathFollower> playerFollowerSplineFollower;
    engine::Ref<engine::GameObject> Arm;  // its animator has the state "Throw"
    engine::Ref<engine::GameObject> bossZone;
    std::vector<engine::Ref<Enemy>> enemyList;
    engine::Ref<engine::CameraSwitcher> VcamAnimator;  // states "Play", "Boss", "Win"
    engine::Ref<engine::GameObject> LevelHolder;
    engine::Ref<engine::VirtualCamera> VcamBoss;
    engine::Ref<engine::VirtualCamera> VcamWin;

    void onCreate() override;
    void onStart() override;

    void ChangeState(State newState) override;
    void OnReachBossPos(bool isTutorial) override;
    void OnThrowReachStartPos();
    void MultiplyCoin(int32_t multiply);
    bool isAllBossDead(const std::vector<engine::Ref<Enemy>>& enemies) const;
    bool isAllBossStopMoving(const std::vector<engine::Ref<Enemy>>& enemies) const;

    void OnStartWaitPlayButton() override;
    void OnStartWaitStoreButton();
    void OnWinNextButton();
    void OnLoseRestartButton();
    void OnWinRewardButton();
    void OnVideoRewarded();

  private:
    void GenerateLevel();
    void UpdateMenusAndCamera();
    void EnterPlay();
    void EnterBossFight();
    void EnterFinish();
    engine::Routine CheckGameFinish();
    // The end check's decision: a win raises the saved level first.
    void FinishGame(bool won);
    // Runs the balance label from `balanceFrom` to the saved balance and the won-coins label
    // from `wonFrom` to `wonTo`.
    void RunCoinCounters(int32_t balanceFrom, int32_t wonFrom, int32_t wonTo);
    void PlayWinSound();
    // Loads the level scene again (the next level follows from the saved progress).
    void ReloadLevel();

    bool isBossFightTutorial = false;
};

// On the throwing arm: the end of its "Throw" animation starts play.
class Arms : public engine::Component {
    ENGINE_COMPONENT(Arms)
  public:
    void OnThrowFinished();
};
