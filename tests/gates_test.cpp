/*
 * Checks gates at three levels: the arithmetic of a bare Gate, the label and material it shows in
 * the world, and what happens to the player's bomb count on passing one. The fixture adds gate
 * building and a pop-up template to PlayerTest. Most gates stand off the road and are passed by
 * calling the player's trigger handler directly; the last test drives through two of them instead.
 */
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/text.h"
#include "player/gate.h"
#include "player/gate_moving.h"
#include "player_fixture.h"
#include "ui/change_text.h"

#include <limits>
#include <optional>

namespace {

using Operand = Gate::Operand;

TEST(GateValue, EachOperandInThirtyTwoBitArithmeticWithHalvesToEven) {
    struct Case {
        Operand operand;
        int32_t value;
        int32_t oldValue;
        int32_t expected;
    };
    // Division rounds to the nearest whole number with halves to even: 5 / 2 = 2.5 gives 2, 7 / 2
    // = 3.5 gives 4, and -5 / 2 = -2.5 gives -2. Dividing by zero or using an unknown operand
    // returns the old value. Doubling the maximum gives 4294967294, which is -2 in 32 bits.
    const Case cases[] = {
        {Operand::Add, 10, 450, 460},
        {Operand::Sub, 5, 3, -2},
        {Operand::Mul, 3, 10, 30},
        {Operand::Mul, 2, std::numeric_limits<int32_t>::max(), -2},  // wraps, unchecked
        {Operand::Div, 2, 5, 2},
        {Operand::Div, 2, 7, 4},
        {Operand::Div, 2, 1, 0},
        {Operand::Div, 2, -5, -2},
        {Operand::Div, 3, 10, 3},
        {Operand::Div, 0, 5, 5},
        {static_cast<Operand>(7), 4, 9, 9},
    };
    for (const Case& c : cases) {
        // No world is needed, since the result depends only on the operand, the value and the old
        // count.
        Gate gate;
        gate.operand = c.operand;
        gate.value = c.value;
        EXPECT_EQ(gate.getNewValue(c.oldValue), c.expected)
            << "operand " << int(c.operand) << " value " << c.value << " from " << c.oldValue;
    }
}

class Gates : public PlayerTest {
  protected:
    Gates() {
        // Two separate materials, so that comparing pointers later tells red from blue.
        red = std::make_shared<engine::Material>();
        blue = std::make_shared<engine::Material>();

        holder = world().createObject("ChangeTextHolder");
        player->ChangeTextHolder = holder;
        popupTemplate = world().createTemplateObject("ChangeText");
        auto* change = popupTemplate->addComponent<ChangeText>();
        change->text = popupTemplate->addComponent<engine::UiText>();
        player->changeTextPrefab = popupTemplate;
    }

    // Off the road unless placed elsewhere, so only the test's own calls pass it.
    Gate* makeGate(Operand operand, int32_t value, engine::Vec3 position = {30, 0, 0}) {
        engine::GameObject* object = world().createObject("Gate");
        object->setTag("Gate");
        // The object stays inactive while it is wired, because the gate writes its label and picks
        // its material on first activation and needs all its fields by then.
        object->setActive(false);
        object->transform().setPosition(position);
        object->addComponent<engine::MeshRenderer>();
        auto* gate = object->addComponent<Gate>();
        gate->operand = operand;
        gate->value = value;
        gate->RedMaterial = red;
        gate->BlueMaterial = blue;
        gate->textMeshPro =
            world().createObject("Label", &object->transform())->addComponent<engine::TextMesh>();
        object->addComponent<engine::BoxCollider>()->setTrigger(true);
        object->setActive(true);
        return gate;
    }

    // The text of the one pop-up under the holder, if there is one.
    std::optional<std::string> popupText() const {
        EXPECT_LE(holder->transform().childCount(), 1);
        if (holder->transform().childCount() == 0) return std::nullopt;
        engine::Transform* popup = holder->transform().child(0);
        // A pop-up must sit exactly on its holder, with no offset or scale carried over from the
        // template.
        EXPECT_EQ(popup->localPosition(), engine::Vec3(0));
        EXPECT_EQ(popup->localScale(), engine::Vec3(1));
        return popup->gameObject().getComponent<engine::UiText>()->text;
    }

