// The start-up's use of the built-in tables: the script constants go into the
// system's constant map, and the profile defaults fill what the system file lacks.
#pragma once

#include "runner/core/builtin_texts.h"
#include "runner/core/xml.h"

namespace vespra {

// Copies the predefined constants into the map: an entry of the same name is
// replaced, other entries stay.
void register_constants(named_values& constants);
// Adds every default the document lacks (by name; kinds are not looked at);
// true when at least one was added, so that the profile gets written.
bool merge_defaults(xml& document);

}  // namespace vespra
