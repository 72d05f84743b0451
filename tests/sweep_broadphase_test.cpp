// The batched sweep and prune against Bullet's own: the same bounds moves, given one by one to
// Bullet's and as one batch per pass to ours, must leave the same overlapping pairs and bounds.

#include "engine/physics/internal/sweep_broadphase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace {

using engine::physics_detail::BatchedSweepBroadphase;

constexpr float kExtent = 1000.0f;
constexpr int kBoxes = 240;

struct Box {
    btVector3 min, max;
};

// Proxies of `boxes` in `broadphase`, client objects numbered from 1.
std::vector<btBroadphaseProxy*> addBoxes(btBroadphaseInterface& broadphase,
                                         const std::vector<Box>& boxes, btDispatcher& dispatcher) {
    std::vector<btBroadphaseProxy*> proxies;
    for (size_t i = 0; i < boxes.size(); ++i)
        proxies.push_back(broadphase.createProxy(boxes[i].min, boxes[i].max, SPHERE_SHAPE_PROXYTYPE,
                                                 reinterpret_cast<void*>(i + 1), 1, -1,
                                                 &dispatcher));
    return proxies;
}

std::vector<std::pair<size_t, size_t>> pairsOf(btBroadphaseInterface& broadphase) {
    std::vector<std::pair<size_t, size_t>> out;
    btBroadphasePairArray& pairs = broadphase.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        const auto a = reinterpret_cast<size_t>(pairs[i].m_pProxy0->m_clientObject);
        const auto b = reinterpret_cast<size_t>(pairs[i].m_pProxy1->m_clientObject);
        out.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Pairs of boxes overlapping on every axis, worked out by hand.
size_t overlapsOf(const std::vector<Box>& boxes) {
    size_t count = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            bool overlap = true;
            for (int axis = 0; axis < 3; ++axis)
                overlap = overlap && boxes[i].min[axis] <= boxes[j].max[axis] &&
                          boxes[j].min[axis] <= boxes[i].max[axis];
            count += overlap;
        }
    return count;
}

TEST(SweepBroadphaseTest, BatchedMovesLeaveThePairsOfBulletsOwnUpdate) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    const btVector3 low(-kExtent, -kExtent, -kExtent), high(kExtent, kExtent, kExtent);
    bt32BitAxisSweep3 reference(low, high, 1024);
    BatchedSweepBroadphase batched(low, high, 1024);

    // The first half a dense stack of equal boxes (every one overlaps many others), the rest
    // scattered boxes of many sizes.
    std::mt19937 random(7);
    auto uniform = [&](float a, float b) {
        return std::uniform_real_distribution<float>(a, b)(random);
    };
    std::vector<Box> boxes;
    for (int i = 0; i < kBoxes; ++i) {
        const btVector3 centre =
            i < kBoxes / 2 ? btVector3(uniform(-1, 1), uniform(0, 2), uniform(-1, 1))
                           : btVector3(uniform(-20, 20), uniform(-5, 5), uniform(-20, 20));
        const btVector3 half =
            i < kBoxes / 2 ? btVector3(0.42f, 0.42f, 0.42f)
                           : btVector3(uniform(0.1f, 3), uniform(0.1f, 3), uniform(0.1f, 3));
        boxes.push_back({centre - half, centre + half});
    }
    const auto referenceProxies = addBoxes(reference, boxes, dispatcher);
    const auto batchedProxies = addBoxes(batched, boxes, dispatcher);
    ASSERT_EQ(pairsOf(batched), pairsOf(reference));

    for (int pass = 0; pass < 60; ++pass) {
        SCOPED_TRACE(pass);
        // The stack rides on, turning now and then; a few of its boxes jitter; scattered boxes
        // jump, grow or shrink, move against the stack or stay (given their old bounds again).
        const btVector3 ride(pass % 20 < 10 ? 0.1f : -0.05f, 0.0f, pass % 7 < 4 ? 0.1f : -0.1f);
        for (int i = 0; i < kBoxes; ++i) {
            Box& box = boxes[size_t(i)];
            if (i < kBoxes / 2) {
                btVector3 move = ride;
                if (i % 9 == 0) move += btVector3(uniform(-0.2f, 0.2f), uniform(-0.2f, 0.2f), 0);
                box.min += move;
                box.max += move;
            } else if (i % 3 == 0) {
                const btVector3 jump(uniform(-3, 3), uniform(-3, 3), uniform(-3, 3));
                box.min += jump;
                box.max += jump;
            } else if (i % 3 == 1) {
                const btVector3 grow(uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f),
                                     uniform(-0.5f, 0.5f));
                const btVector3 centre = (box.min + box.max) * 0.5f;
                box.min.setMin(centre - btVector3(0.05f, 0.05f, 0.05f));
                box.min -= grow;
                box.max += grow;
                box.max.setMax(box.min + btVector3(0.1f, 0.1f, 0.1f));
            }
        }
        batched.beginBatch();
        for (int i = 0; i < kBoxes; ++i) {
            reference.setAabb(referenceProxies[size_t(i)], boxes[size_t(i)].min,
                              boxes[size_t(i)].max, &dispatcher);
            batched.setAabb(batchedProxies[size_t(i)], boxes[size_t(i)].min, boxes[size_t(i)].max,
                            &dispatcher);
        }
        batched.applyBatch(&dispatcher);

        const auto pairs = pairsOf(batched);
        ASSERT_EQ(pairs, pairsOf(reference));
        // Quantized bounds are a little larger than the exact ones, never smaller.
        EXPECT_GE(pairs.size(), overlapsOf(boxes));
        for (int i = 0; i < kBoxes; ++i) {
            btVector3 referenceMin, referenceMax, batchedMin, batchedMax;
            reference.getAabb(referenceProxies[size_t(i)], referenceMin, referenceMax);
            batched.getAabb(batchedProxies[size_t(i)], batchedMin, batchedMax);
            ASSERT_EQ(batchedMin, referenceMin) << i;
            ASSERT_EQ(batchedMax, referenceMax) << i;
        }
    }
    // Queries of a region (answered from the bounds tree beside the sweep) find the same.
    struct Collect : btBroadphaseAabbCallback {
        std::vector<size_t> found;
        bool process(const btBroadphaseProxy* proxy) override {
            found.push_back(reinterpret_cast<size_t>(proxy->m_clientObject));
            return true;
        }
    };
    Collect referenceFound, batchedFound;
    const btVector3 regionMin(-5, -5, -5), regionMax(5, 5, 5);
    reference.aabbTest(regionMin, regionMax, referenceFound);
    batched.aabbTest(regionMin, regionMax, batchedFound);
    std::sort(referenceFound.found.begin(), referenceFound.found.end());
    std::sort(batchedFound.found.begin(), batchedFound.found.end());
    EXPECT_GE(batchedFound.found.size(), size_t(kBoxes / 2));
    EXPECT_EQ(batchedFound.found, referenceFound.found);

    for (btBroadphaseProxy* proxy : referenceProxies)
        reference.destroyProxy(proxy, &dispatcher);
    for (btBroadphaseProxy* proxy : batchedProxies)
        batched.destroyProxy(proxy, &dispatcher);
}

}  // namespace
