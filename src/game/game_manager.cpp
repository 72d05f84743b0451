/*
 * Drives one level through the states STARTWAIT, PLAY, BOSS_FIGHT and FINISH. onStart builds the
 * level; from then on ChangeState makes the transitions: it stores the state, refreshes menus and
 * camera, then runs the entry step of the new state. Entering the boss fight starts a routine that
 * checks the fight once a second and ends it through FinishGame, which records the result before
 * it changes to FINISH. The level's coin count is turned into totalCoin there and paid, and
 * totalCoin is later the base of the rewarded-video bonus.
 */
#include "game/game_manager.h"

#include "common/level.h"
#include "engine/anim/animation.h"
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "game/data_manager.h"
#include "level_objects/avoid_fall.h"
#include "level_objects/enemy.h"
#include "player/player.h"
#include "player/remain_bomb_count.h"
#include "services/ads_manager.h"
#include "services/in_app_review_manager.h"
#include "services/stat_manager.h"
#include "ui/running_number.h"
#include "ui/sound_manager.h"

#include <string>

ENGINE_REGISTER_COMPONENT(GameManager) {
    type.field("state", &GameManager::state)
        .field("isPlayerWin", &GameManager::isPlayerWin)
        .field("StartWaitMenu", &GameManager::StartWaitMenu)
        .field("BossFightMenu", &GameManager::BossFightMenu)
        .field("BossFightTutorialMenu", &GameManager::BossFightTutorialMenu)
        .field("WinMenu", &GameManager::WinMenu)
        .field("WinNextButton", &GameManager::WinNextButton)
        .field("WinVideoButton", &GameManager::WinVideoButton)
        .field("WinContinueButton", &GameManager::WinContinueButton)
        .field("LoseMenu", &GameManager::LoseMenu)
        .field("PopupVideoNotReady", &GameManager::PopupVideoNotReady)
        .field("remainBombCount", &GameManager::remainBombCount)
        .field("LevelText", &GameManager::LevelText)
        .field("PlayerCoinText", &GameManager::PlayerCoinText)
        .field("WinCoinText", &GameManager::WinCoinText)
        .field("player", &GameManager::player)
        .field("splineFollower", &GameManager::splineFollower)
        .field("playerFollowerSplineFollower", &GameManager::playerFollowerSplineFollower)
        .field("Arm", &GameManager::Arm)
        .field("bossZone", &GameManager::bossZone)
        .field("enemyList", &GameManager::enemyList)
        .field("VcamAnimator", &GameManager::VcamAnimator)
        .field("LevelHolder", &GameManager::LevelHolder)
        .field("VcamBoss", &GameManager::VcamBoss)
        .field("VcamWin", &GameManager::VcamWin)
        .field("coin", &GameManager::coin)
        .field("finishBridgeMultiply", &GameManager::finishBridgeMultiply)
        .operation("OnStartWaitPlayButton", &GameManager::OnStartWaitPlayButton)
        .operation("OnStartWaitStoreButton", &GameManager::OnStartWaitStoreButton)
        .operation("OnWinNextButton", &GameManager::OnWinNextButton)
        .operation("OnLoseRestartButton", &GameManager::OnLoseRestartButton)
        .operation("OnWinRewardButton", &GameManager::OnWinRewardButton)
        .operation("OnThrowReachStartPos", &GameManager::OnThrowReachStartPos);
    // The lookup reads the instance at each call, so it follows the manager created last and gives
    // null when none is running.
    LevelSession::setLookup([]() -> LevelSession* { return GameManager::instance.get(); });
}

ENGINE_REGISTER_COMPONENT(Arms) {
    type.operation("OnThrowFinished", &Arms::OnThrowFinished);
}

namespace {

constexpr float kCounterRunSeconds = 5.0f;
constexpr float kBossFightRadius = 15.0f;
// How long a dead boss's body may go on moving once the bombs are gone: one thrown off the
// ground falls for good and would keep the fight open for ever.
constexpr int32_t kMostSecondsToSettle = 5;

// An unset reference is ignored, so callers can pass optional menu objects without checking them.
void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (engine::GameObject* target = object.get()) target->setActive(shown);
}

