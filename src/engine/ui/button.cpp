/*
 * Reads button bindings from content JSON, checks them against their targets and runs them on a
 * click. Reading settles only the shape and the two values; whether the target declares the
 * operation is checked separately, through verify(). A click looks each operation up by name again
 * and logs the ones it cannot run.
 */
#include "engine/ui/button.h"

#include "engine/content/object_schema.h"
#include "engine/core/log.h"

namespace engine {

Json FieldTraits<UiButtonBinding>::schema() {
    return operationBindingSchema();
}

bool FieldTraits<UiButtonBinding>::read(const Json& j, UiButtonBinding& out, LoadContext& ctx,
                                        std::string& error) {
    if (!j.is_object()) {
        error = "expected button binding ({\"target\": ..., \"operation\": ...}), got " +
                jsonKindName(j);
        return false;
    }
    for (auto& [key, value] : j.items())
        if (key != "target" && key != "operation") {
            error = "/" + key + ": unknown key (a button binding has \"target\" and \"operation\")";
            return false;
        }
    if (!j.contains("target") || !j.contains("operation")) {
        error = "a button binding needs \"target\" and \"operation\"";
        return false;
    }
    // Filled locally first, so `out` keeps its old value when either field fails to read.
    UiButtonBinding binding;
    if (!FieldTraits<Ref<Component>>::read(j["target"], binding.target, ctx, error)) {
        error = "/target: " + error;
        return false;
    }
    if (!FieldTraits<std::string>::read(j["operation"], binding.operation, ctx, error)) {
        error = "/operation: " + error;
        return false;
    }
    out = std::move(binding);
    return true;
}

bool FieldTraits<UiButtonBinding>::verify(const UiButtonBinding& binding, std::string& error) {
    // An unset target passes here; the click reports it instead.
    const Component* target = binding.target.get();
    if (!target || checkOperation(*target, binding.operation, error)) return true;
    error = "/operation: " + error;
    return false;
}

void UiButton::onPointerClick() {
    if (!interactable) return;
    // A handler may change the bindings (or load a scene); run the ones of this click.
    const std::vector<UiButtonBinding> bindings = onClick;
    // Each target is resolved only at its turn, so one destroyed by an earlier binding counts as
    // missing. A binding that cannot run is logged and the next ones still run.
    for (size_t i = 0; i < bindings.size(); ++i) {
        Component* target = bindings[i].target.get();
        if (!target)
            logErrorf("button {}: binding {} ({}) has no target", gameObject().name(), i,
                      bindings[i].operation);
        else if (!target->invokeOperation(bindings[i].operation))
            logErrorf("button {}: {} has no operation {}", gameObject().name(), target->typeName(),
                      bindings[i].operation);
    }
}

// The fallback is looked up on each call, not stored in targetImage.
UiImage* UiButton::tintedImage() const {
    return targetImage ? targetImage.get() : gameObject().getComponent<UiImage>();
}

ENGINE_REGISTER_COMPONENT(UiButton) {
    type.field("interactable", &UiButton::interactable)
        .field("targetImage", &UiButton::targetImage)
        .field("pressedTint", &UiButton::pressedTint)
        .field("disabledTint", &UiButton::disabledTint)
        .field("onClick", &UiButton::onClick);
}

}  // namespace engine
