/*
 * Turns an operand and a number into a gate's look and its arithmetic. ShowText() sets material
 * and label from the fields at start, while getNewValue() changes nothing and leaves it to the
 * caller to store the result.
 */
#include "player/gate.h"

#include "engine/core/math.h"

#include <string>

ENGINE_REGISTER_COMPONENT(Gate) {
    type.field("RedMaterial", &Gate::RedMaterial)
        .field("BlueMaterial", &Gate::BlueMaterial)
        .field("operand", &Gate::operand)
        .field("value", &Gate::value)
        .field("textMeshPro", &Gate::textMeshPro);
}

namespace {

// Wrapping 32-bit arithmetic, without the undefined behaviour of signed overflow.
int32_t wrapped(int64_t value) {
    // Keeps the low 32 bits: 2147483647 + 1 comes back as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

const char* signOf(Gate::Operand operand) {
    switch (operand) {
        case Gate::Operand::Add:
            return "+";
        case Gate::Operand::Sub:
            return "-";
        case Gate::Operand::Mul:
            return "x";
        case Gate::Operand::Div:
            return "\xC3\xB7";  // ÷
    }
    // Reached only for a value outside the four operands; the label then shows the bare number.
    return "";
}

}  // namespace

void Gate::onStart() {
    ShowText();
}

int32_t Gate::getNewValue(int32_t oldValue) const {
    switch (operand) {
        case Operand::Add:
            // Widened to 64 bits first, so the operation itself cannot overflow, not even the
            // product below.
            return wrapped(int64_t(oldValue) + value);
        case Operand::Sub:
            return wrapped(int64_t(oldValue) - value);
        case Operand::Mul:
            return wrapped(int64_t(oldValue) * value);
        case Operand::Div:
            if (value == 0) return oldValue;
            // 7 / 2 = 3.5 gives 4, and 5 / 2 = 2.5 gives 2.
            return engine::roundToInt(static_cast<float>(oldValue) / static_cast<float>(value));
    }
    return oldValue;
}

// Reads the fields when called, so a change to operand or value needs another call to show.
void Gate::ShowText() {
    meshRenderer = gameObject().getComponent<engine::MeshRenderer>();
    if (engine::MeshRenderer* renderer = meshRenderer.get()) {
        const bool blue = operand == Operand::Add || operand == Operand::Mul;
        renderer->setMaterial(blue ? BlueMaterial : RedMaterial);
    }
    if (engine::TextMesh* label = textMeshPro.get())
        label->text = signOf(operand) + std::to_string(value);
}
