/*
 * Checks when a request to SoundManager reaches its AudioSource, judged by the source's running
 * count of requested plays. The fixture puts both components on one object and loads one real
 * clip. Each test then mixes play calls with engine frames, since the manager's tenth-of-a-second
 * window passes only as frames are stepped. The tests also cover the stored sound switch, which
 * SoundButton and the manager share through the store.
 */
#include "engine/audio/audio.h"
#include "game_test_fixture.h"
#include "ui/sound_button.h"
#include "ui/sound_manager.h"

namespace {

class Sound : public GameTest {
  protected:
    Sound() {
        engine.addSystem(std::make_unique<engine::AudioSystem>(true));
        auto* object = world().createObject("SoundManager");
        source = object->addComponent<engine::AudioSource>();
        manager = object->addComponent<SoundManager>();
        std::string error;
        coin = engine::AudioClip::load(
            std::filesystem::path(BLASTLINE_DEFAULT_CONTENT) / "sounds/coin.wav", error);
        EXPECT_TRUE(coin) << error;
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            step();
    }
    uint64_t plays() const { return source->playsRequested(); }

    engine::AudioSource* source = nullptr;
    SoundManager* manager = nullptr;
    std::shared_ptr<engine::AudioClip> coin;
};

TEST_F(Sound, AtMostOneSoundStartsPerTenthOfASecond) {
    struct Case {
        int framesApart;  // at 60 frames per second
        uint64_t plays;
    };
    // At 60 frames per second, 3 frames are 0.05 s, so the second request is dropped; 9 frames are
    // 0.15 s, so both count.
    for (const Case c : {Case{3, 1}, Case{9, 2}}) {
        SCOPED_TRACE(c.framesApart);
        frames(20);  // any window of an earlier case is closed
        const uint64_t before = plays();
        manager->PlayOneShot(coin);
        frames(c.framesApart);
        manager->PlayOneShot(coin);
        EXPECT_EQ(plays() - before, c.plays);
    }
}

// The window runs on scaled game time: 60 frames at scale 0 do not advance it, while 7 frames at
// scale 1 (about 0.117 s) outlast it.
TEST_F(Sound, WithTheGameClockStoppedTheWindowStaysOpen) {
    step();
    manager->PlayOneShot(coin);
    engine.time().timeScale = 0.0f;
    frames(60);
    manager->PlayOneShot(coin);
    EXPECT_EQ(plays(), 1u);
    engine.time().timeScale = 1.0f;
    frames(7);
    manager->PlayOneShot(coin);
    EXPECT_EQ(plays(), 2u);
}

// Both requests fall in the same frame, so the second counts only because deactivating the object
// ended the window.
TEST_F(Sound, HidingTheManagerClosesItsWindow) {
    step();
    manager->PlayOneShot(coin);
    manager->gameObject().setActive(false);
    manager->gameObject().setActive(true);
    manager->PlayOneShot(coin);
    EXPECT_EQ(plays(), 2u);
}

TEST_F(Sound, TheSwitchIsOnOnlyForAStoredOne) {
    auto* button = world().createObject("SoundButton")->addComponent<SoundButton>();
    button->SoundEnableImage = world().createObject("On");
    button->SoundDisableImage = world().createObject("Off");
    // Unset reads as on; 2 counts as off, and pressing the switch then turns sound on.
    store().setInt("SoundEnabled", 2);
    step();
    EXPECT_FALSE(SoundManager::SoundEnabled());
    EXPECT_FALSE(button->SoundEnableImage->activeSelf());
    EXPECT_TRUE(button->SoundDisableImage->activeSelf());
    manager->PlayOneShot(coin);
    manager->PlayRandomSound({coin});
    EXPECT_EQ(plays(), 0u);

    EXPECT_TRUE(button->invokeOperation("OnClick"));
    EXPECT_EQ(store().getInt("SoundEnabled", -1), 1);
    EXPECT_TRUE(button->SoundEnableImage->activeSelf());
    EXPECT_FALSE(button->SoundDisableImage->activeSelf());
    manager->PlayOneShot(coin);
    EXPECT_EQ(plays(), 1u);

    // The commit count is cumulative, so only the difference shows what this one press saved.
    const int commits = storeCommits();
    button->OnClick();
    EXPECT_EQ(storeCommits() - commits, 1) << "the switch is saved at once";
    EXPECT_EQ(store().getInt("SoundEnabled", -1), 0);
    EXPECT_FALSE(button->SoundEnableImage->activeSelf());
}

TEST_F(Sound, ARandomSoundIgnoresTheWindow) {
    step();
    manager->PlayOneShot(coin);
    manager->PlayRandomSound({coin});
    // An empty list adds no play: the 2 below are the one-shot and the random sound before this
    // call.
    manager->PlayRandomSound({});
    EXPECT_EQ(plays(), 2u);
    EXPECT_EQ(source->lastClip(), coin.get());
    // ... and opens none.
    manager->PlayRandomSound({coin});
    frames(7);
    manager->PlayOneShot(coin);
    EXPECT_EQ(plays(), 4u);
}

}  // namespace
