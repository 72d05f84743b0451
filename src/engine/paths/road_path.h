#pragma once

#include "engine/core/component.h"

#include <vector>

namespace engine {

// A point on a road path in world space, with the road's local frame there.
struct PathPose {
    Vec3 position{0.0f};
    Vec3 tangent = kForward;  // unit, direction of travel
    Vec3 right = kRight;      // unit, across the road
    Vec3 up = kUp;            // unit, the road's up (the path object's up, squared to the tangent)
};

// A smooth curve through control points given in this object's local space (centripetal
// Catmull-Rom, so tight bends neither overshoot nor loop). Distances are world units along the
// curve as placed by the transform.
class RoadPath : public Component {
    ENGINE_COMPONENT(RoadPath)
  public:
    std::vector<Vec3> points;  // at least 2 distinct ones, or the curve is empty

    // `points` without those that repeat the one before.
    static std::vector<Vec3> distinctPoints(const std::vector<Vec3>& points);

    float length() const;
    // Pose at `distance` along the curve, clamped to [0, length()].
    PathPose evaluate(float distance) const;
    // Distance along the curve of the curve point closest to `worldPoint`.
    float project(const Vec3& worldPoint) const;

  private:
    // Tests hold project() against a scan of every sample.
    friend struct RoadPathProbe;

    struct Sample {
        float distance;   // world units from the start
        float parameter;  // segment index + fraction within it
        Vec3 position;    // world
    };
    // Rebuilt when the points or the world placement change; a copy starts empty, because a
    // copied object is placed elsewhere.
    struct Table {
        Table() = default;
        Table(const Table&) {}
        Table& operator=(const Table&) { return *this = Table(); }
        Table& operator=(Table&&) = default;
        uint64_t poseVersion = 0;
        std::vector<Vec3> builtFrom;
        std::vector<Vec3> controls;  // distinct points, with one mirrored point at each end
        std::vector<float> knots;    // centripetal parameter of each control
        std::vector<Sample> samples;
        // Runs of consecutive samples with a sphere holding them, so that a projection passes
        // over the runs too far away to hold the nearest point.
        struct Run {
            size_t first = 0;  // samples [first, last], the last shared with the next run
            size_t last = 0;
            Vec3 centre{0.0f};
            float radius = 0.0f;
        };
        std::vector<Run> runs;
    };

    const Table& table() const;
    void rebuild() const;
    // Local-space position and derivative of the curve at a global parameter.
    void curveAt(float parameter, Vec3& position, Vec3& derivative) const;

    mutable Table table_;
};

// Moves its object along a road path at a follow speed, offset sideways (x, along the road's
// right) and up (y), facing along the road. Stops at the end of the path.
class PathFollower : public Component {
    ENGINE_COMPONENT(PathFollower)
  public:
    Ref<RoadPath> path;
    float followSpeed = 0.0f;  // world units per second along the path; 0 holds the object still
    float distance = 0.0f;     // where the object is along the path
    Vec2 motionOffset{0.0f};
    bool follow = true;  // off: the follower leaves its object alone

    // True once the follower stands at the last point of its path.
    bool atEnd() const;
    // Places the object at `distance` with the motion offset (update() does this every frame).
    void applyPose();

    void update() override;
};

}  // namespace engine
