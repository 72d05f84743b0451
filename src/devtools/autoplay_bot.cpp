#include "devtools/autoplay_bot.h"

#include "common/level.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/paths/road_path.h"
#include "engine/physics/collider.h"
#include "game/game_manager.h"
#include "level_objects/coin.h"
#include "level_objects/enemy.h"
#include "player/gate.h"
#include "player/input_handler.h"
#include "player/player.h"
#include "player/powerup_truck.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Lanes the bot considers, this far apart across the road.
constexpr float kLaneStep = 0.25f;
// Things starting within this road distance of each other are passed together.
constexpr float kRowDepth = 2.5f;
// Screen height fraction (from the top) where the finger rests: on the road, clear of buttons.
constexpr float kFingerHeight = 0.6f;
constexpr int32_t kCoinPickup = 10;        // coins a coin pays
constexpr int32_t kCoinPerHit = 5;         // coins an explosion reaching an enemy pays
constexpr int32_t kBombsAnEnemyTakes = 3;  // about, when it cannot be steered round

// A stretch of the road something occupies: along it (distance) and across it (offset).
struct RoadBand {
    float start = 0.0f;
    float end = 0.0f;
    float left = 0.0f;
    float right = 0.0f;
};

struct Thing {
    enum class Kind { Gate, Truck, Obstacle, Enemy, Coin };
    Kind kind = Kind::Obstacle;
    RoadBand band;
    const Gate* gate = nullptr;
    // An enemy that will run at the vehicle cannot be steered round.
    bool unavoidable = false;
};

// What the bot knows of its own vehicle.
struct Vehicle {
    float distance = 0.0f;   // along the road
    float offset = 0.0f;     // sideways
    float speed = 0.0f;      // along the road, per second
    float halfWidth = 0.8f;  // of the trigger that meets gates and trucks
    float bombRadius = 0.4f;
    float length = 2.0f;             // of the vehicle and its stack, behind and ahead of it
    std::vector<float> bombOffsets;  // each displayed bomb's offset from the vehicle, sorted
    int32_t bombs = 0;
    bool hasTruck = false;
};

// The bomb count, coins and truck a plan leads to.
struct Outcome {
    int32_t bombs = 0;
    int32_t coins = 0;
    bool hasTruck = false;
};

struct Option {
    float lane = 0.0f;
    float room = 0.0f;  // how far the lane can be missed either side with the same result
    std::vector<int32_t> touches;  // per thing of the row: bombs (or the vehicle) touching it
};

struct Row {
    float start = 0.0f;
    float end = 0.0f;
    std::vector<Thing> things;
    std::vector<Option> options;
};

RoadBand bandOnRoad(const engine::RoadPath& road, const engine::WorldBox& box) {
    const engine::Vec3 centre = (box.min + box.max) * 0.5f;
    const float distance = road.project(centre);
    const engine::PathPose pose = road.evaluate(distance);
    RoadBand band{INFINITY, -INFINITY, INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; ++corner) {
        const engine::Vec3 point((corner & 1) ? box.max.x : box.min.x,
                                 (corner & 2) ? box.max.y : box.min.y,
                                 (corner & 4) ? box.max.z : box.min.z);
        const float along = distance + glm::dot(point - pose.position, pose.tangent);
        const float across = glm::dot(point - pose.position, pose.right);
        band.start = std::min(band.start, along);
        band.end = std::max(band.end, along);
        band.left = std::min(band.left, across);
        band.right = std::max(band.right, across);
    }
    return band;
}

}  // namespace

// The road bands of colliders, kept from look to look. A band depends on nothing but the road
// and the collider's world box, so a collider whose box has not changed keeps its band, and
// only what moved is projected onto the road again: most of a level stands still.
class AutoplayBot::RoadBands {
  public:
    RoadBand of(const engine::RoadPath& road, const engine::Collider& collider,
                const engine::WorldBox& box) {
        if (&road != road_ || road.transform().poseVersion() != roadPose_) {
            known_.clear();
            road_ = &road;
            roadPose_ = road.transform().poseVersion();
        }
        auto [known, added] = known_.try_emplace(&collider);
        if (added || known->second.box.min != box.min || known->second.box.max != box.max)
            known->second = Known{box, bandOnRoad(road, box)};
        return known->second.band;
    }