    std::shared_ptr<engine::Material> red, blue;
    engine::GameObject* holder = nullptr;
    engine::GameObject* popupTemplate = nullptr;
};

TEST_F(Gates, AMovingGateRunsItsAnimatorAtItsOwnSpeed) {
    engine::GameObject* gate = world().createObject("MovingGate");
    auto* animator = gate->addComponent<engine::Animator>();
    // The speed is set after the component is added but before the first frame, which is when it
    // has to reach the animator.
    gate->addComponent<GateMoving>()->animatorSpeed = 2.5f;
    step();
    EXPECT_EQ(animator->speed, 2.5f);
}

TEST_F(Gates, ShowTextColoursAndLabelsTheGate) {
    struct Case {
        Operand operand;
        int32_t value;
        const char* label;
        bool blue;
    };
    // The operand alone picks the colour, and the value is appended with its own sign, so Sub with
    // -2 reads "--2" and stays red. The Div label is split in two literals because a hex escape
    // swallows every hex digit after it, including the 2.
    const Case cases[] = {
        {Operand::Add, 10, "+10", true},
        {Operand::Sub, 5, "-5", false},
        {Operand::Mul, 3, "x3", true},
        {Operand::Div, 2,
         "\xC3\xB7"
         "2",
         false},
        {Operand::Sub, -2, "--2", false},
    };
    std::vector<Gate*> gates;
    for (const Case& c : cases)
        gates.push_back(makeGate(c.operand, c.value));
    step();  // first activation shows the text
    for (size_t i = 0; i < gates.size(); ++i) {
        EXPECT_EQ(gates[i]->textMeshPro->text, cases[i].label);
        EXPECT_EQ(gates[i]->gameObject().getComponent<engine::MeshRenderer>()->material(),
                  cases[i].blue ? blue : red)
            << cases[i].label;
    }
}

TEST_F(Gates, PassingAGateSetsTheCountAtLeastOneAndPopsUpTheChange) {
    startPlayer();
    struct Case {
        Operand operand;
        int32_t value;
        int32_t before;
        int32_t after;
        std::optional<std::string> popup;
    };
    // The count never drops below one, and the pop-up shows the real change, not the gate's value:
    // 3 - 5 = -2 becomes 1, shown as "-2". When the count stays the same there is no pop-up.
    const Case cases[] = {
        {Operand::Mul, 3, 10, 30, "+20"},      {Operand::Sub, 5, 3, 1, "-2"},
        {Operand::Sub, 1, 1, 1, std::nullopt}, {Operand::Div, 2, 5, 2, "-3"},
        {Operand::Div, 2, 7, 4, "-3"},         {Operand::Div, 2, 1, 1, std::nullopt},
        {Operand::Div, 0, 5, 5, std::nullopt}, {Operand::Add, 10, 450, 460, "+10"},
    };
    for (const Case& c : cases) {
        Gate* gate = makeGate(c.operand, c.value);
        player->UpdateBomb(c.before);
        // Pop-ups left from earlier counts are removed and a frame is run, so that popupText finds
        // only what this pass creates.
        for (engine::Transform* child : holder->transform().children())
            world().destroy(child->gameObject());
        step();
        // Switched off so that finding it active afterwards proves the count was set again, even
        // where the number did not change.
        groundEffect->setActive(false);

        player->onTriggerEnter(*gate->gameObject().getComponent<engine::BoxCollider>());

        const std::string what = std::to_string(c.before) + " through gate " +
                                 std::to_string(int(c.operand)) + " " + std::to_string(c.value);
        EXPECT_EQ(player->bombValue, c.after) << what;
        // At most 400 bombs exist as objects, while bombValue keeps the full count: 460 gives 400
        // bombs.
        EXPECT_EQ(player->bombs().size(), size_t(std::min(c.after, 400))) << what;
        EXPECT_EQ(popupText(), c.popup) << what;
        EXPECT_TRUE(groundEffect->activeSelf()) << what << ": the count was set again";
        world().destroy(gate->gameObject());
    }
}

TEST_F(Gates, DrivingThroughTwoGatesAppliesBothOnce) {
    makeGate(Operand::Mul, 3, {0, 1, 6});
    makeGate(Operand::Sub, 2, {0, 1, 12});
    startPlayer();
    player->UpdateBomb(2);
    player->StartFollow();
    // This check falls between the two gates: 2 x 3 = 6, where a gate applied twice would give 18.
    // The later one falls behind the second gate: 6 - 2 = 4.
    steps(120);
    EXPECT_EQ(player->bombValue, 6);
    steps(90);
    EXPECT_EQ(player->bombValue, 4);
    EXPECT_EQ(player->bombs().size(), 4u);
}

}  // namespace
