/*
 * Steps a small engine by hand and checks the lifecycle of objects and components, destruction,
 * copying, transforms, lookup and scene changes. Most lifecycle tests attach recorders that write
 * to one shared list, run a step, then take the list and compare it with the exact calls expected.
 * Taking empties the list, so each comparison covers what happened since the one before. Creation,
 * activation and hiding report at once, while starting and updating wait for a step and requested
 * destruction waits for the end of the frame or an explicit call. The remaining tests read the
 * world directly after each change.
 */
#include "engine/content/registry.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr float kFrame = 0.02f;  // one physics step per frame keeps the expected logs short

using Calls = std::vector<std::string>;

// Writes "label:event" for every lifecycle call; optional hooks let a test act mid-frame.
class Recorder : public Component {
    ENGINE_COMPONENT(Recorder)
  public:
    // Recorders in one test are given the same list, so the order of calls across components can
    // be compared as well. The list is borrowed, not owned.
    Recorder(std::string label, Calls* calls) : label_(std::move(label)), calls_(calls) {}

    // Each hook runs after its event has been noted. Whatever the hook causes therefore appears
    // later in the list, as in "a:enable" followed by "a:disable" when the hook hides the object.
    std::function<void(Recorder&)> onEnableDo;
    std::function<void(Recorder&)> onUpdateDo;
    std::function<void(Recorder&)> onLateUpdateDo;

    void onCreate() override { note("create"); }
    void onEnable() override {
        note("enable");
        if (onEnableDo) onEnableDo(*this);
    }
    void onStart() override { note("start"); }
    void fixedUpdate() override { note("fixed"); }
    void update() override {
        note("update");
        if (onUpdateDo) onUpdateDo(*this);
    }
    void lateUpdate() override {
        note("late");
        if (onLateUpdateDo) onLateUpdateDo(*this);
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }

  private:
    // Joins label and event, so a recorder labelled "a" writes "a:update".
    void note(const char* event) { calls_->push_back(label_ + ":" + event); }

    std::string label_;
    Calls* calls_;
};

// Takes the calls recorded so far, leaving the list empty.
Calls take(Calls& calls) {
    return std::exchange(calls, {});
}

// Walks one component through its whole life, taking the list after each change to show which
// calls come at once and which wait for a step.
TEST(CoreLifecycle, OrderAcrossCreationHidingDisablingAndDestroy) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    Recorder* a = go->addComponent<Recorder>("a", &calls);
    // Both calls happen inside addComponent, because the object is already active. The start call
    // is missing until the first step.
    EXPECT_EQ(take(calls), (Calls{"a:create", "a:enable"}));

    e.step(kFrame);
    // Start comes before the first fixed update of the same frame.
    EXPECT_EQ(take(calls), (Calls{"a:start", "a:fixed", "a:update", "a:late"}));

    go->setActive(false);
    EXPECT_EQ(take(calls), (Calls{"a:disable"}));
    // A step with the object hidden must record nothing.
    e.step(kFrame);
    EXPECT_EQ(take(calls), Calls{});

    go->setActive(true);
    e.step(kFrame);
    // Showing the object enables it again without a second create or start.
    EXPECT_EQ(take(calls), (Calls{"a:enable", "a:fixed", "a:update", "a:late"}));

    // Switching off the component gives the same disable call as hiding its object, and the
    // following step adds nothing.
    a->setEnabled(false);
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"a:disable"}));
    a->setEnabled(true);
    EXPECT_EQ(take(calls), (Calls{"a:enable"}));

    // Requests the object's destruction from inside its own update. The frame goes on: the late
    // update still runs, and disable and destroy follow at its end.
    a->onUpdateDo = [](Recorder& self) { self.gameObject().world().destroy(self.gameObject()); };
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"a:fixed", "a:update", "a:late", "a:disable", "a:destroy"}));
    // The object is gone by now, so a and go must not be used any more; the step just shows that
    // no calls are left over.
    e.step(kFrame);
    EXPECT_EQ(take(calls), Calls{});
}

// A component added under a hidden parent stays without any call, even across a step, until its
// object first becomes active.
TEST(CoreLifecycle, ComponentOnHiddenObjectIsCreatedAtFirstActivation) {
    Engine e;
    Calls calls;
    GameObject* parent = e.world().createObject("parent");
    parent->setActive(false);
    GameObject* child = e.world().createObject("child", &parent->transform());
    child->addComponent<Recorder>("c", &calls);
    e.step(kFrame);
    EXPECT_EQ(take(calls), Calls{});

    parent->setActive(true);
    // The child's own flag was on all along. Showing the parent is what makes it active, and
    // create and enable come straight away.
    EXPECT_EQ(take(calls), (Calls{"c:create", "c:enable"}));
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"c:start", "c:fixed", "c:update", "c:late"}));

    // Hiding and showing again neither creates nor starts a second time.
    parent->setActive(false);
    parent->setActive(true);
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"c:disable", "c:enable", "c:fixed", "c:update", "c:late"}));
}