  private:
    struct Known {
        engine::WorldBox box;
        RoadBand band;
    };
    const engine::RoadPath* road_ = nullptr;
    uint64_t roadPose_ = 0;
    // A collider gone and another made at its address is told by its box, like a moved one.
    std::unordered_map<const engine::Collider*, Known> known_;
};

namespace {

// The band covered by every collider on `object` and below it.
std::optional<RoadBand> bandOf(AutoplayBot::RoadBands& bands, const engine::RoadPath& road,
                               const engine::GameObject& object, bool triggersOnly) {
    std::optional<RoadBand> whole;
    for (const engine::Collider* collider : object.getComponentsInChildren<engine::Collider>()) {
        if (!collider->enabled() || (triggersOnly && !collider->isTrigger())) continue;
        const std::optional<engine::WorldBox> box = collider->worldBounds();
        if (!box) continue;
        const RoadBand band = bands.of(road, *collider, *box);
        if (!whole) {
            whole = band;
            continue;
        }
        whole->start = std::min(whole->start, band.start);
        whole->end = std::max(whole->end, band.end);
        whole->left = std::min(whole->left, band.left);
        whole->right = std::max(whole->right, band.right);
    }
    return whole;
}

// Everything between the back of the vehicle and `viewDistance` ahead that matters for steering,
// read off the world as a player reads it off the screen.
std::vector<Thing> lookAhead(AutoplayBot::RoadBands& bands, const engine::RoadPath& road,
                             const Vehicle& vehicle, float viewDistance,
                             const engine::GameObject& vehicleObject) {
    engine::World& world = vehicleObject.world();
    std::vector<Thing> things;
    const float nearest = vehicle.distance - vehicle.length;
    const float farthest = vehicle.distance + viewDistance;
    const auto keep = [&](Thing::Kind kind, const engine::GameObject& object, bool triggersOnly,
                          const Gate* gate = nullptr, bool unavoidable = false) {
        const std::optional<RoadBand> band = bandOf(bands, road, object, triggersOnly);
        if (!band || band->end < nearest || band->start > farthest) return;
        things.push_back(Thing{kind, *band, gate, unavoidable});
    };
    // The world's index of live components: what a walk of the whole scene would find, for
    // the cost of their number.
    for (const Gate* gate : world.components<Gate>())
        keep(Thing::Kind::Gate, gate->gameObject(), true, gate);
    for (const PowerupTruck* truck : world.components<PowerupTruck>())
        if (truck->transform().parent() != &vehicleObject.transform())
            keep(Thing::Kind::Truck, truck->gameObject(), true);
    for (const Coin* coin : world.components<Coin>())
        keep(Thing::Kind::Coin, coin->gameObject(), true);
    for (const engine::Collider* collider : world.components<engine::Collider>()) {
        if (!collider->gameObject().compareTag("Obstacle")) continue;
        const std::optional<engine::WorldBox> box = collider->worldBounds();
        if (!box) continue;
        const RoadBand band = bands.of(road, *collider, *box);
        if (band.end < nearest || band.start > farthest) continue;
        things.push_back(Thing{Thing::Kind::Obstacle, band});
    }
    for (const Enemy* enemy : world.components<Enemy>()) {
        if (enemy->isBoss) continue;
        // A living one comes at the vehicle wherever it goes and strikes at it where it
        // stands: swerving only swings more bombs into it (and into its body once it falls),
        // so the way to meet enemies is to hold the line.
        if (enemy->state != Enemy::State::DEAD && enemy->health > 0.0f)
            keep(Thing::Kind::Enemy, enemy->gameObject(), false, nullptr, true);
    }
    std::sort(things.begin(), things.end(),
              [](const Thing& a, const Thing& b) { return a.band.start < b.band.start; });
    return things;
}

// How many displayed bombs would touch `band` with the vehicle at `lane`.
int32_t bombsTouching(const Vehicle& vehicle, float lane, const RoadBand& band) {
    const float low = band.left - vehicle.bombRadius - lane;
    const float high = band.right + vehicle.bombRadius - lane;
    const auto first =
        std::lower_bound(vehicle.bombOffsets.begin(), vehicle.bombOffsets.end(), low);
    const auto last = std::upper_bound(first, vehicle.bombOffsets.end(), high);
    return int32_t(last - first);
}

int32_t touchesAt(const Vehicle& vehicle, float lane, const Thing& thing) {
    switch (thing.kind) {
        case Thing::Kind::Gate:
        case Thing::Kind::Truck:
            // The vehicle's own trigger meets these.
            return lane + vehicle.halfWidth > thing.band.left &&
                   lane - vehicle.halfWidth < thing.band.right;
        case Thing::Kind::Enemy:
            if (thing.unavoidable) return 1;
            return bombsTouching(vehicle, lane, thing.band);
        case Thing::Kind::Coin:
            return bombsTouching(vehicle, lane, thing.band) > 0;
        case Thing::Kind::Obstacle:
            return bombsTouching(vehicle, lane, thing.band);
    }
    return 0;
}

// The rows of things ahead, each with its choices: every lane is tried, and neighbouring lanes
// with the same result make one stretch, aimed at its middle (the safest place) or as near it
// as the vehicle's way allows.
std::vector<Row> rowsOf(const std::vector<Thing>& things, const Vehicle& vehicle, float range) {
    std::vector<Row> rows;
    for (const Thing& thing : things) {
        if (rows.empty() || thing.band.start > rows.back().start + kRowDepth)
            rows.push_back(Row{thing.band.start, thing.band.end, {}, {}});
        rows.back().things.push_back(thing);
        rows.back().end = std::max(rows.back().end, thing.band.end);
    }
    const int lanes = int(std::round(2.0f * range / kLaneStep)) + 1;
    for (Row& row : rows) {
        struct Stretch {
            float from, to;
            std::vector<int32_t> touches;
        };
        std::vector<Stretch> stretches;
        for (int i = 0; i < lanes; ++i) {
            const float lane = -range + float(i) * kLaneStep;
            std::vector<int32_t> touches;
            for (const Thing& thing : row.things)
                touches.push_back(touchesAt(vehicle, lane, thing));
            if (!stretches.empty() && stretches.back().touches == touches)
                stretches.back().to = lane;
            else
                stretches.push_back(Stretch{lane, lane, std::move(touches)});
        }
        for (const Stretch& stretch : stretches)
            row.options.push_back(Option{(stretch.from + stretch.to) * 0.5f,
                                         (stretch.to - stretch.from) * 0.5f, stretch.touches});
    }
    return rows;
}

// What passing `row` by `option` does to `before`.
Outcome pass(const Row& row, const Option& option, const Vehicle& vehicle, Outcome before) {
    Outcome after = before;
    // Every bomb that touches something goes off; a grown stack loses its share of them.
    const float displayed = float(std::max<size_t>(vehicle.bombOffsets.size(), 1));
    const auto share = [&](int32_t touches, int32_t bombs) {
        return int32_t(std::ceil(float(touches) / displayed * float(std::min(bombs, 400))));
    };
    for (size_t i = 0; i < row.things.size(); ++i) {
        const int32_t touches = option.touches[i];
        if (touches == 0) continue;
        const Thing& thing = row.things[i];
        switch (thing.kind) {
            case Thing::Kind::Gate:
                after.bombs = std::max(thing.gate->getNewValue(after.bombs), 1);
                break;
            case Thing::Kind::Truck:
                after.hasTruck = true;
                break;
            case Thing::Kind::Obstacle:
                after.bombs = std::max(after.bombs - share(touches, after.bombs), 0);
                break;
            case Thing::Kind::Enemy:
                if (after.bombs == 0) break;
                // One coming at the vehicle costs a few bombs whatever it does.
                after.bombs =
                    std::max(after.bombs - (thing.unavoidable ? kBombsAnEnemyTakes
                                                              : share(touches, after.bombs)),
                             0);
                after.coins += kCoinPerHit;
                break;
            case Thing::Kind::Coin:
                if (after.bombs > 0) after.coins += kCoinPickup;
                break;
        }
    }
    return after;
}

// How much a player would like to arrive with `outcome`: enough bombs for the boss first, then
// coins, then any bombs more (they throw the boss further onto the bridge).
float worth(const Outcome& outcome, int32_t bombsNeeded) {
    const float needed = float(std::min(outcome.bombs, bombsNeeded));
    const float spare = float(std::max(outcome.bombs - bombsNeeded, 0));
    return 20.0f * needed + 2.0f * spare + float(outcome.coins) + (outcome.hasTruck ? 30.0f : 0.0f);
}

// One way through the rows so far: where it leaves the vehicle and what it leads to.
struct Plan {
    float lane = 0.0f;
    float firstLane = 0.0f;  // where to steer now
    float low = -INFINITY;   // how far the rows being passed let the vehicle move now
    float high = INFINITY;
    float effort = 0.0f;     // swerving, in world units
    float offCentre = 0.0f;  // from the middle of the road where the enemies are met
    Outcome outcome;
};

// How many ways through are followed from row to row; the rest are given up as the worse ones.
constexpr size_t kWaysFollowed = 16;

// Where to steer now for the best way through `rows` from `lane`, dragging at `dragSpeed`. Rows
// starting before `roadFree` are being passed: the vehicle keeps within the stretch it takes
// through them and moves as far towards its aim for the next row as they allow. Each choice is
// aimed at the point of its stretch nearest to where the vehicle is, `margin` inside its edges,
// and a point that cannot be reached before its row starts is not a choice (unless none can be).
float steeringAim(const std::vector<Row>& rows, const Vehicle& vehicle, float lane, float roadFree,
                  float dragSpeed, float margin, const Outcome& now, int32_t bombsNeeded) {
    const auto score = [&](const Plan& plan) {
        // A needless swerve is not worth making.
        return worth(plan.outcome, bombsNeeded) - 0.05f * plan.effort - 20.0f * plan.offCentre;
    };
    size_t nextRow = 0;
    while (nextRow < rows.size() && rows[nextRow].start <= roadFree)
        ++nextRow;
    std::optional<size_t> firstEnemy, lastEnemy;
    for (size_t index = 0; index < rows.size(); ++index)
        for (const Thing& thing : rows[index].things)
            if (thing.kind == Thing::Kind::Enemy) {
                if (!firstEnemy) firstEnemy = index;
                lastEnemy = index;
            }
    std::vector<Plan> ways{Plan{lane, lane, -INFINITY, INFINITY, 0.0f, 0.0f, now}};
    for (size_t index = 0; index < rows.size(); ++index) {
        const Row& row = rows[index];
        // Enemies are met holding the line, in the middle of the road where they come at the
        // vehicle head-on: after the first one in sight, every row up to the last is taken like
        // a row being passed.
        const bool passing =
            index < nextRow || (firstEnemy && index > *firstEnemy && index <= *lastEnemy);
        const bool meetingEnemies = firstEnemy && index == *firstEnemy;
        // Steering for a row can start as soon as the one before it is entered: within that
        // one's stretch, the vehicle is free to move.
        const float before = std::max(index == 0 ? roadFree : rows[index - 1].start, roadFree);
        const float reachable =
            std::max(row.start - before, 0.0f) / std::max(vehicle.speed, 0.1f) * dragSpeed;
        // Out of something being hit, a player gets away as fast as the finger goes.
        const float escape =
            std::max(row.end - roadFree, 0.0f) / std::max(vehicle.speed, 0.1f) * dragSpeed;
        std::vector<Plan> next;
        for (const Plan& way : ways) {
            std::optional<Plan> nearest;
            bool reached = false;
            bool beingHit = false;
            for (const Option& option : row.options)
                if (std::abs(way.lane - option.lane) <= option.room + 1e-3f)
                    for (size_t i = 0; i < row.things.size(); ++i)
                        beingHit |=
                            option.touches[i] > 0 && row.things[i].kind == Thing::Kind::Obstacle;
            for (const Option& option : row.options) {
                const float slack = std::max(option.room - margin, 0.0f);
                const float aim = std::clamp(way.lane, option.lane - slack, option.lane + slack);
                const float move = std::abs(aim - way.lane);
                // A row being passed is passed in the stretch the vehicle is in.
                const bool inside = std::abs(way.lane - option.lane) <= option.room + 1e-3f;
                Plan taken = way;
                taken.lane = aim;
                taken.effort += move;
                if (meetingEnemies) taken.offCentre = std::abs(aim);
                taken.outcome = pass(row, option, vehicle, way.outcome);
                if (passing) {
                    taken.low = std::max(way.low, option.lane - slack);
                    taken.high = std::min(way.high, option.lane + slack);
                    taken.firstLane = aim;
                } else if (index == nextRow) {
                    taken.firstLane = taken.low <= taken.high
                                          ? std::clamp(aim, taken.low, taken.high)
                                          : way.firstLane;
                }
                if (passing ? inside || (beingHit && move <= escape) : move <= reachable) {
                    next.push_back(taken);
                    reached = true;
                } else if (!nearest || move < std::abs(nearest->lane - way.lane)) {
                    nearest = taken;
                }
            }
            if (!reached && nearest) next.push_back(*nearest);
        }
        std::sort(next.begin(), next.end(),
                  [&](const Plan& a, const Plan& b) { return score(a) > score(b); });
        if (next.size() > kWaysFollowed) next.resize(kWaysFollowed);
        ways = std::move(next);
    }
    return ways.empty() ? lane : ways.front().firstLane;
}

float lerp(float from, float to, float t) {
    return from + (to - from) * t;
}

}  // namespace

