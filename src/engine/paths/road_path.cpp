/*
 * Turns control points into a smooth road measured by arc length in world units, and moves
 * followers along it. The queries go through table(), which rebuilds a cached list of samples when
 * the object's pose or the points have changed. Each sample ties a travelled distance to a curve
 * parameter and a world position: evaluate goes from distance to pose, and project from a world
 * point back to distance. curveAt reads the cache directly, so the cache must be current and hold
 * at least four controls before it is called. PathFollower keeps a distance, advances it each
 * update and takes its pose from evaluate.
 */
#include "engine/paths/road_path.h"

#include "engine/content/registry.h"
#include "engine/core/engine.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Knot spacing of centripetal Catmull-Rom: the square root of the distance between controls.
// The floor keeps nearly coincident controls from dividing by zero.
float knotStep(const Vec3& a, const Vec3& b) {
    return std::max(std::sqrt(glm::length(b - a)), 1e-4f);
}

// Arc-length samples per segment, from the segment's chord in world units. Clamped before the
// conversion: a chord of controls far apart (or not a number) has no int.
int samplesFor(float chord) {
    const float samples = std::ceil(chord / 0.25f);
    // One sample per quarter unit, within limits: a chord of 10 gives 40, a chord of 1 is raised
    // from 4 to 8, and anything longer than 128 stays at 512.
    if (!(samples > 8.0f)) return 8;
    return samples < 512.0f ? static_cast<int>(samples) : 512;
}
}  // namespace

// Compares each point with the last one kept, so only repeats in a row are dropped; a road that
// returns to its first point keeps both. The content check counts with this too, so it agrees with
// rebuild on what is a road.
std::vector<Vec3> RoadPath::distinctPoints(const std::vector<Vec3>& points) {
    std::vector<Vec3> distinct;
    for (const Vec3& p : points)
        if (distinct.empty() || glm::length(p - distinct.back()) > 1e-5f) distinct.push_back(p);
    return distinct;
}

const RoadPath::Table& RoadPath::table() const {
    // The points can be edited directly, so they are compared by value with the copy the table was
    // built from.
    if (table_.poseVersion != transform().poseVersion() || table_.builtFrom != points) rebuild();
    return table_;
}

void RoadPath::rebuild() const {
    Table t;
    t.poseVersion = transform().poseVersion();
    t.builtFrom = points;
    t.controls = distinctPoints(points);
    if (t.controls.size() >= 2) {
        const size_t n = t.controls.size();
        // The curve only runs between the inner two of four controls, so each end gets an extra
        // one, mirrored through the end point. Controls at 0 and 10 gain -10 and 20, and the road
        // then reaches both real ends.
        const Vec3 before = 2.0f * t.controls[0] - t.controls[1];
        const Vec3 after = 2.0f * t.controls[n - 1] - t.controls[n - 2];
        t.controls.insert(t.controls.begin(), before);
        t.controls.push_back(after);
        t.knots.push_back(0.0f);
        for (size_t i = 1; i < t.controls.size(); ++i)
            t.knots.push_back(t.knots.back() + knotStep(t.controls[i - 1], t.controls[i]));
    }
    // Stored before sampling, because curveAt reads table_ and not the local table.
    table_ = std::move(t);
    // Fewer than four means fewer than two distinct points. The empty sample list is what length
    // and evaluate test for.
    if (table_.controls.size() < 4) {
        table_.samples.clear();
        return;
    }

    const Transform& placement = transform();
    const int segments = static_cast<int>(table_.controls.size()) - 3;
    float travelled = 0.0f;
    Vec3 previous = placement.transformPoint(table_.controls[1]);
    table_.samples.push_back({0.0f, 0.0f, previous});
    for (int s = 0; s < segments; ++s) {
        const float chord = glm::length(placement.transformPoint(table_.controls[s + 2]) -
                                        placement.transformPoint(table_.controls[s + 1]));
        const int count = samplesFor(chord);
        // Starts at 1, since the sample at the segment's start is already there as the end of the
        // one before.
        for (int i = 1; i <= count; ++i) {
            // The whole part names the segment and the rest the place in it: step 3 of 8 in
            // segment 2 is 2.375.
            const float parameter = float(s) + float(i) / float(count);
            Vec3 local, derivative;
            curveAt(parameter, local, derivative);
            const Vec3 world = placement.transformPoint(local);
            // Measured between world positions, so the object's scale counts towards the road's
            // length.
            travelled += glm::length(world - previous);
            previous = world;
            table_.samples.push_back({travelled, parameter, world});
        }
    }
    constexpr size_t kRunLength = 16;
    // Neighbouring runs share a sample, so the stretch between them belongs to a run. 40 samples
    // make runs 0 to 16, 16 to 32 and 32 to 39.
    for (size_t first = 0; first + 1 < table_.samples.size(); first += kRunLength) {
        Table::Run run;
        run.first = first;
        run.last = std::min(first + kRunLength, table_.samples.size() - 1);
        Vec3 low = table_.samples[first].position, high = low;
        for (size_t i = first; i <= run.last; ++i) {
            low = glm::min(low, table_.samples[i].position);
            high = glm::max(high, table_.samples[i].position);
        }
        // The radius reaches the farthest sample from the box's centre, so the sphere also holds
        // the straight stretches between samples. project relies on that when it skips runs.
        run.centre = (low + high) * 0.5f;
        for (size_t i = first; i <= run.last; ++i)
            run.radius = std::max(run.radius, glm::length(table_.samples[i].position - run.centre));
        table_.runs.push_back(run);
    }
}

