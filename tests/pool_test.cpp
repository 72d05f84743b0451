/*
 * Checks how ObjectPool makes, lends and takes back copies of a template. The tests compare object
 * pointers to tell a reused copy from a new one, and count the scene's root copies to see whether
 * anything was made. A probe component on the template shows what a copy keeps and how often it is
 * enabled.
 */
#include "bombs/object_pool.h"
#include "engine/content/registry.h"
#include "game_test_fixture.h"

namespace {

// Counts its lifecycle calls, so a test can see what the pool does to a copy.
class PoolProbe : public engine::Component {
    ENGINE_COMPONENT(PoolProbe)
  public:
    // Set to 7 on the template, so a copy that reads 7 took over the template's fields and not the
    // default.
    int value = 0;
    int enables = 0;
    void onEnable() override { ++enables; }
};

class Pool : public GameTest {
  protected:
    Pool() {
        prefab = world().createTemplateObject("Bomb");
        // A pose away from the origin, so a copy left at the default position would be noticed.
        prefab->transform().setLocalPosition({1, 2, 3});
        prefab->addComponent<PoolProbe>()->value = 7;
    }
    // Scene copies of the template, shown or hidden.
    std::vector<engine::GameObject*> copies() {
        std::vector<engine::GameObject*> out;
        for (engine::GameObject* root : engine.world().roots())
            if (!root->isTemplate() && root->name() == "Bomb") out.push_back(root);
        return out;
    }
    engine::GameObject* prefab;
};

TEST_F(Pool, ConstructionMakesHiddenCopiesAtTheTemplatesPose) {
    ObjectPool pool(*prefab, 3);
    const auto made = copies();
    ASSERT_EQ(made.size(), 3u);
    for (engine::GameObject* copy : made) {
        EXPECT_FALSE(copy->activeSelf());
        EXPECT_EQ(copy->transform().parent(), nullptr);
        EXPECT_EQ(copy->transform().position(), engine::Vec3(1, 2, 3));
        EXPECT_EQ(copy->getComponent<PoolProbe>()->value, 7);
    }
    // Handed out last made first.
    EXPECT_EQ(pool.GetInstance(), made[2]);
    // Handing a copy out also shows it; the caller does not have to activate it.
    EXPECT_TRUE(made[2]->activeInHierarchy());
}

TEST_F(Pool, FreeCopiesComeBackLastInFirstOut) {
    // Nothing is made ahead, so both calls below have to make a copy.
    ObjectPool pool(*prefab, 0);
    EXPECT_TRUE(copies().empty());
    engine::GameObject* a = pool.GetInstance();
    engine::GameObject* b = pool.GetInstance();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(copies().size(), 2u);

    pool.ReturnInstance(*a);
    pool.ReturnInstance(*b);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());
    // b was returned last and so comes out first.
    EXPECT_EQ(pool.GetInstance(), b);
    EXPECT_EQ(pool.GetInstance(), a);
    EXPECT_EQ(copies().size(), 2u);  // nothing new was made
}

TEST_F(Pool, WithoutAllocateGivesNothingFromAnEmptyPool) {
    ObjectPool pool(*prefab, 0);
    // Counts all live objects, so even a hidden copy made by the call would show up.
    const size_t objects = world().liveObjectCount();
    EXPECT_EQ(pool.GetIntanceWithoutAllocate(), nullptr);
    EXPECT_EQ(world().liveObjectCount(), objects);

    engine::GameObject* copy = pool.GetInstance();
    pool.ReturnInstance(*copy);
    EXPECT_EQ(pool.GetIntanceWithoutAllocate(), copy);
    EXPECT_TRUE(copy->activeSelf());
    EXPECT_EQ(pool.GetIntanceWithoutAllocate(), nullptr);
}

TEST_F(Pool, ReusedCopyComesBackAsItsLastUserLeftIt) {
    ObjectPool pool(*prefab, 1);
    engine::GameObject* copy = pool.GetInstance();
    copy->transform().setPosition({5, 0, -2});
    copy->transform().setLocalScale({2, 2, 2});
    auto* probe = copy->getComponent<PoolProbe>();
    probe->value = 11;
    // Read after the first hand-out, which has already enabled the copy. The next one must add
    // exactly one, with none from the return or the frame between.
    const int enablesBefore = probe->enables;
    pool.ReturnInstance(*copy);
    step();

    ASSERT_EQ(pool.GetInstance(), copy);
    EXPECT_TRUE(copy->activeInHierarchy());
    EXPECT_EQ(copy->transform().position(), engine::Vec3(5, 0, -2));
    EXPECT_EQ(copy->transform().localScale(), engine::Vec3(2, 2, 2));
    EXPECT_EQ(probe->value, 11);
    EXPECT_EQ(probe->enables, enablesBefore + 1);
}

TEST_F(Pool, CopyDestroyedWhileFreeIsNeverHandedOut) {
    ObjectPool pool(*prefab, 2);
    const auto made = copies();
    // made[1] is next in line, as the last made goes out first. The pool must pass over it to
    // made[0], and then make a new copy because nothing is left.
    world().destroy(*made[1]);
    step();
    EXPECT_EQ(pool.GetInstance(), made[0]);
    engine::GameObject* fresh = pool.GetInstance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, made[0]);
    EXPECT_TRUE(fresh->activeSelf());
}

TEST_F(Pool, GrowingGoesThroughTheOverridableAllocation) {
    struct CountingPool : ObjectPool {
        using ObjectPool::ObjectPool;
        int allocations = 0;
        engine::GameObject* AllocateInstance() override {
            ++allocations;
            return ObjectPool::AllocateInstance();
        }
    };
    // With no copies made ahead, the single counted allocation must come from GetInstance.
    CountingPool pool(*prefab, 0);
    pool.GetInstance();
    EXPECT_EQ(pool.allocations, 1);
}

}  // namespace