std::string AutoplayResult::toJson() const {
    const nlohmann::json line = {{"level", level},
                                 {"theme", theme},
                                 {"levelId", levelId},
                                 {"finished", finished},
                                 {"won", won},
                                 {"coins", coins},
                                 {"bombsAtBoss", bombsAtBoss},
                                 {"bossHealth", bossHealth},
                                 {"seconds", seconds}};
    return line.dump();
}

std::optional<AutoplayResult> AutoplayResult::fromJson(const std::string& text,
                                                       std::string& error) {
    const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
    if (!line.is_object()) {
        error = "not a JSON object: " + text;
        return std::nullopt;
    }
    AutoplayResult result;
    const auto read = [&](const char* key, auto& out) {
        const auto it = line.find(key);
        using Out = std::decay_t<decltype(out)>;
        const bool fits =
            it != line.end() &&
            ((std::is_same_v<Out, bool> && it->is_boolean()) ||
             (std::is_same_v<Out, std::string> && it->is_string()) ||
             (std::is_arithmetic_v<Out> && !std::is_same_v<Out, bool> && it->is_number()));
        if (!fits) {
            if (error.empty()) error = fmt::format("\"{}\" missing or of the wrong type", key);
            return;
        }
        out = it->template get<Out>();
    };
    error.clear();
    read("level", result.level);
    read("theme", result.theme);
    read("levelId", result.levelId);
    read("finished", result.finished);
    read("won", result.won);
    read("coins", result.coins);
    read("bombsAtBoss", result.bombsAtBoss);
    read("bossHealth", result.bossHealth);
    read("seconds", result.seconds);
    if (!error.empty()) return std::nullopt;
    return result;
}