std::string selectedThemeText() {
    return std::to_string(DataManager::SelectedTheme());
}

// Does nothing when the label is unset or has no RunningNumber beside it; the text then stays as
// it was.
void runCounter(const engine::Ref<engine::UiText>& label, int32_t from, int32_t to) {
    engine::UiText* text = label.get();
    if (!text) return;
    if (RunningNumber* counter = text->gameObject().getComponent<RunningNumber>())
        counter->startRun(from, to, kCounterRunSeconds);
}

void watchAndLookAt(const engine::Ref<engine::VirtualCamera>& camera,
                    const engine::Ref<engine::GameObject>& target) {
    if (engine::VirtualCamera* vcam = camera.get()) {
        vcam->follow = target;
        vcam->lookAt = target;
    }
}

}  // namespace

void GameManager::onCreate() {
    instance = this;
}

void GameManager::onStart() {
    engine().time().targetFrameRate = 60;
    GenerateLevel();
}

void GameManager::GenerateLevel() {
    // Empties the holder first, so that a level already placed in it does not stay beside the new
    // copy.
    if (engine::GameObject* holder = LevelHolder.get())
        for (engine::Transform* child : holder->transform().children())
            world().destroy(child->gameObject());

    DataManager* data = DataManager::instance.get();
    // Without a DataManager or with an empty catalogue there is no template. The error is logged
    // and the method goes on with a null level, so menus, enemy list and coin text are still set
    // up.
    Level* levelTemplate = data ? data->GetCurrentLevelObj() : nullptr;
    Level* level = nullptr;
    if (!levelTemplate) {
        engine::Log::error(data ? "GameManager: the catalogue returned no level to build"
                                : "GameManager: no DataManager in the scene, no level to build");
    } else {
        engine::GameObject& original = levelTemplate->gameObject();
        // The template itself is left alone and a copy goes under LevelHolder, or gets no parent
        // when the holder is unset.
        engine::GameObject* copy =
            world().instantiate(original, LevelHolder ? &LevelHolder->transform() : nullptr);
        // Position and scale are reset relative to the holder, but the rotation is copied from the
        // template in world space, so a turned holder does not turn the level.
        copy->transform().setLocalPosition(engine::Vec3(0.0f));
        copy->transform().setLocalScale(engine::Vec3(1.0f));
        copy->transform().setRotation(original.transform().rotation());
        level = copy->getComponent<Level>();
    }
    // Stored even when null, which is why CheckGameFinish tests it before reading isBonusLevel.
    currentLevel = level;

    if (level) {
        if (engine::PathFollower* follower = splineFollower.get())
            follower->path = level->roadSpline;
        if (engine::PathFollower* follower = playerFollowerSplineFollower.get())
            follower->path = level->roadSpline;
        // The level's own target replaces any bossZone set before. It must be assigned before the
        // two calls below, which hand it to the boss and win cameras as the object to follow and
        // look at.
        bossZone = level->LevelEndBombTarget;
        watchAndLookAt(VcamBoss, bossZone);
        watchAndLookAt(VcamWin, bossZone);
    }

    if (engine::UiText* text = LevelText.get())
        text->text = "Level " + std::to_string(DataManager::CurrentLevel());

    // The state is set directly because STARTWAIT has no entry step. It has to come before
    // UpdateMenusAndCamera, which picks what to show from it.
    state = State::STARTWAIT;
    UpdateMenusAndCamera();

    // Collected after the copy is made, so the new level's enemies are in the list. With a
    // bossHealth of 20 a boss starts at 20 and an ordinary enemy at 1; without a level the enemies
    // keep the health they have.
    enemyList.clear();
    for (Enemy* enemy : world().findAll<Enemy>()) {
        enemyList.emplace_back(enemy);
        if (level) enemy->UpdateOriginalHealth(enemy->isBoss ? float(level->bossHealth) : 1.0f);
    }

    if (engine::UiText* text = PlayerCoinText.get())
        text->text = std::to_string(DataManager::PlayerCoins());
    coin = 0;
}

