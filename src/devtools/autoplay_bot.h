#pragma once

#include "engine/core/random.h"
#include "engine/input/input_script.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class Gate;

// How one played level ended, as the autoplay bot saw it.
struct AutoplayResult {
    std::string level;  // the level template's name, as "t1_l3"
    int32_t theme = 0;
    int32_t levelId = 0;
    bool finished = false;  // false: the run stopped before the level was decided
    bool won = false;
    int32_t coins = 0;        // paid at the finish
    int32_t bombsAtBoss = 0;  // the count when the boss fight started
    int32_t bossHealth = 0;   // of all bosses together, as the level gave it
    double seconds = 0.0;     // game time from the start of play to the finish

    // One line of JSON with every field.
    std::string toJson() const;
    // Reads what toJson() wrote; nothing with `error` naming what is missing or wrong.
    static std::optional<AutoplayResult> fromJson(const std::string& text, std::string& error);
};

// Plays the level scene the way a player does, through the primary pointer alone: it holds a
// finger on the scene to start, drags sideways to steer and lets go in the boss fight. It reads
// the road ahead from the world (gates, trucks, obstacles, enemies, coins) and steers for the
// most bombs at the boss, then for coins. A lower skill reacts later, aims worse, drags slower
// and reads less of the road ahead; every chance it takes comes from `seed`, so a seed replays the
// same game.
class AutoplayBot : public engine::PointerDriver {
  public:
    // `skill` from 0 (a beginner) to 1 (an expert). Once the level is decided the bot asks the
    // engine to quit after `quitAfterFinishSeconds` of game time (never when negative).
    AutoplayBot(float skill, uint64_t seed, float quitAfterFinishSeconds);
    ~AutoplayBot() override;

    void drive(engine::Engine& engine, double time) override;

    // The result so far: unfinished until the level is decided.
    const AutoplayResult& result() const { return result_; }

    class RoadBands;  // where things stand on the road, kept from look to look

  private:
    struct Hand {
        bool down = false;
        float x = 0.5f;  // screen fraction from the left
    };

    void startLevel();
    void steer(double time);
    void observeOutcome();
    // Where the plan says the vehicle should be, chosen with this bot's reach and foresight.
    float chooseLane(float currentOffset);
    void moveHand(bool down, float x);

    // The engine being driven, from drive() on.
    engine::Engine* engine_ = nullptr;
    float skill_;
    engine::Random random_;
    float quitAfterFinishSeconds_;

    // What the skill gives: seconds from seeing to acting, the spread of the aim in world
    // units, how fast the finger drags (world units of offset per second) and how far ahead the
    // road is read (world units).
    float reactionSeconds_;
    float aimSpread_;
    float dragSpeed_;
    float viewDistance_;
    float misreadChance_;  // of a gate pair read wrong

    Hand hand_;
    double lastFrameTime_ = 0.0;
    double nextLookTime_ = 0.0;
    // Lanes decided at each look, acted on one reaction time later: (when, lane).
    std::deque<std::pair<double, float>> decisions_;
    // Each gate pair met (by its first gate) and, when it was misread, the lane taken for it.
    std::vector<std::pair<const Gate*, std::optional<float>>> gateReadings_;
    float targetLane_ = 0.0f;
    float aimError_ = 0.0f;
    float pressOffset_ = 0.0f;  // the vehicle's offset when the finger went down
    double playStartTime_ = -1.0;
    double finishTime_ = -1.0;
    bool bossFightSeen_ = false;
    AutoplayResult result_;
    std::unique_ptr<RoadBands> roadBands_;
};
