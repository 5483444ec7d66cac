// How long a name the byte files take. Private to the layer.
#pragma once

#include <string_view>

// bindle and unbindle take names of at most the system's longest path, as
// the game's tools did: a longer one is refused, never cut, since the
// shorter name might be another file. start_run turns that on; velarc,
// which never starts a run, leaves a path's length to the system, so that
// a path that the system takes (longPathAware on Windows) works.
void limit_names_to_the_tools();
bool beyond_the_tools_names(std::string_view name);
