#pragma once

#include "engine/content/registry.h"

namespace engine {

// JSON Schema (draft 2020-12) of an object file (scene, template or level) as the loader reads
// it: the object keys, and for every registered component type its "type", "enabled" and
// designer fields, in components and in a template instance's "override".
Json objectFileSchema(const ComponentRegistry& registry);

}  // namespace engine
