// Every painted widget of the window by the painter its node names in the window tree. Adding a
// painted widget is its own file (a Component and a factory), one line in catalogue.cpp and its
// node in the tree.
#pragma once

#include <memory>
#include <string_view>

#include "ui/button.h"
#include "ui/component.h"

namespace zentar {

// The component for a painted node's painter ("serversPaint"); null when the catalogue has none.
std::unique_ptr<Component> makeComponent(std::string_view painter, const ComponentEnv& env);

// A command button over its record; `followsInstall`: its disabled look follows the snapshot's
// install state (the install button).
std::unique_ptr<Component> makeButton(obtn& b, bool followsInstall);

}  // namespace zentar