AutoplayBot::AutoplayBot(float skill, uint64_t seed, float quitAfterFinishSeconds)
    : skill_(std::clamp(skill, 0.0f, 1.0f)),
      random_(seed),
      quitAfterFinishSeconds_(quitAfterFinishSeconds),
      // A player's faults fall away fast as the skill rises, then slowly.
      reactionSeconds_(0.12f + 0.8f * std::pow(1.0f - skill_, 1.5f)),
      aimSpread_(0.08f + 1.5f * std::pow(1.0f - skill_, 1.5f)),
      dragSpeed_(lerp(12.0f, 45.0f, skill_)),
      viewDistance_(lerp(12.0f, 32.0f, skill_)),
      misreadChance_(0.5f * (1.0f - skill_) * (1.0f - skill_)),
      roadBands_(std::make_unique<RoadBands>()) {}

AutoplayBot::~AutoplayBot() = default;

void AutoplayBot::moveHand(bool down, float x) {
    hand_ = Hand{down, std::clamp(x, 0.0f, 1.0f)};
    engine::Input& input = engine_->get<engine::Input>();
    input.applyPointer(down, engine::Vec2(hand_.x, 1.0f - kFingerHeight) * input.screenSize());
}

void AutoplayBot::drive(engine::Engine& engine, double time) {
    engine_ = &engine;
    const GameManager* manager = GameManager::instance.get();
    if (manager) {
        switch (manager->state) {
            case GameManager::State::STARTWAIT:
                startLevel();
                break;
            case GameManager::State::PLAY:
                if (playStartTime_ < 0.0) playStartTime_ = engine_->time().time;
                steer(time);
                break;
            case GameManager::State::BOSS_FIGHT:
            case GameManager::State::FINISH:
                // Nothing to steer once the vehicle has stopped.
                if (hand_.down) moveHand(false, hand_.x);
                break;
        }
        observeOutcome();
    }
    lastFrameTime_ = time;
}

