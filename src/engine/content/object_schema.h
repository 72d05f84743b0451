#pragma once

#include "engine/content/registry.h"

namespace engine {

// JSON Schema (draft 2020-12) of an object file (scene, template or level) as the loader reads
// it: the object keys, and for every registered component type its "type", "enabled" and
// designer fields, in components and in a template instance's "override". The operations each
// type declares are listed under "#/$defs/operations/TYPE".
Json objectFileSchema(const ComponentRegistry& registry);

// Schema of a {"target": "#Path:Type", "operation": "Name"} field value in an object file: the
// operation must be one the target's type declares (the object file schema's
// "#/$defs/operationBinding").
Json operationBindingSchema();

}  // namespace engine