// Creation depends on the object being active, while enabling and starting also need the
// component's own flag. The object is hidden first so that the flag can be turned off before
// anything runs.
TEST(CoreLifecycle, StartWaitsUntilTheComponentIsEnabled) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    go->setActive(false);
    Recorder* a = go->addComponent<Recorder>("a", &calls);
    a->setEnabled(false);
    go->setActive(true);
    e.step(kFrame);
    e.step(kFrame);
    // Two steps with the component disabled bring neither an enable nor a start.
    EXPECT_EQ(take(calls), (Calls{"a:create"}));

    a->setEnabled(true);
    e.step(kFrame);
    e.step(kFrame);
    // Two frames after enabling hold one start in total, placed before the first fixed update.
    EXPECT_EQ(take(calls), (Calls{"a:enable", "a:start", "a:fixed", "a:update", "a:late", "a:fixed",
                                  "a:update", "a:late"}));
}

// A component added in the middle of a frame is created and enabled on the spot, but joins the
// updates from the next frame.
TEST(CoreLifecycle, ComponentAddedDuringUpdateRunsFromTheNextFrame) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    Recorder* a = go->addComponent<Recorder>("a", &calls);
    a->onUpdateDo = [&calls](Recorder& self) {
        self.gameObject().addComponent<Recorder>("b", &calls);
        // Clears the hook so that the second frame doesn't add another "b".
        self.onUpdateDo = nullptr;
    };
    e.step(kFrame);
    e.step(kFrame);
    // The first frame ends with a:late and has no b:late, although b already exists by then. In
    // the second frame b starts just before its own first fixed update, after a's fixed update.
    EXPECT_EQ(take(calls), (Calls{"a:create", "a:enable", "a:start", "a:fixed", "a:update",
                                  "b:create", "b:enable", "a:late", "a:fixed", "b:start", "b:fixed",
                                  "a:update", "b:update", "a:late", "b:late"}));
}

// The first component's enable hook hides the object while its activation is still going on. The
// second component and the child have not been reached yet and must stay untouched.
TEST(CoreLifecycle, HidingFromOnEnableStopsTheActivationOfTheRest) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    go->setActive(false);
    Recorder* a = go->addComponent<Recorder>("a", &calls);
    go->addComponent<Recorder>("b", &calls);
    GameObject* child = e.world().createObject("child", &go->transform());
    child->addComponent<Recorder>("c", &calls);
    a->onEnableDo = [](Recorder& self) {
        // The hook removes itself first, otherwise showing the object again below would hide it
        // again.
        self.onEnableDo = nullptr;
        self.gameObject().setActive(false);
    };
    go->setActive(true);
    // Neither b nor c appears: the activation stopped once the object was hidden.
    EXPECT_EQ(take(calls), (Calls{"a:create", "a:enable", "a:disable"}));
    EXPECT_FALSE(go->activeInHierarchy());
    EXPECT_FALSE(child->activeInHierarchy());

    go->setActive(true);
    // The second activation shows what was left out before. a was created already and is just
    // enabled, while b and c now get their create calls.
    EXPECT_EQ(take(calls), (Calls{"a:enable", "b:create", "b:enable", "c:create", "c:enable"}));
}

// Separates an object's own flag from its effective state, which also depends on its ancestors.
// Changing a parent must leave the flags of its children alone.
TEST(CoreActive, HidingAParentHidesChildrenAndShowingRestoresOnlyTheirOwnFlags) {
    Engine e;
    Calls calls;
    World& w = e.world();
    GameObject* root = w.createObject("root");
    GameObject* shown = w.createObject("shown", &root->transform());
    GameObject* grandchild = w.createObject("grandchild", &shown->transform());
    GameObject* hidden = w.createObject("hidden", &root->transform());
    hidden->setActive(false);
    grandchild->addComponent<Recorder>("g", &calls);
    hidden->addComponent<Recorder>("h", &calls);
    // Drops the calls made during setup, so the next comparison begins with the hiding of root.
    take(calls);

    root->setActive(false);
    // The recorder on the hidden object is absent, because it was not active and so has nothing to
    // disable.
    EXPECT_EQ(take(calls), (Calls{"g:disable"}));
    for (GameObject* o : {root, shown, grandchild, hidden})
        EXPECT_FALSE(o->activeInHierarchy());
    EXPECT_TRUE(shown->activeSelf());
    EXPECT_TRUE(grandchild->activeSelf());

    // Showing a child under a hidden parent sets its own flag only.
    hidden->setActive(true);
    EXPECT_FALSE(hidden->activeInHierarchy());
    // Puts the own flag back to off, so showing root next must leave this object hidden.
    hidden->setActive(false);

    root->setActive(true);
    EXPECT_EQ(take(calls), (Calls{"g:enable"}));
    EXPECT_TRUE(shown->activeInHierarchy());
    EXPECT_TRUE(grandchild->activeInHierarchy());
    EXPECT_FALSE(hidden->activeInHierarchy());

    // Re-parenting under a hidden object hides; moving out shows again.
    hidden->setActive(true);
    // This is the first time the object is active, so create comes here and not when the component
    // was added.
    EXPECT_EQ(take(calls), (Calls{"h:create", "h:enable"}));
    // Both objects are visible at the time of the move, so it brings no calls. Hiding the new
    // parent then also disables the grandchild.
    shown->transform().setParent(&hidden->transform());
    hidden->setActive(false);
    EXPECT_FALSE(grandchild->activeInHierarchy());
    shown->transform().setParent(nullptr);
    EXPECT_TRUE(grandchild->activeInHierarchy());
    // The order follows the steps: hiding disables h before the g below it, and moving out of the
    // hidden parent enables g again.
    EXPECT_EQ(take(calls), (Calls{"h:disable", "g:disable", "g:enable"}));
}

