// The server list: one row per configured server with its status dot, name, address line,
// ping and the main server's accent bar; a press selects a row.
#pragma once

#include <memory>

#include "ui/component.h"

namespace zentar {

inline constexpr int kServerPitch = 42;

// The list over the snapshot's servers; a press selects through env.list.
std::unique_ptr<Component> makeServerList(const ComponentEnv& env);

}  // namespace zentar