void RoadPath::curveAt(float parameter, Vec3& position, Vec3& derivative) const {
    const int segments = static_cast<int>(table_.controls.size()) - 3;
    // The road's very end has a parameter equal to the segment count; it becomes the last segment
    // with a fraction of 1.
    const int s = std::clamp(static_cast<int>(parameter), 0, segments - 1);
    const float fraction = std::clamp(parameter - float(s), 0.0f, 1.0f);
    const Vec3* p = &table_.controls[s];
    const float* k = &table_.knots[s];
    const float t = k[1] + (k[2] - k[1]) * fraction;

    // Barry-Goldman pyramid, differentiated alongside so the tangent is exact.
    auto lerp = [t](const Vec3& a, const Vec3& b, float ta, float tb, Vec3& d) {
        d = (b - a) / (tb - ta);
        return a + (b - a) * ((t - ta) / (tb - ta));
    };
    Vec3 dA1, dA2, dA3;
    const Vec3 a1 = lerp(p[0], p[1], k[0], k[1], dA1);
    const Vec3 a2 = lerp(p[1], p[2], k[1], k[2], dA2);
    const Vec3 a3 = lerp(p[2], p[3], k[2], k[3], dA3);
    auto blend = [t](const Vec3& a, const Vec3& b, const Vec3& da, const Vec3& db, float ta,
                     float tb, Vec3& d) {
        const float w = (t - ta) / (tb - ta);
        // The product rule: the first term comes from the changing weights, the others from the
        // changing points.
        d = (b - a) / (tb - ta) + da * (1.0f - w) + db * w;
        return a * (1.0f - w) + b * w;
    };
    Vec3 dB1, dB2;
    const Vec3 b1 = blend(a1, a2, dA1, dA2, k[0], k[2], dB1);
    const Vec3 b2 = blend(a2, a3, dA2, dA3, k[1], k[3], dB2);
    // The derivative is in local space and per unit of knot value, so its length is not 1;
    // evaluate uses its direction only.
    position = blend(b1, b2, dB1, dB2, k[1], k[2], derivative);
}

float RoadPath::length() const {
    const Table& t = table();
    return t.samples.empty() ? 0.0f : t.samples.back().distance;
}

PathPose RoadPath::evaluate(float distance) const {
    const Table& t = table();
    const Transform& placement = transform();
    PathPose pose;
    const Vec3 upReference = placement.up();
    Vec3 localDirection = kForward;
    if (t.samples.empty()) {
        pose.position = placement.transformPoint(t.controls.empty() ? Vec3(0.0f) : t.controls[0]);
    } else {
        const float d = std::clamp(distance, 0.0f, t.samples.back().distance);
        // Finds the first sample beyond d. The first sample lies at 0 and d is not below that, so
        // there is one before it; at the road's end none is found and the last parameter stands.
        auto next =
            std::upper_bound(t.samples.begin(), t.samples.end(), d,
                             [](float value, const Sample& s) { return value < s.distance; });
        float parameter = t.samples.back().parameter;
        if (next != t.samples.end()) {
            const Sample& a = *(next - 1);
            const Sample& b = *next;
            const float span = b.distance - a.distance;
            const float w = span > 0.0f ? (d - a.distance) / span : 0.0f;
            // Between samples at distances 2.0 and 2.5 with parameters 0.25 and 0.375, a distance
            // of 2.1 gives 0.275. The curve is then evaluated there, so the pose lies on it and
            // not on the chord.
            parameter = a.parameter + (b.parameter - a.parameter) * w;
        }
        Vec3 local;
        curveAt(parameter, local, localDirection);
        pose.position = placement.transformPoint(local);
    }
    // The zero fourth component leaves out the object's translation, as this is a direction.
    const Vec3 worldDirection = Vec3(placement.localToWorld() * Vec4(localDirection, 0.0f));
    if (glm::length(worldDirection) > 1e-6f)
        pose.tangent = glm::normalize(worldDirection);
    else
        pose.tangent = placement.forward();
    Vec3 right = glm::cross(upReference, pose.tangent);
    if (glm::length(right) < 1e-6f) right = placement.right();  // road runs straight up
    pose.right = glm::normalize(right);
    // Worked out again from the other two, so the axes stay at right angles and up tilts with a
    // slope.
    pose.up = glm::cross(pose.tangent, pose.right);
    return pose;
}