// A destroy request marks the tree, and removal waits for the end of the frame. Code that runs
// later in the same frame can still follow references to the object and ask whether it is being
// destroyed.
TEST(CoreDestroy, RefsReadPresentUntilTheEndOfTheFrameAndChildrenGoToo) {
    Engine e;
    Calls calls;
    World& w = e.world();
    GameObject* parent = w.createObject("parent");
    GameObject* child = w.createObject("child", &parent->transform());
    GameObject* other = w.createObject("other");
    Ref<GameObject> parentRef = parent;
    Ref<GameObject> childRef = child;
    Ref<Recorder> childPart = child->addComponent<Recorder>("c", &calls);
    // Sits on an object outside the doomed tree, so it keeps running after the parent is gone.
    Recorder* watcher = other->addComponent<Recorder>("w", &calls);

    bool presentInLateUpdate = false;
    watcher->onUpdateDo = [&](Recorder&) { w.destroy(*parent); };
    watcher->onLateUpdateDo = [&](Recorder&) {
        // Read during the late update, after the request was made in update. All three references
        // must still hold, for the child and its component as well as for the parent.
        presentInLateUpdate = parentRef && childRef && childPart && parentRef->isDestroying();
        // The update hook uses a raw pointer to the parent. It must not run in the next frame,
        // when that object no longer exists.
        watcher->onUpdateDo = nullptr;
        watcher->onLateUpdateDo = nullptr;
    };
    const size_t before = w.liveObjectCount();
    e.step(kFrame);
    EXPECT_TRUE(presentInLateUpdate);
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(childPart);
    EXPECT_EQ(parentRef.get(), nullptr);
    // Two objects went, parent and child. The component on the child isn't counted as an object.
    EXPECT_EQ(w.liveObjectCount(), before - 2);
    EXPECT_EQ(w.roots(), (std::vector<GameObject*>{other}));
    EXPECT_NE(std::find(calls.begin(), calls.end(), "c:destroy"), calls.end());

    // The next frame updates what is left without touching the dead.
    take(calls);
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"w:fixed", "w:update", "w:late"}));
}

// The delay of a destroy request is measured in scaled game time, so half speed doubles the number
// of frames before it takes effect.
TEST(CoreDestroy, DelayIsGameTimeAndFollowsTimeScale) {
    Engine e;
    // Every number here is a power of two or a sum of them. Eight steps of 0.125 s therefore add
    // up to exactly 1, and the eighth frame reaches the limit without rounding.
    e.time().timeScale = 0.5f;
    GameObject* go = e.world().createObject("a");
    Ref<GameObject> ref = go;
    e.world().destroy(*go, 1.0f);
    // 0.25 s frames at half speed: 0.125 s of game time each, 1 s after the eighth frame.
    for (int frame = 1; frame <= 7; ++frame) {
        e.step(0.25f);
        ASSERT_TRUE(ref) << "frame " << frame;
        // A request that is still waiting for its time doesn't mark the object as being destroyed.
        EXPECT_FALSE(ref->isDestroying());
    }
    e.step(0.25f);
    EXPECT_FALSE(ref);
}

// Destroying a single component must not affect the object or the other components on it.
TEST(CoreDestroy, ComponentDestroyedAloneLeavesItsObjectAndSiblings) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    Recorder* doomed = go->addComponent<Recorder>("x", &calls);
    go->addComponent<Recorder>("y", &calls);
    Ref<Recorder> ref = doomed;
    e.step(kFrame);
    take(calls);

    // The request is made between two frames. In the next one x gets no fixed, normal or late
    // update, and its disable and destroy come after y's late update.
    e.world().destroy(*doomed);
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"y:fixed", "y:update", "y:late", "x:disable", "x:destroy"}));
    EXPECT_FALSE(ref);
    // One component is left in the list, which is y. Later frames must not leave a gap or a call
    // for x.
    ASSERT_EQ(go->components().size(), 1u);
    EXPECT_TRUE(go->activeInHierarchy());
    e.step(kFrame);
    EXPECT_EQ(take(calls), (Calls{"y:fixed", "y:update", "y:late"}));
}

// A component whose object was hidden from the start has had no create call, so it gets no disable
// or destroy call when the object goes. The object itself is still removed.
TEST(CoreDestroy, NeverActivatedObjectGetsNoDestroyCall) {
    Engine e;
    Calls calls;
    GameObject* go = e.world().createObject("a");
    go->setActive(false);
    go->addComponent<Recorder>("a", &calls);
    e.world().destroy(*go);
    e.step(kFrame);
    EXPECT_EQ(calls, Calls{});
    EXPECT_EQ(e.world().liveObjectCount(), 0u);
}

// Keeps numbers instead of a call list, since the test below runs many components for many frames
// and needs just the totals.
class Counter : public Component {
    ENGINE_COMPONENT(Counter)
  public:
    int updates = 0;
    int lateUpdates = 0;
    void update() override { ++updates; }
    void lateUpdate() override { ++lateUpdates; }
};