void AutoplayBot::startLevel() {
    // Hold the finger on the scene until the throw starts play; the press is where drags count
    // from.
    if (hand_.down) return;
    const Player* player = GameManager::CurrentPlayer();
    pressOffset_ = player ? player->offsetX() : 0.0f;
    moveHand(true, 0.5f);
}

float AutoplayBot::chooseLane(float currentOffset) {
    GameManager* manager = GameManager::instance.get();
    Level* level = manager ? manager->GetCurrentLevel() : nullptr;
    const Player* player = GameManager::CurrentPlayer();
    const engine::RoadPath* road = level ? level->roadSpline.get() : nullptr;
    const engine::PathFollower* follower =
        player ? player->gameObject().getComponent<engine::PathFollower>() : nullptr;
    const InputHandler* handler = nullptr;
    for (const InputHandler* found : engine_->world().components<InputHandler>())
        handler = found;
    if (!road || !follower || !handler) return currentOffset;

    Vehicle vehicle;
    vehicle.distance = follower->distance;
    vehicle.offset = currentOffset;
    vehicle.speed = player->speed;
    vehicle.bombs = player->bombValue;
    const engine::PathPose pose = road->evaluate(vehicle.distance);
    float reachBack = 1.0f;
    for (const engine::Ref<engine::GameObject>& bomb : player->bombs()) {
        if (!bomb) continue;
        const engine::Vec3 apart = bomb->transform().position() - player->transform().position();
        vehicle.bombOffsets.push_back(glm::dot(apart, pose.right));
        reachBack = std::max(reachBack, std::abs(glm::dot(apart, pose.tangent)));
        if (const auto* body = bomb->getComponent<engine::Collider>())
            if (const auto box = body->worldBounds())
                vehicle.bombRadius = (box->max.x - box->min.x) * 0.5f;
    }
    std::sort(vehicle.bombOffsets.begin(), vehicle.bombOffsets.end());
    vehicle.length = reachBack + vehicle.bombRadius;
    if (const auto band = bandOf(*roadBands_, *road, player->gameObject(), true))
        vehicle.halfWidth = (band->right - band->left) * 0.5f;
    for (const PowerupTruck* truck : engine_->world().components<PowerupTruck>())
        vehicle.hasTruck |= truck->transform().parent() == &player->transform();

    int32_t bossHealth = 0;
    for (const engine::Ref<Enemy>& enemy : manager->enemyList)
        if (enemy && enemy->isBoss) bossHealth += int32_t(std::ceil(enemy->health));
    // Some throws miss and bombs on the stack are lost on the way: a player wants some to spare.
    const int32_t bombsNeeded = bossHealth + bossHealth / 4 + 3;

    std::vector<Thing> things =
        lookAhead(*roadBands_, *road, vehicle, viewDistance_, player->gameObject());
    // Once the front of the vehicle is into a row its choice is made, and so it is for the rows
    // it reaches before what is decided now is acted on.
    const float front = vehicle.distance + vehicle.halfWidth + vehicle.speed * reactionSeconds_;
    std::vector<Row> rows = rowsOf(things, vehicle, handler->steeringRange());
    const float tail = vehicle.distance - vehicle.length + vehicle.speed * reactionSeconds_;
    rows.erase(
        std::remove_if(rows.begin(), rows.end(), [&](const Row& row) { return row.end < tail; }),
        rows.end());
    if (rows.empty()) return targetLane_;
    // Now and then a gate pair is misread: the bot goes for a gate of it picked at random and
    // keeps to that choice until the pair is passed.
    const auto firstGate = std::find_if(rows.front().things.begin(), rows.front().things.end(),
                                        [](const Thing& t) { return t.gate != nullptr; });
    if (firstGate != rows.front().things.end()) {
        const Gate* pair = firstGate->gate;
        auto judged = std::find_if(gateReadings_.begin(), gateReadings_.end(),
                                   [&](const auto& reading) { return reading.first == pair; });
        if (judged == gateReadings_.end()) {
            std::optional<float> misread;
            if (random_.value() < misreadChance_) {
                std::vector<float> gateLanes;
                for (const Option& option : rows.front().options)
                    for (size_t i = 0; i < option.touches.size(); ++i)
                        if (option.touches[i] > 0 && rows.front().things[i].gate)
                            gateLanes.push_back(option.lane);
                if (!gateLanes.empty())
                    misread = gateLanes[size_t(random_.range(0, int32_t(gateLanes.size())))];
            }
            judged = gateReadings_.insert(gateReadings_.end(), {pair, misread});
        }
        if (judged->second) return *judged->second;
    }
    const Outcome now{vehicle.bombs, 0, vehicle.hasTruck};
    // Aim well inside a stretch: the finger is only so exact.
    const float margin = 0.25f + 1.5f * aimSpread_;
    return steeringAim(rows, vehicle, currentOffset, front, dragSpeed_, margin, now, bombsNeeded);
}

