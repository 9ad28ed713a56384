#include "gamesim/gamesim.h"