// Removes and adds components in each of 40 frames. Skipping or repeating a survivor when others
// leave the world's lists would show as a wrong count.
TEST(CoreDestroy, RemainingComponentsUpdateOnceAFrameWhileOthersComeAndGo) {
    Engine e;
    World& w = e.world();
    // The frame count at birth gives the expected number of updates. An object made before the
    // step of frame 5 is born after frame 4, so once that step is done it must have 5 - 4 = 1
    // update.
    struct Tracked {
        Ref<Counter> counter;
        int64_t bornAfterFrame;
    };
    std::vector<Tracked> tracked;
    auto spawn = [&] {
        tracked.push_back({w.createObject("o")->addComponent<Counter>(), w.time().frameCount});
    };
    for (int i = 0; i < 40; ++i)
        spawn();
    for (int frame = 1; frame <= 40; ++frame) {
        // A tenth of them each frame, alternately the whole object or the component alone.
        int seen = 0;
        for (Tracked& t : tracked) {
            // The position grows for present components alone, because a null reference ends the
            // test before the increment. In frame 3 this picks the present ones at positions 3,
            // 13, 23 and so on, counted from 0.
            if (!t.counter || seen++ % 10 != frame % 10) continue;
            // The count has been raised by one already. Frame 3 gives 4, 14, 24, which are even,
            // so the components go alone; frame 4 gives 5, 15, 25 and whole objects go. The kind
            // of removal thus changes from frame to frame.
            if (seen % 2)
                w.destroy(t.counter->gameObject());
            else
                w.destroy(*t.counter);
        }
        // Kept outside the loop above, because adding to the vector may move its elements and
        // invalidate the iteration. The new object is there before the step, so it gets its first
        // update in this frame.
        spawn();
        e.step(kFrame);
        for (const Tracked& t : tracked) {
            // Components destroyed in this step have null references by now.
            if (!t.counter) continue;
            ASSERT_EQ(t.counter->updates, frame - t.bornAfterFrame) << "frame " << frame;
            ASSERT_EQ(t.counter->lateUpdates, frame - t.bornAfterFrame) << "frame " << frame;
        }
    }
    const auto present = std::count_if(tracked.begin(), tracked.end(),
                                       [](const Tracked& t) { return bool(t.counter); });
    // Compares the references kept by the test with the world's own search, so a component left
    // behind in the world or lost from it is noticed.
    EXPECT_EQ(static_cast<size_t>(present), w.findAll<Counter>().size());
}

// Destroy requests made by destroy callbacks are carried out in the same frame. Objects that
// callbacks move out of or into the dying tree are not left half-destroyed.
class DestroyChain : public Component {
    ENGINE_COMPONENT(DestroyChain)
  public:
    Ref<GameObject> next;
    Ref<GameObject> rescue;
    Ref<GameObject> adopt;
    void onDestroy() override {
        // Adds a request while destruction is already being processed.
        if (next) gameObject().world().destroy(*next);
        // Moves the object out to the root while its former parent is dying. It was part of the
        // requested tree, so the move doesn't save it.
        if (rescue) rescue->transform().setParent(nullptr);
        // Moves an outside object under the dying one, which makes it part of the tree that is
        // going.
        if (adopt) adopt->transform().setParent(&transform());
    }
};

// Requests one destruction and expects four objects to go: first, the second one requested from
// the callback, the child moved out, and the bystander moved in.
TEST(CoreDestroy, DestroyCallbacksMayDestroyMoreAndMoveObjectsInOrOut) {
    Engine e;
    Calls calls;
    World& w = e.world();
    GameObject* first = w.createObject("first");
    GameObject* second = w.createObject("second");
    GameObject* child = w.createObject("child", &first->transform());
    GameObject* bystander = w.createObject("bystander");
    auto* chain = first->addComponent<DestroyChain>();
    chain->next = second;
    chain->rescue = child;
    chain->adopt = bystander;
    child->addComponent<Recorder>("child", &calls);
    bystander->addComponent<Recorder>("bystander", &calls);
    Ref<GameObject> refs[] = {first, second, child, bystander};
    e.step(kFrame);
    take(calls);
    w.destroy(*first);
    // Called directly instead of through a step, so no update calls mix with the ones being
    // tested. It receives the current game time, at which a request without delay is due.
    e.world().processDestroys(e.time().time);
    for (const Ref<GameObject>& ref : refs)
        EXPECT_FALSE(ref);
    EXPECT_TRUE(w.roots().empty());
    EXPECT_EQ(w.liveObjectCount(), 0u);
    // The bystander is disabled and destroyed although no request named it. Both recorders get
    // their disable call before either gets destroy.
    EXPECT_EQ(take(calls),
              (Calls{"child:disable", "bystander:disable", "child:destroy", "bystander:destroy"}));
}

// A component with registered reference fields, so Instantiate remaps them.
class Links : public Component {
    ENGINE_COMPONENT(Links)
  public:
    Ref<GameObject> self;
    Ref<GameObject> part;
    Ref<GameObject> outside;
    Ref<Links> partLinks;
    std::vector<Ref<GameObject>> many;
    int value = 0;
    // Filled in by onCreate because it records a passing moment: whether the references were
    // already correct when the component came alive.
    bool partWasOwnChildAtCreate = false;
    Vec3 positionAtCreate{};

    void onCreate() override {
        // Tests the reference for null first, since some objects in these tests leave part unset.
        partWasOwnChildAtCreate = part && part->transform().parent() == &transform();
        positionAtCreate = transform().position();
    }
};

// Registered fields are what copying carries over. The two members that onCreate fills are left
// out, so a value in them comes from the copy's own creation.
ENGINE_REGISTER_COMPONENT(Links) {
    type.field("self", &Links::self)
        .field("part", &Links::part)
        .field("outside", &Links::outside)
        .field("partLinks", &Links::partLinks)
        .field("many", &Links::many)
        .field("value", &Links::value);
}