void AutoplayBot::steer(double time) {
    const Player* player = GameManager::CurrentPlayer();
    const InputHandler* handler = nullptr;
    for (const InputHandler* found : engine_->world().components<InputHandler>())
        handler = found;
    if (!player || !handler) return;
    if (!hand_.down) {
        pressOffset_ = player->offsetX();
        moveHand(true, 0.5f);
        return;
    }
    if (time >= nextLookTime_) {
        // Looks come at about the reaction time, a little irregularly.
        nextLookTime_ = time + reactionSeconds_ * random_.range(0.7f, 1.3f);
        const float lane = chooseLane(player->offsetX());
        // Staying where it is means keeping the finger still, not aiming anew.
        if (std::abs(lane - player->offsetX()) > 0.05f)
            decisions_.emplace_back(time + reactionSeconds_, lane);
    }
    for (; !decisions_.empty() && time >= decisions_.front().first; decisions_.pop_front()) {
        if (std::abs(decisions_.front().second - targetLane_) > 0.01f) {
            targetLane_ = decisions_.front().second;
            // Each new aim is off by a little; the same aim stays off the same way.
            const float u = std::max(random_.value(), 1e-6f);
            const float v = random_.value();
            aimError_ = aimSpread_ * std::sqrt(-2.0f * std::log(u)) * std::cos(6.2831853f * v);
            if (const auto* follower = player->gameObject().getComponent<engine::PathFollower>())
                engine::logf("autoplay: at {:.1f} along the road, {} bombs, steering for {:.2f}",
                             follower->distance, player->bombValue, targetLane_ + aimError_);
        }
    }
    const float range = handler->steeringRange();
    const float wanted = std::clamp(targetLane_ + aimError_, -range, range);
    const float wantedX = 0.5f + (wanted - pressOffset_) / handler->offsetPerScreenWidth();
    const float step =
        dragSpeed_ / handler->offsetPerScreenWidth() * float(std::max(time - lastFrameTime_, 0.0));
    moveHand(true, hand_.x + std::clamp(wantedX - hand_.x, -step, step));
}