float RoadPath::project(const Vec3& worldPoint) const {
    const Table& t = table();
    // No point of a run is nearer than its sphere, and the nearest point of all is no farther
    // than the far side of the nearest sphere. The runs are scanned in order, passing over those
    // that stay beyond that or beyond the nearest point found so far, so of equally near points
    // the first is kept, as a scan of every sample keeps it. A little slack for rounding: only
    // runs that could not hold the nearest point are passed over.
    const auto withSlack = [](float squared) { return squared * 1.0001f + 1e-6f; };
    float reach = INFINITY;
    for (const Table::Run& run : t.runs)
        reach = std::min(reach, glm::length(worldPoint - run.centre) + run.radius);
    const float reachSquared = withSlack(reach * reach);
    float best = 0.0f;
    float bestSquared = INFINITY;
    for (const Table::Run& run : t.runs) {
        // Zero when the point is inside the sphere, so such a run is scanned.
        const float outside = std::max(glm::length(worldPoint - run.centre) - run.radius, 0.0f);
        if (outside * outside > std::min(reachSquared, withSlack(bestSquared))) continue;
        for (size_t i = run.first + 1; i <= run.last; ++i) {
            const Sample& a = t.samples[i - 1];
            const Sample& b = t.samples[i];
            const Vec3 ab = b.position - a.position;
            const float abSquared = glm::dot(ab, ab);
            const float w =
                abSquared > 0.0f
                    ? std::clamp(glm::dot(worldPoint - a.position, ab) / abSquared, 0.0f, 1.0f)
                    : 0.0f;
            const Vec3 closest = a.position + ab * w;
            const float squared = glm::dot(worldPoint - closest, worldPoint - closest);
            if (squared < bestSquared) {
                bestSquared = squared;
                // Measured along the chord, as the samples' distances are. Without samples there
                // are no runs, and the result stays 0.
                best = a.distance + (b.distance - a.distance) * w;
            }
        }
    }
    return best;
}

// False without a path; true at once on a road of no length.
bool PathFollower::atEnd() const {
    const RoadPath* road = path.get();
    return road && distance >= road->length();
}

void PathFollower::applyPose() {
    const RoadPath* road = path.get();
    if (!road) return;
    // The clamped value is stored, so overshoot is dropped: on a road of 100, a distance of 102.5
    // becomes 100, and atEnd then holds.
    distance = std::clamp(distance, 0.0f, road->length());
    const PathPose pose = road->evaluate(distance);
    transform().setPositionAndRotation(
        pose.position + pose.right * motionOffset.x + pose.up * motionOffset.y,
        glm::quatLookAtLH(pose.tangent, pose.up));
}

void PathFollower::update() {
    if (!follow || !path) return;
    distance += followSpeed * time().deltaTime;
    applyPose();
}

namespace {
bool checkRoadPath(const RoadPath& road, std::string& error) {
    const size_t distinct = RoadPath::distinctPoints(road.points).size();
    if (distinct >= 2) return true;
    error = fmt::format("a road needs at least 2 distinct points, got {}", distinct);
    return false;
}
}  // namespace

ENGINE_REGISTER_COMPONENT(RoadPath) {
    type.field("points", &RoadPath::points).check(checkRoadPath);
}

ENGINE_REGISTER_COMPONENT(PathFollower) {
    type.field("path", &PathFollower::path)
        .field("followSpeed", &PathFollower::followSpeed, kSpeedRange)
        .field("distance", &PathFollower::distance)
        .field("motionOffset", &PathFollower::motionOffset)
        .field("follow", &PathFollower::follow);
}

}  // namespace engine