// The state is stored first because both the menu update and the entry steps depend on it. The
// entry step comes last, so what it shows or hides is not undone by the menu update. A call with
// the present state runs its entry step again, so make one call per transition.
void GameManager::ChangeState(State newState) {
    state = newState;
    UpdateMenusAndCamera();
    switch (newState) {
        case State::STARTWAIT:
            break;
        case State::PLAY:
            EnterPlay();
            break;
        case State::BOSS_FIGHT:
            EnterBossFight();
            break;
        case State::FINISH:
            EnterFinish();
            break;
    }
}

// For FINISH the choice between win and lose menu comes from isPlayerWin, which must be set before
// the state changes. The video popup is hidden at every transition.
void GameManager::UpdateMenusAndCamera() {
    const bool finished = state == State::FINISH;
    setShown(StartWaitMenu, state == State::STARTWAIT);
    setShown(BossFightMenu, state == State::BOSS_FIGHT);
    setShown(WinMenu, finished && isPlayerWin);
    setShown(LoseMenu, finished && !isPlayerWin);
    setShown(PopupVideoNotReady, false);

    // STARTWAIT and a lost level have no camera state of their own, so the camera keeps the one it
    // last played.
    engine::CameraSwitcher* cameras = VcamAnimator.get();
    if (!cameras) return;
    if (state == State::PLAY)
        cameras->play("Play");
    else if (state == State::BOSS_FIGHT)
        cameras->play("Boss");
    else if (finished && isPlayerWin)
        cameras->play("Win");
}

void GameManager::EnterPlay() {
    for (AvoidFall* prop : world().findAll<AvoidFall>())
        prop->OnGameStart();
    setShown(Arm, false);
    if (Player* vehicle = player.get()) {
        vehicle->UpdateBomb(1);
        vehicle->StartFollow();
    }
    StatManager::Instance()->LogSelectLevel(selectedThemeText(), DataManager::CurrentLevel());
}

void GameManager::EnterBossFight() {
    if (RemainBombCount* remaining = remainBombCount.get()) remaining->setRemainBomb();
    if (Player* vehicle = player.get()) {
        vehicle->StopFollow();
        vehicle->StartBossFight(enemyList, bossZone, kBossFightRadius);
    }
    // The routine quits at its first test unless the state is BOSS_FIGHT, so it relies on
    // ChangeState having stored the state before this entry step.
    startRoutine(CheckGameFinish());
    setShown(BossFightTutorialMenu, isBossFightTutorial);
}

engine::Routine GameManager::CheckGameFinish() {
    // Bombs can remain that nothing will ever throw: more than the displayed ones, or ones no
    // target is within reach of. Once the throwing is over and a whole second has gone by
    // without a hit, the fight is decided as if the bombs had run out, so it always ends.
    bool throwingOverBefore = false;
    int32_t bombValueBefore = 0;
    int32_t secondsSettling = 0;
    for (;;) {
        // This is also how the routine ends after a decision: FinishGame changes the state to
        // FINISH, and the next pass returns here.
        if (state != State::BOSS_FIGHT) co_return;
        const Player* vehicle = player.get();
        engine::logf("CheckGameFinish player.bombValue={}", vehicle ? vehicle->bombValue : 0);
        co_await engine::waitSeconds(1.0f);

        // Fetched again because the vehicle may have gone during the wait. A missing vehicle
        // counts as having no bombs and not throwing.
        vehicle = player.get();
        const int32_t bombValue = vehicle ? vehicle->bombValue : 0;
        const bool throwingOver = !vehicle || !vehicle->isThrowing();
        // Takes two checks in a row. With 3 bombs left and the throwing over, the first such check
        // only records that; if the next one, a second later, still finds 3, the remaining bombs
        // no longer count.
        const bool nothingCanBeThrown =
            throwingOver && throwingOverBefore && bombValue == bombValueBefore;
        throwingOverBefore = throwingOver;
        bombValueBefore = bombValue;

        const bool bombsLeft = bombValue >= 1 && !nothingCanBeThrown;
        const bool bossesDead = isAllBossDead(enemyList);
        if (bombsLeft) {
            // While bombs can still be thrown, nothing is lost yet. The fight ends early only when
            // the bosses are dead and have stopped moving; otherwise the next check decides.
            if (bossesDead && isAllBossStopMoving(enemyList)) FinishGame(true);
        } else if (currentLevel && currentLevel->isBonusLevel) {
            // A bonus level cannot be lost: running out of bombs wins it even with a boss alive.
            FinishGame(true);
        } else if (!bossesDead) {
            // A boss still alive with no bomb left to throw loses the level at once, whether it is
            // moving or not.
            FinishGame(false);
        } else if (isAllBossStopMoving(enemyList) || ++secondsSettling >= kMostSecondsToSettle) {
            // The bosses are dead here. secondsSettling grows only on checks that find one still
            // moving, so a body that never rests is waited for until the fifth such check, which
            // then wins.
            FinishGame(true);
        }
    }
}

