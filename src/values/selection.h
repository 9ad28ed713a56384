// Selected rows of the server and mods lists. Written and read on the UI thread only.
#pragma once

namespace zentar {

extern int selServer;  // row of the server list
extern int selMod;     // row of the mods list

}  // namespace zentar
