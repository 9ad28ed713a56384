#include "values/selection.h"

namespace zentar {

int selServer = 0;
int selMod = 0;

}  // namespace zentar