void AutoplayBot::observeOutcome() {
    GameManager* manager = GameManager::instance.get();
    const Player* player = manager->player.get();
    if (const Level* level = manager->GetCurrentLevel(); level && result_.level.empty()) {
        result_.level = level->gameObject().name();
        result_.theme = level->ThemeId;
        result_.levelId = level->LevelId;
    }
    if (manager->state == GameManager::State::BOSS_FIGHT && !bossFightSeen_) {
        bossFightSeen_ = true;
        result_.bombsAtBoss = player ? player->bombValue : 0;
        result_.bossHealth = 0;
        for (const engine::Ref<Enemy>& enemy : manager->enemyList)
            if (enemy && enemy->isBoss)
                result_.bossHealth += int32_t(std::lround(enemy->originalHealthValue()));
    }
    if (manager->state != GameManager::State::FINISH) return;
    const double now = engine_->time().time;
    if (!result_.finished) {
        result_.finished = true;
        result_.won = manager->isPlayerWin;
        result_.coins = manager->awardedCoins();
        result_.seconds = playStartTime_ >= 0.0 ? now - playStartTime_ : 0.0;
        finishTime_ = now;
        engine::logf("autoplay: {}", result_.toJson());
    }
    if (quitAfterFinishSeconds_ >= 0.0f && now - finishTime_ >= quitAfterFinishSeconds_)
        engine_->requestQuit();
}
