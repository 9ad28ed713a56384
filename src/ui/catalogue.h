// Every painted widget of the window by the name its node carries in the window tree. Adding a
// painted widget is its own file (a Component and a factory) and one line here.
#pragma once

#include <memory>
#include <string_view>

#include "ui/button.h"
#include "ui/component.h"

namespace zentar {

// The component for a painted node's name; null when the catalogue has none.
std::unique_ptr<Component> makeComponent(std::string_view name, const ComponentEnv& env);

// A command button over its record; `followsInstall`: its disabled look follows the snapshot's
// install state (the install button).
std::unique_ptr<Component> makeButton(obtn& b, bool followsInstall);

}  // namespace zentar