// isPlayerWin is set first because ChangeState picks the menu from it and EnterFinish the win
// steps.
void GameManager::FinishGame(bool won) {
    isPlayerWin = won;
    // The raised level and the award reach the store in one commit: a kill between two commits
    // would keep the level but lose the coins.
    const auto levelEnd = DataManager::GroupWrites();
    // The sum is made in 64 bits and then limited, so the highest int32_t level stays where it is
    // instead of overflowing.
    if (won)
        DataManager::SetCurrentLevel(
            engine::saturateToInt32(int64_t{DataManager::CurrentLevel()} + 1));
    // levelEnd lives until the end of this method, so the coins EnterFinish stores during this
    // call belong to the same group as the level.
    ChangeState(State::FINISH);
}

// Coins are paid after a loss as well; only the sound, the review request and the choice of win
// buttons depend on isPlayerWin.
void GameManager::EnterFinish() {
    if (Player* vehicle = player.get()) vehicle->StopFollow();
    // The old balance is kept because the counter has to start from it once the new one is stored.
    const int32_t from = DataManager::PlayerCoins();
    // With 20 coins and a multiplier of 2, totalCoin is 40; a balance of 100 becomes 140, and the
    // labels run from 100 to 140 and from 0 to 40.
    totalCoin = engine::roundToInt(finishBridgeMultiply * float(coin));
    DataManager::SetPlayerCoins(engine::saturateToInt32(int64_t{from} + totalCoin));
    RunCoinCounters(from, 0, totalCoin);

    if (isPlayerWin) {
        PlayWinSound();
        InAppReviewManager::Instance()->RequestReview();
        // Asked once so the three buttons agree: either next and video together, or continue
        // alone.
        const bool videoReady = AdsManager::Instance()->IsRewardedAdReady();
        setShown(WinNextButton, videoReady);
        setShown(WinVideoButton, videoReady);
        setShown(WinContinueButton, !videoReady);
    }
    StatManager::Instance()->LogFinishLevel(selectedThemeText(), DataManager::CurrentLevel(),
                                            false);
}

void GameManager::RunCoinCounters(int32_t balanceFrom, int32_t wonFrom, int32_t wonTo) {
    // The end value is read back from the saved progress, so callers must store the new balance
    // before calling this.
    runCounter(PlayerCoinText, balanceFrom, DataManager::PlayerCoins());
    runCounter(WinCoinText, wonFrom, wonTo);
}

void GameManager::PlayWinSound() {
    if (SoundManager* sound = SoundManager::instance.get()) sound->PlayOneShot(sound->winSound);
}

void GameManager::OnReachBossPos(bool isTutorial) {
    // Stored before the state change because EnterBossFight reads it to decide whether the
    // tutorial menu is shown.
    isBossFightTutorial = isTutorial;
    ChangeState(State::BOSS_FIGHT);
}

