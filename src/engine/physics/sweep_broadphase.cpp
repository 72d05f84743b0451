#include "engine/physics/internal/sweep_broadphase.h"

#include <algorithm>

namespace engine::physics_detail {

BatchedSweepBroadphase::BatchedSweepBroadphase(const btVector3& worldMin, const btVector3& worldMax,
                                               unsigned int maxHandles)
    : bt32BitAxisSweep3(worldMin, worldMax, maxHandles) {
    // The tree answering rays and motion sweeps keeps its pairs in a cache that drops them; left
    // to itself it would still look for the pairs of every box that moves, against the whole
    // tree. And a moved box goes back in near where it came out, not from the top: with a large
    // stack riding along, insertion from the top left the tree 43 levels deep for 3200 bombs (a
    // balanced one has 12; 19 this way), and every move cost more the larger the stack.
    if (m_raycastAccelerator) {
        m_raycastAccelerator->m_deferedcollide = true;
        m_raycastAccelerator->m_sets[0].m_lkhd = 1;
    }
}

void BatchedSweepBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin,
                                     const btVector3& aabbMax, btDispatcher* dispatcher) {
    if (!batching_) {
        bt32BitAxisSweep3::setAabb(proxy, aabbMin, aabbMax, dispatcher);
        return;
    }
    auto* handle = static_cast<Handle*>(proxy);
    pending_.push_back({handle, aabbMin, aabbMax});
    if (targets_.empty()) targets_.resize(size_t(m_maxHandles) + 1);
    Target& target = targets_[size_t(handle - m_pHandles)];
    quantize(target.min, aabbMin, 0);
    quantize(target.max, aabbMax, 1);
    for (int axis = 0; axis < 3; ++axis)
        if (target.min[axis] != m_pEdges[axis][handle->m_minEdges[axis]].m_pos ||
            target.max[axis] != m_pEdges[axis][handle->m_maxEdges[axis]].m_pos) {
            target.batch = batch_;
            moved_.push_back(handle);
            return;
        }
}

void BatchedSweepBroadphase::applyBatch(btDispatcher* dispatcher) {
    batching_ = false;
    if (!moved_.empty())
        for (int axis = 0; axis < 3; ++axis)
            moveEdges(axis, dispatcher);
    for (const Pending& p : pending_) {
        p.handle->m_aabbMin = p.aabbMin;
        p.handle->m_aabbMax = p.aabbMax;
        if (m_raycastAccelerator)
            m_raycastAccelerator->setAabb(p.handle->m_dbvtProxy, p.aabbMin, p.aabbMax, dispatcher);
    }
    // The tree answering rays and motion sweeps is never rebalanced by Bullet here (that is done
    // when it finds pairs, which this one does not); a little each pass keeps its queries short.
    if (m_raycastAccelerator && !pending_.empty())
        m_raycastAccelerator->m_sets[0].optimizeIncremental(1);
    pending_.clear();
    moved_.clear();
    ++batch_;
}

// Two walks along the axis's sorted edges, over the stretch where edges move: edges moving up,
// from the top down, then edges moving down, from the bottom up. An edge moved up settles above
// the walk and one moved down below it, so the walk goes on from where it was. A box's upper end
// rises before its lower end and its lower end sinks before its upper end, so no box is ever
// turned inside out on the way.
void BatchedSweepBroadphase::moveEdges(int axis, btDispatcher* dispatcher) {
    Edge* edges = m_pEdges[axis];
    auto targetOf = [&](const Edge& edge, unsigned int& position) {
        const Target& target = targets_[edge.m_handle];
        if (target.batch != batch_) return false;
        position = edge.IsMax() ? target.max[axis] : target.min[axis];
        return true;
    };

    unsigned int upLow = ~0u, upHigh = 0;
    downward_.clear();
    for (Handle* handle : moved_) {
        const Target& target = targets_[size_t(handle - m_pHandles)];
        for (const bool isMax : {false, true}) {
            const unsigned int edge = isMax ? handle->m_maxEdges[axis] : handle->m_minEdges[axis];
            const unsigned int position = isMax ? target.max[axis] : target.min[axis];
            if (position > edges[edge].m_pos) {
                upLow = std::min(upLow, edge);
                upHigh = std::max(upHigh, edge);
            } else if (position < edges[edge].m_pos) {
                downward_.push_back({handle, isMax});
            }
        }
    }
    unsigned int position = 0;
    for (unsigned int i = upHigh; i >= upLow && i > 0; --i) {
        if (!targetOf(edges[i], position) || position <= edges[i].m_pos) continue;
        const bool isMax = edges[i].IsMax();
        edges[i].m_pos = position;
        if (isMax)
            sortMaxUp(axis, i, dispatcher, true);
        else
            sortMinUp(axis, i, dispatcher, true);
    }

    unsigned int downLow = ~0u, downHigh = 0;
    for (const DownwardEdge& d : downward_) {
        const unsigned int edge = d.isMax ? d.handle->m_maxEdges[axis] : d.handle->m_minEdges[axis];
        downLow = std::min(downLow, edge);
        downHigh = std::max(downHigh, edge);
    }
    for (unsigned int i = downLow; i <= downHigh; ++i) {
        if (!targetOf(edges[i], position) || position >= edges[i].m_pos) continue;
        const bool isMax = edges[i].IsMax();
        edges[i].m_pos = position;
        if (isMax)
            sortMaxDown(axis, i, dispatcher, true);
        else
            sortMinDown(axis, i, dispatcher, true);
    }
}

}  // namespace engine::physics_detail