// Builds a template whose references point at itself, at its child, at the child's component and
// at an outside object, then checks where each one leads in the copy.
TEST(CoreInstantiate, RemapsInternalReferencesAndKeepsExternalOnes) {
    Engine e;
    World& w = e.world();
    GameObject* external = w.createObject("external");
    GameObject* tmpl = w.createTemplateObject("Enemy");
    GameObject* gun = w.createTemplateObject("Gun", &tmpl->transform());
    Links* rootLinks = tmpl->addComponent<Links>();
    Links* gunLinks = gun->addComponent<Links>();
    rootLinks->self = tmpl;
    rootLinks->part = gun;
    rootLinks->outside = external;
    rootLinks->partLinks = gunLinks;
    // Mixes inner and outer targets in one list, so each entry has to be handled by itself while
    // the order stays the same.
    rootLinks->many = {gun, external, tmpl};
    rootLinks->value = 7;
    gunLinks->outside = tmpl;  // a child pointing up at the template root

    GameObject* copy = w.instantiate(*tmpl);
    ASSERT_NE(copy, tmpl);
    EXPECT_FALSE(copy->isTemplate());
    EXPECT_TRUE(copy->activeInHierarchy());
    // The copy becomes a root of the world, since no parent was given.
    EXPECT_EQ(copy->transform().parent(), nullptr);
    Transform* copiedGun = copy->transform().find("Gun");
    ASSERT_NE(copiedGun, nullptr);
    // The child is a new object, not the template's own Gun placed under another parent.
    EXPECT_NE(&copiedGun->gameObject(), gun);

    auto* links = copy->getComponent<Links>();
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->value, 7);
    EXPECT_EQ(links->self.get(), copy);
    EXPECT_EQ(links->part.get(), &copiedGun->gameObject());
    EXPECT_EQ(links->outside.get(), external);
    EXPECT_EQ(links->partLinks.get(), copiedGun->gameObject().getComponent<Links>());
    EXPECT_EQ(links->many,
              (std::vector<Ref<GameObject>>{&copiedGun->gameObject(), external, copy}));
    // References are mapped upwards as well: the copied Gun points at the copied root.
    EXPECT_EQ(copiedGun->gameObject().getComponent<Links>()->outside.get(), copy);
    // onCreate of the copy already sees the remapped tree.
    EXPECT_TRUE(links->partWasOwnChildAtCreate);
    EXPECT_FALSE(rootLinks->partWasOwnChildAtCreate);  // templates never come alive

    // The template is untouched.
    EXPECT_EQ(rootLinks->part.get(), gun);
    EXPECT_EQ(gunLinks->outside.get(), tmpl);
}

// Copies an ordinary live object in three ways: without a parent, under a parent, and at a given
// position and rotation.
TEST(CoreInstantiate, CopyHasNoParentUnlessGivenAndMovesIndependently) {
    Engine e;
    World& w = e.world();
    GameObject* holder = w.createObject("holder");
    holder->transform().setLocalPosition({10, 0, 0});
    GameObject* original = w.createObject("original", &holder->transform());
    original->transform().setLocalPosition({1, 2, 3});
    GameObject* originalChild = w.createObject("child", &original->transform());
    originalChild->transform().setLocalPosition({0, 1, 0});
    originalChild->setTag("Loot");
    originalChild->setLayer(5);
    GameObject* hiddenChild = w.createObject("hiddenChild", &original->transform());
    hiddenChild->setActive(false);

    GameObject* loose = w.instantiate(*original);
    EXPECT_EQ(loose->transform().parent(), nullptr);
    // The local position is what gets copied. The original stands at (11, 2, 3) in the world, but
    // its copy has no parent and so ends up at (1, 2, 3).
    EXPECT_EQ(loose->transform().localPosition(), Vec3(1, 2, 3));
    EXPECT_EQ(loose->name(), "original");
    Transform* looseChild = loose->transform().find("child");
    ASSERT_NE(looseChild, nullptr);
    EXPECT_EQ(looseChild->gameObject().tag(), "Loot");
    EXPECT_EQ(looseChild->gameObject().layer(), 5);
    EXPECT_FALSE(loose->transform().find("hiddenChild")->gameObject().activeSelf());

    GameObject* parented = w.instantiate(*original, &holder->transform());
    EXPECT_EQ(parented->transform().parent(), &holder->transform());
    // Under the same holder the local (1, 2, 3) is added to the holder's (10, 0, 0), giving (11,
    // 2, 3).
    EXPECT_EQ(parented->transform().position(), Vec3(11, 2, 3));
    // The original and the parented copy; the loose one doesn't count here.
    EXPECT_EQ(holder->transform().childCount(), 2);

    // Moves one copy and then checks that the original and its child stayed put. The copy's own
    // child follows at its offset of (0, 1, 0), ending at (-5, 1, 0).
    loose->transform().setPosition({-5, 0, 0});
    EXPECT_EQ(original->transform().position(), Vec3(11, 2, 3));
    EXPECT_EQ(originalChild->transform().position(), Vec3(11, 3, 3));
    EXPECT_EQ(looseChild->position(), Vec3(-5, 1, 0));

    // Added now because the next copy must record its position at creation.
    original->addComponent<Links>();
    GameObject* placed = w.instantiate(*original, Vec3(0, 0, 7), eulerToQuat({0, 90, 0}));
    EXPECT_EQ(placed->transform().position(), Vec3(0, 0, 7));
    // The given pose has to be set before onCreate runs. Otherwise the component would have
    // recorded the original's position.
    EXPECT_EQ(placed->getComponent<Links>()->positionAtCreate, Vec3(0, 0, 7));
    const Vec3 placedChild = placed->transform().find("child")->position();
    // A turn about Y leaves heights alone, so the child stays 1 above its parent.
    EXPECT_NEAR(placedChild.y, 1.0f, 1e-5f);
}