void GameManager::OnThrowReachStartPos() {
    ChangeState(State::PLAY);
}

// The product is made in 64 bits: 2000000000 coins times 3 would overflow int32_t, and is limited
// to 2147483647 instead.
void GameManager::MultiplyCoin(int32_t multiply) {
    coin = engine::saturateToInt32(int64_t{coin} * multiply);
}

Player* GameManager::CurrentPlayer() {
    GameManager* manager = instance.get();
    return manager ? manager->player.get() : nullptr;
}

// References to enemies that no longer exist are skipped, and ordinary enemies do not count. A
// list without bosses therefore gives true, here and in isAllBossStopMoving, which wins such a
// fight at the first check.
bool GameManager::isAllBossDead(const std::vector<engine::Ref<Enemy>>& enemies) const {
    for (const engine::Ref<Enemy>& entry : enemies)
        if (const Enemy* enemy = entry.get(); enemy && enemy->isBoss && enemy->health > 0.0f)
            return false;
    return true;
}

bool GameManager::isAllBossStopMoving(const std::vector<engine::Ref<Enemy>>& enemies) const {
    for (const engine::Ref<Enemy>& entry : enemies)
        if (const Enemy* enemy = entry.get(); enemy && enemy->isBoss && enemy->isMoving())
            return false;
    return true;
}

// Only starts the arm's animation; the state changes to PLAY later, when the throw reports back.
// Without an arm or an animator on it the press has no effect.
void GameManager::OnStartWaitPlayButton() {
    engine::Animator* animator = Arm ? Arm->getComponent<engine::Animator>() : nullptr;
    if (!animator) return;
    // Asked every frame the pointer is held; a throw under way keeps running.
    if (animator->currentState() == "Throw" && animator->isPlaying()) return;
    animator->play("Throw");
}

void GameManager::OnStartWaitStoreButton() {
    engine().scenes().load("MyStore");
}

void GameManager::ReloadLevel() {
    engine::SceneManager& scenes = engine().scenes();
    // Reloads whichever scene is active by name, so the new manager's onStart builds the level
    // afresh from the saved progress.
    scenes.load(scenes.activeSceneName());
    AdsManager::Instance()->ShowInterstitial(AdsManager::INTERSTITIAL_ADUNIT_NAME_LEVEL);
}

void GameManager::OnWinNextButton() {
    ReloadLevel();
}

void GameManager::OnLoseRestartButton() {
    ReloadLevel();
}

void GameManager::OnWinRewardButton() {
    AdsManager* ads = AdsManager::Instance();
    // Asked again because the ad may have become unavailable since EnterFinish chose the buttons.
    if (!ads->IsRewardedAdReady()) {
        setShown(PopupVideoNotReady, true);
        return;
    }
    // The listener holds a reference instead of a bare pointer: if the scene is gone when the
    // reward arrives, get() gives null and nothing is called. It is set before the ad is shown so
    // the reward finds it.
    ads->setVideoRewardedListener([self = engine::Ref<GameManager>(this)] {
        if (GameManager* manager = self.get()) manager->OnVideoRewarded();
    });
    ads->ShowRewardedAd("win");
}

// EnterFinish has already paid totalCoin once, so adding twice that amount triples the award. With
// 40 coins won, 80 more are stored and the won-coins label runs from 40 to 120.
void GameManager::OnVideoRewarded() {
    const int32_t from = DataManager::PlayerCoins();
    DataManager::SetPlayerCoins(engine::saturateToInt32(int64_t{from} + 2 * int64_t{totalCoin}));
    RunCoinCounters(from, totalCoin, engine::saturateToInt32(3 * int64_t{totalCoin}));
    // Taking the video button away and leaving only continue keeps the player from claiming the
    // bonus again from this menu.
    setShown(WinNextButton, false);
    setShown(WinVideoButton, false);
    setShown(WinContinueButton, true);
    PlayWinSound();
}

void Arms::OnThrowFinished() {
    if (GameManager* manager = GameManager::instance.get())
        manager->ChangeState(GameManager::State::PLAY);
}
