// The two thin status widgets: the bottom bar with the status text and the launcher's version
// line, and the download progress bar on the mods page.
#pragma once

#include <memory>

#include "ui/component.h"

namespace zentar {

// The bottom bar: the snapshot's status text, and env.versionLine at the right.
std::unique_ptr<Component> makeBottomBar(const ComponentEnv& env);
// The progress bar: the track and the snapshot's fill.
std::unique_ptr<Component> makeProgressBar(const ComponentEnv& env);

}  // namespace zentar