// The label goes into the failure message, since one test calls this many times.
void expectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// A quaternion and its negative describe the same rotation, so the absolute value of the dot
// product is compared with 1 instead of the four components.
void expectSameRotation(const Quat& actual, const Quat& expected, const char* what) {
    EXPECT_NEAR(std::abs(glm::dot(actual, expected)), 1.0f, 1e-5f) << what;
}

// The parent is moved, turned and scaled at once, so leaving out one of these or applying them in
// the wrong order gives a wrong position.
TEST(CoreTransform, WorldAndLocalRoundTripUnderARotatedScaledParent) {
    Engine e;
    World& w = e.world();
    GameObject* parent = w.createObject("parent");
    parent->transform().setLocalPosition({1, 2, 3});
    parent->transform().setLocalEulerAngles({0, 90, 0});
    parent->transform().setLocalScale({2, 2, 2});
    GameObject* child = w.createObject("child", &parent->transform());
    Transform& t = child->transform();

    t.setLocalPosition({1, 0, 0});
    // +90° about Y turns the right axis to -Z; scale 2 doubles the offset.
    expectNear(t.position(), {1, 2, 1}, "child world position");
    expectNear(t.lossyScale(), {2, 2, 2}, "child scale");

    // Works backwards: (5, 2, 3) lies (4, 0, 0) from the parent, the turn of 90 degrees undone
    // makes that (0, 0, 4), and dividing by the scale of 2 gives (0, 0, 2).
    t.setPosition({5, 2, 3});
    expectNear(t.localPosition(), {0, 0, 2}, "local from world");
    expectNear(t.position(), {5, 2, 3}, "world back");
    expectNear(parent->transform().inverseTransformPoint(
                   parent->transform().transformPoint({0.3f, -1.0f, 4.0f})),
               {0.3f, -1.0f, 4.0f}, "point round trip");

    // The parent already turns by 90 degrees, so a world turn of 180 leaves 90 for the local
    // rotation.
    t.setRotation(eulerToQuat({0, 180, 0}));
    expectSameRotation(t.localRotation(), eulerToQuat({0, 90, 0}), "local rotation from world");
    expectNear(t.forward(), {0, 0, -1}, "child forward");
    expectNear(t.inverseTransformDirection(t.forward()), kForward, "direction round trip");

    // lookAt takes a point in the world and not a direction, so the direction is added to the
    // position.
    t.lookAt(t.position() + Vec3(1, 0, 0));
    expectNear(t.forward(), {1, 0, 0}, "look at +X");
    expectNear(t.up(), {0, 1, 0}, "look at keeps up");
    // The target lies along the usual up axis, so that axis can't fix the roll. Just the forward
    // direction is checked.
    t.lookAt(t.position() + Vec3(0, 5, 0));
    expectNear(t.forward(), {0, 1, 0}, "look straight up");
}

// By default a change of parent keeps the object where it is in the world and recomputes its local
// values. Passing false keeps the local values and lets the object move.
TEST(CoreTransform, SetParentKeepsTheWorldPoseOrTheLocalOne) {
    Engine e;
    World& w = e.world();
    GameObject* parent = w.createObject("parent");
    parent->transform().setLocalPosition({4, 0, -2});
    parent->transform().setLocalEulerAngles({0, -90, 0});
    parent->transform().setLocalScale({0.5f, 0.5f, 0.5f});
    GameObject* object = w.createObject("object");
    Transform& t = object->transform();
    t.setLocalPosition({1, 1, 1});
    t.setLocalEulerAngles({10, 20, 30});
    t.setLocalScale({3, 3, 3});
    const Vec3 worldPosition = t.position();
    const Quat worldRotation = t.rotation();

    t.setParent(&parent->transform());
    expectNear(t.position(), worldPosition, "position kept");
    expectSameRotation(t.rotation(), worldRotation, "rotation kept");
    expectNear(t.lossyScale(), {3, 3, 3}, "scale kept");
    // Under a parent scaled to 0.5 a world scale of 3 needs a local scale of 3 / 0.5 = 6.
    expectNear(t.localScale(), {6, 6, 6}, "local scale compensates");
    // The object left the list of roots when it gained a parent.
    EXPECT_TRUE(w.roots() == std::vector<GameObject*>{parent});

    t.setParent(nullptr);
    expectNear(t.localPosition(), worldPosition, "back at the root");
    expectNear(t.localScale(), {3, 3, 3}, "root scale");

    // The same parent as before, but now the local position stays at (1, 1, 1) and is read in the
    // parent's space.
    t.setParent(&parent->transform(), false);
    expectNear(t.localPosition(), worldPosition, "local kept");
    expectNear(t.position(), parent->transform().transformPoint(worldPosition), "world moved");

    // A cycle is refused.
    parent->transform().setParent(&t);
    // t is a child of parent at this point, so the request would have made parent its own
    // ancestor. It is ignored and parent stays a root.
    EXPECT_EQ(parent->transform().parent(), nullptr);
}

