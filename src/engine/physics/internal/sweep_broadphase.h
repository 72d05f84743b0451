#pragma once

// Sweep and prune whose bounds updates are applied together once per pass, so that objects
// moving together keep their order along the axes.

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <vector>

namespace engine::physics_detail {

// Bullet moves an object's bounds one object at a time: when many objects move the same way
// (a stack riding a vehicle), each one's endpoints are sorted past those of neighbours that have
// not moved yet, and the pass costs about the square of their number. Gathered into a batch,
// the endpoints are moved one by one in the order of their motion (the front-most first when
// moving up an axis, the rear-most first when moving down), so a group moving together passes
// only the endpoints of what it really overtakes. Every single move keeps the pair cache equal
// to the overlapping bounds, as Bullet's own update does, so the pairs after a batch are the
// ones Bullet would find.
class BatchedSweepBroadphase : public bt32BitAxisSweep3 {
  public:
    BatchedSweepBroadphase(const btVector3& worldMin, const btVector3& worldMax,
                           unsigned int maxHandles);

    // Between these two, bounds given to setAabb are kept and applied together at the end.
    void beginBatch() { batching_ = true; }
    void applyBatch(btDispatcher* dispatcher);

    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher* dispatcher) override;

  private:
    struct Pending {
        Handle* handle;
        btVector3 aabbMin, aabbMax;
    };
    // Quantized bounds a handle of the batch moves to, by handle index.
    struct Target {
        uint64_t batch = 0;  // the batch it belongs to
        unsigned int min[3], max[3];
    };
    // An edge that moves down, met again after the upward moves have shifted it.
    struct DownwardEdge {
        Handle* handle;
        bool isMax;
    };
    void moveEdges(int axis, btDispatcher* dispatcher);

    bool batching_ = false;
    uint64_t batch_ = 1;            // targets of batch 0 are unset
    std::vector<Pending> pending_;  // every bounds given, moved or not
    std::vector<Handle*> moved_;    // those whose edges move
    std::vector<Target> targets_;
    std::vector<DownwardEdge> downward_;
};

}  // namespace engine::physics_detail
