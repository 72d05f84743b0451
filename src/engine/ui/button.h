#pragma once

#include "engine/content/registry.h"
#include "engine/ui/event_trigger.h"
#include "engine/ui/image.h"

#include <string>
#include <vector>

namespace engine {

// A named operation of a component, called when a button is clicked.
struct UiButtonBinding {
    Ref<Component> target;
    std::string operation;
};

// Content form: {"target": "#Path:Type", "operation": "Name"}.
template <>
struct FieldTraits<UiButtonBinding> {
    static constexpr const char* kName = "button binding";
    static bool read(const Json& j, UiButtonBinding& out, LoadContext& ctx, std::string& error);
    static Json schema();
    static void remap(UiButtonBinding& binding, const RemapTable& table) {
        table.remap(binding.target);
    }
    // Once the file's fields are set: the target declares the operation.
    static bool verify(const UiButtonBinding& binding, std::string& error);
};

// A pressable element. Clicks call the bound operations while the button is interactable; the
// target image shows the pressed tint while the pointer holds the button down over it, and the
// disabled tint while it is not interactable. Pointer events reach the object's components
// either way (see UiEventTrigger).
class UiButton : public UiEventTrigger {
    ENGINE_COMPONENT(UiButton)
  public:
    bool interactable = true;
    Ref<UiImage> targetImage;  // null: the image on this object
    Color pressedTint{0.78f, 0.78f, 0.78f, 1.0f};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<UiButtonBinding> onClick;

    void onPointerClick() override;
    UiImage* tintedImage() const;
};

}  // namespace engine