TEST(CoreTransform, EulerAnglesApplyZThenXThenY) {
    struct Case {
        Vec3 euler;
        Vec3 forward;
        Vec3 right;
    };
    // One row for each single axis, then rows with two turns, where a different order would give
    // another result. For example {0, 0, 90} lifts right to +Y, while forward lies on the turning
    // axis and stays at +Z.
    const Case cases[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}},
        {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}},
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}},
        // Z before X: the X turn tips forward down, then Y leaves it pointing down.
        {{90, 90, 0}, {0, -1, 0}, {0, 0, -1}},
        // Z before Y: right goes up first, and Y cannot move it from there.
        {{0, 90, 90}, {1, 0, 0}, {0, 1, 0}},
        {{0, 180, 0}, {0, 0, -1}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        const Quat q = eulerToQuat(c.euler);
        // Puts the angles into the message, so a failure names its row.
        const std::string what = fmt::format("euler ({}, {}, {})", c.euler.x, c.euler.y, c.euler.z);
        expectNear(q * kForward, c.forward, (what + " forward").c_str());
        expectNear(q * kRight, c.right, (what + " right").c_str());
    }
    // Back from a rotation: the same angles, each in [0, 360).
    for (const Vec3 euler : {Vec3(10, 20, 30), Vec3(350, 200, 5), Vec3(0, 270, 0), Vec3(80, 0, 359),
                             Vec3(285, 123, 321)})
        expectNear(quatToEuler(eulerToQuat(euler)), euler,
                   fmt::format("round trip ({}, {}, {})", euler.x, euler.y, euler.z).c_str());
    // Straight up or down the Z turn folds into Y, but the rotation is the same.
    for (const Vec3 euler : {Vec3(90, 30, 40), Vec3(270, 10, 75)})
        expectSameRotation(eulerToQuat(quatToEuler(eulerToQuat(euler))), eulerToQuat(euler),
                           "gimbal lock");
}

// Checks the order of children through their joined names, then lookup by path.
TEST(CoreTransform, ChildOrderSiblingIndexAndFindByPath) {
    Engine e;
    World& w = e.world();
    GameObject* root = w.createObject("root");
    GameObject* a = w.createObject("a", &root->transform());
    GameObject* b = w.createObject("b", &root->transform());
    GameObject* c = w.createObject("c", &root->transform());
    GameObject* deep = w.createObject("deep", &b->transform());
    auto order = [&] {
        std::string names;
        for (Transform* child : root->transform().children())
            names += child->gameObject().name();
        return names;
    };
    EXPECT_EQ(order(), "abc");
    EXPECT_EQ(c->transform().siblingIndex(), 2);
    // Moving c to the front pushes the others back by one: "abc" becomes "cab".
    c->transform().setSiblingIndex(0);
    EXPECT_EQ(order(), "cab");
    // An index past the end is limited to the last place, so 99 puts a at index 2 of three
    // children.
    a->transform().setSiblingIndex(99);
    EXPECT_EQ(order(), "cba");
    EXPECT_EQ(a->transform().siblingIndex(), 2);
    EXPECT_EQ(root->transform().child(1), &b->transform());

    EXPECT_EQ(root->transform().find("b/deep"), &deep->transform());
    EXPECT_EQ(root->transform().find("b"), &b->transform());
    // A lookup matches one level per path part and doesn't search deeper. "deep" is a grandchild
    // and has to be reached as "b/deep".
    EXPECT_EQ(root->transform().find("deep"), nullptr);
    EXPECT_EQ(root->transform().find("b/missing"), nullptr);
    EXPECT_TRUE(deep->transform().isChildOf(root->transform()));
    EXPECT_FALSE(a->transform().isChildOf(b->transform()));
    EXPECT_EQ(deep->transform().root(), &root->transform());
}

// The version lets a caller notice that a world pose has changed without computing it. It has to
// change on a move of the object or of any ancestor, and stay the same otherwise.
TEST(CoreTransform, PoseVersionChangesWhenTheObjectOrAnAncestorMoves) {
    Engine e;
    World& w = e.world();
    GameObject* grandparent = w.createObject("grandparent");
    GameObject* parent = w.createObject("parent", &grandparent->transform());
    GameObject* child = w.createObject("child", &parent->transform());
    GameObject* sibling = w.createObject("sibling", &grandparent->transform());
    GameObject* elsewhere = w.createObject("elsewhere");
    const Transform& t = child->transform();

    // No pose is read in between: the version alone must tell that something moved.
    uint64_t version = t.poseVersion();
    // Read before the moves below, for the comparison in the last line of the test.
    const uint64_t siblingVersion = sibling->transform().poseVersion();
    grandparent->transform().setLocalPosition({1, 0, 0});
    EXPECT_NE(t.poseVersion(), version);
    version = t.poseVersion();
    // A second move directly after the first, with no pose read between them. It must count again
    // even though the pose was already out of date.
    grandparent->transform().setLocalPosition({2, 0, 0});
    EXPECT_NE(t.poseVersion(), version);
    version = t.poseVersion();
    parent->transform().setLocalEulerAngles({0, 45, 0});
    EXPECT_NE(t.poseVersion(), version);
    version = t.poseVersion();
    // Changes the parent without keeping the world pose. The local values stay the same, but the
    // ancestors differ, so the version must change.
    parent->transform().setParent(&elsewhere->transform(), false);
    EXPECT_NE(t.poseVersion(), version);
    version = t.poseVersion();
    (void)t.position();
    EXPECT_EQ(t.poseVersion(), version);  // reading does not count as a move
    // The sibling isn't an ancestor of the child, so its change must not reach the child's
    // version.
    sibling->transform().setLocalScale({2, 2, 2});
    EXPECT_EQ(t.poseVersion(), version);
    EXPECT_NE(sibling->transform().poseVersion(), siblingVersion);
}

class Marker : public Component {
    ENGINE_COMPONENT(Marker)
};

// Searches skip hidden objects unless asked to include them, and leave out templates in both
// cases. Searches that start from an object look at its own tree, which may be a template.
TEST(CoreFind, FindAllWithAndWithoutHiddenObjectsSkipsTemplates) {
    Engine e;
    World& w = e.world();
    GameObject* shown = w.createObject("shown");
    GameObject* hidden = w.createObject("hidden");
    GameObject* underHidden = w.createObject("underHidden", &hidden->transform());
    GameObject* tmpl = w.createTemplateObject("template");
    Marker* m1 = shown->addComponent<Marker>();
    Marker* m2 = hidden->addComponent<Marker>();
    Marker* m3 = underHidden->addComponent<Marker>();
    tmpl->addComponent<Marker>();
    hidden->setActive(false);
    // Added last, but on the first object. The component is off while its object is visible.
    Marker* disabled = shown->addComponent<Marker>();
    disabled->setEnabled(false);

    // The filter looks at whether the object is active, not at the component's own flag, so the
    // disabled marker is found too.
    EXPECT_EQ(w.findAll<Marker>(), (std::vector<Marker*>{m1, disabled}));
    // Results are grouped by object, so the late marker on the first object comes before those on
    // the hidden ones. The template's marker is missing even with hidden objects included.
    EXPECT_EQ(w.findAll<Marker>(true), (std::vector<Marker*>{m1, disabled, m2, m3}));
    // A search by base class finds derived components. Both results are the markers on the visible
    // object, so its transform isn't among them.
    EXPECT_EQ(w.findAll<Component>().size(), 2u);
    shown->setActive(false);
    EXPECT_EQ(w.findFirst<Marker>(), nullptr);
    EXPECT_EQ(w.findFirst<Marker>(true), m1);
    EXPECT_EQ(w.findObject("shown"), nullptr);
    hidden->setActive(true);
    EXPECT_EQ(w.findObject("underHidden"), underHidden);
    EXPECT_EQ(w.findObject("template"), nullptr);
    EXPECT_EQ(hidden->getComponentInChildren<Marker>(), m2);
    // The object's own component is included and comes before those of its children.
    EXPECT_EQ(hidden->getComponentsInChildren<Marker>(), (std::vector<Marker*>{m2, m3}));
    // Asking the template directly does find its marker, although the world's search passes over
    // it.
    EXPECT_EQ(tmpl->getComponentInChildren<Marker>(), tmpl->getComponent<Marker>());
}

TEST(CoreFind, TagsAndLayers) {
    Engine e;
    GameObject* go = e.world().createObject("a");
    EXPECT_EQ(go->tag(), "Untagged");
    go->setTag("Player");
    EXPECT_TRUE(go->compareTag("Player"));
    // Tags are compared with upper and lower case kept apart.
    EXPECT_FALSE(go->compareTag("player"));
    // Layers run from 0 to 31, and a value outside is moved to the nearer end: 32 becomes 31 and
    // -1 becomes 0.
    for (auto [asked, kept] : {std::pair{0, 0}, {31, 31}, {12, 12}, {32, 31}, {-1, 0}}) {
        go->setLayer(asked);
        EXPECT_EQ(go->layer(), kept) << "layer " << asked;
    }
}

// Clearing a scene removes its root objects with everything below them. Roots marked to survive
// keep their whole tree, and templates stay as well.
TEST(CoreScene, SurvivingRootStaysWhenSceneObjectsAreDestroyed) {
    Engine e;
    Calls calls;
    World& w = e.world();
    GameObject* keeper = w.createObject("keeper");
    keeper->setSurvivesSceneChange(true);
    GameObject* keptChild = w.createObject("keptChild", &keeper->transform());
    GameObject* scene = w.createObject("scene");
    GameObject* sceneChild = w.createObject("sceneChild", &scene->transform());
    GameObject* tmpl = w.createTemplateObject("template");
    keptChild->addComponent<Recorder>("k", &calls);
    sceneChild->addComponent<Recorder>("s", &calls);
    // A flag on a child does not keep it: only roots survive on their own.
    sceneChild->setSurvivesSceneChange(true);
    Ref<GameObject> sceneRef = scene;
    Ref<GameObject> sceneChildRef = sceneChild;
    // Throws away the create and enable calls from setup, so the next list holds just what
    // clearing the scene causes.
    take(calls);

    w.destroySceneObjects();
    // The calls are there without a step in between, so the scene's objects go at once and not at
    // the end of a frame. Nothing is recorded for k, whose root survives.
    EXPECT_EQ(take(calls), (Calls{"s:disable", "s:destroy"}));
    EXPECT_FALSE(sceneRef);
    EXPECT_FALSE(sceneChildRef);
    EXPECT_EQ(w.roots(), (std::vector<GameObject*>{keeper, tmpl}));
    EXPECT_TRUE(keptChild->activeInHierarchy());
    e.step(kFrame);
    // No step has run before this one, so the surviving component starts here and then updates as
    // usual.
    EXPECT_EQ(take(calls), (Calls{"k:start", "k:fixed", "k:update", "k:late"}));
}

}  // namespace
}  // namespace engine
